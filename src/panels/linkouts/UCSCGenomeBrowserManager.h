#pragma once
// Genome-browser link-outs of the multi-species comparison: collects the cell-type labels of the
// selected cells (class, subclass, and per file the RNA, ATAC and DNA-methylation clusters) and
// builds the browser URL that loads the saved session, switches on the tracks of those cell
// types and jumps to a gene's position. The three files are human, marmoset and mouse, in that
// order, and categories 1 to 5 are "class", "subclass", "RNA_cluster", "DNAm_cluster" and
// "ATAC_cluster", as the multi-file loader sets them up. Every value in the URL is
// percent-encoded. GUI thread only.
#include "data/model/PointRef.h"

#include <QString>

#include <set>
#include <string>
#include <vector>

class UCSCGenomeBrowserManager
{
public:
    using LabelSet = std::set<std::string>; // UTF-8, ordered byte-wise

    // URLs at or beyond this length are shortened: the reduced tracks, then no tracks.
    static constexpr int kMaximumUrlLength = 8191;

    UCSCGenomeBrowserManager();

    void clear();
    // Adds the labels of the points (read from the data manager's categories) to the sets; the
    // sets accumulate until clear(). Categories or labels that do not exist are skipped, and so
    // are empty labels, which name no track.
    void collectSelectionLabels(const std::vector<PointRef>& points);

    // The browser URL for the gene (sessionUrl).
    QString geneUrl(const QString& gene) const;
    // The URL with every track of the collected labels, or reducedSessionUrl() when that is
    // kMaximumUrlLength characters or longer.
    QString sessionUrl(const QString& gene) const;
    // The URL with the reduced tracks, or, when that too is too long, the position alone.
    QString reducedSessionUrl(const QString& gene) const;
    // Opens geneUrl(gene) through the desktop's URL handler; false when it could not.
    bool openGene(const QString& gene) const;

    // The gene's position: the annotation of the first dimension of the merged header whose long
    // name is exactly the gene; empty when there is none.
    static QString genePosition(const QString& gene);

    const std::vector<LabelSet>& rnaClusterLabels() const { return m_rnaClusterLabels; }
    const std::vector<LabelSet>& atacClusterLabels() const { return m_atacClusterLabels; }
    const std::vector<LabelSet>& dnamClusterLabels() const { return m_dnamClusterLabels; }
    const std::set<int>& files() const { return m_files; }
    const LabelSet& subclassLabels() const { return m_subclassLabels; }
    const LabelSet& classLabels() const { return m_classLabels; }

private:
    enum class Tracks { Full, Reduced, None };
    QString buildUrl(const QString& gene, Tracks tracks) const;
    std::string trackParameters(bool reduced) const;
    const LabelSet& perFile(const std::vector<LabelSet>& sets, int file) const;

    std::vector<LabelSet> m_rnaClusterLabels;
    std::vector<LabelSet> m_atacClusterLabels;
    std::vector<LabelSet> m_dnamClusterLabels;
    std::set<int> m_files;
    LabelSet m_subclassLabels;
    LabelSet m_classLabels;
};

// "&" + prefix + name + suffix + "=full" for every name in order, with spaces and full stops
// turned into "_" and "/" into "-", each track name percent-encoded; empty for an empty set.
std::string joinTrackList(const std::set<std::string>& names, const char* prefix = nullptr,
                          const char* suffix = nullptr);
