/*
 * Collects the labels of selected points and turns them into a genome browser URL.
 * collectSelectionLabels() fills the label sets and the set of files seen; trackParameters() reads
 * them, passes the labels through the track tables where needed, and joinTrackList() writes the
 * resulting names as URL parameters. buildUrl() adds the host, session and position, and the
 * session functions retry with fewer tracks when the result is too long. The sets accumulate, so
 * clear() has to run before a new selection is collected.
 */
#include "panels/linkouts/UCSCGenomeBrowserManager.h"

#include "data/manager/WQM_DataManager.h"
#include "data/settings/GenomeBrowserSettings.h"
#include "panels/linkouts/GenomeTrackClusterSets.h"

#include <QDesktopServices>
#include <QUrl>

#include <iostream>

namespace {

using LabelSet = UCSCGenomeBrowserManager::LabelSet;

// Meta-data categories of the comparison datasets.
constexpr size_t kClassCategory = 1;
constexpr size_t kSubclassCategory = 2;
constexpr size_t kRnaClusterCategory = 3;
constexpr size_t kDnamClusterCategory = 4;
constexpr size_t kAtacClusterCategory = 5;

constexpr int kHuman = 0;
constexpr int kMarmoset = 1;
constexpr int kMouse = 2;

// Keeps the labels that are themselves track names; the rest are dropped, so no parameter is
// written for them.
LabelSet contained(const LabelSet& labels, const GenomeTrackClusterSets::NameSet& names)
{
    LabelSet out;
    for (const std::string& label : labels)
        if (names.count(label))
            out.insert(label);
    return out;
}

// Replaces each label by its one track name and drops labels without an entry. Two labels that
// share a track yield it once, since the result is a set.
LabelSet translated(const LabelSet& labels, const GenomeTrackClusterSets::NameMap& map)
{
    LabelSet out;
    for (const std::string& label : labels) {
        const auto found = map.find(label);
        if (found != map.end())
            out.insert(found->second);
    }
    return out;
}

// Like translated(), but a label may stand for several tracks; the result is the union of their
// names.
LabelSet expanded(const LabelSet& labels, const GenomeTrackClusterSets::NameSetMap& map)
{
    LabelSet out;
    for (const std::string& label : labels) {
        const auto found = map.find(label);
        if (found != map.end())
            out.insert(found->second.begin(), found->second.end());
    }
    return out;
}

// A value inside the query: everything but unreserved characters is escaped, except ":" and ","
// of positions such as "chr1:1,000-2,000", which a query may hold as they are.
std::string encodedValue(const QString& value)
{
    // For example "a b&c" becomes "a%20b%26c", so a value cannot end its parameter early.
    return QUrl::toPercentEncoding(value, ":,").toStdString();
}

// The browser's host as the settings give it; anything that is not a plain host (and port) would
// change what the URL means, so the default is used instead.
QString browserAuthority()
{
    const QString address = genomeBrowserAddress();
    const QUrl url(QStringLiteral("https://") + address, QUrl::StrictMode);
    // A port is accepted, so "host:8080" passes, while "host/path" has a path and falls back to
    // the default.
    if (url.isValid() && !url.host().isEmpty() && url.path().isEmpty() && !url.hasQuery() &&
        !url.hasFragment() && url.userInfo().isEmpty())
        return url.authority(QUrl::FullyEncoded);
    std::cout << "genomeBrowserAddress \"" << address.toStdString()
              << "\" is not a host name, using " << kDefaultGenomeBrowserAddress << std::endl;
    return QString::fromLatin1(kDefaultGenomeBrowserAddress);
}

} // namespace

// A null prefix or suffix counts as empty. For example "L5/6 IT.1" with the prefix "Human_ATAC_"
// becomes "&Human_ATAC_L5-6_IT_1=full".
std::string joinTrackList(const std::set<std::string>& names, const char* prefix,
                          const char* suffix)
{
    std::string out;
    for (const std::string& name : names) {
        std::string track = std::string(prefix ? prefix : "") + name + (suffix ? suffix : "");
        // Runs before the percent-encoding, which would otherwise turn a space into "%20" and
        // leave nothing to replace; it covers the prefix and suffix as well as the name.
        for (char& c : track) {
            if (c == ' ' || c == '.')
                c = '_';
            else if (c == '/')
                c = '-';
        }
        out += "&" + encodedValue(QString::fromStdString(track)) + "=full";
    }
    return out;
}

UCSCGenomeBrowserManager::UCSCGenomeBrowserManager() = default;

void UCSCGenomeBrowserManager::clear()
{
    m_rnaClusterLabels.clear();
    m_atacClusterLabels.clear();
    m_dnamClusterLabels.clear();
    m_files.clear();
    m_subclassLabels.clear();
    m_classLabels.clear();
}

void UCSCGenomeBrowserManager::collectSelectionLabels(const std::vector<PointRef>& points)
{
    const std::vector<MetaDataCategory>& categories = WQM_DataManager::instance()->metaData;
    // Writes the point's label in one category and returns whether it is usable. The category,
    // file and row are each checked against the sizes in turn, because a category may hold fewer
    // files or rows than the point refers to.
    auto labelOf = [&](size_t category, const PointRef& point, std::string& label) {
        if (category >= categories.size())
            return false;
        const auto& values = categories[category].values;
        if (size_t(point.file) >= values.size() || point.row >= values[size_t(point.file)].size())
            return false;
        label = values[size_t(point.file)][point.row].label.toStdString();
        return !label.empty();
    };

    std::string label;
    for (const PointRef& point : points) {
        // A negative file would turn into a huge index in the size_t casts below.
        if (point.file < 0)
            continue;
        const int file = point.file;
        m_files.insert(file);
        if (labelOf(kClassCategory, point, label))
            m_classLabels.insert(label);
        if (labelOf(kSubclassCategory, point, label))
            m_subclassLabels.insert(label);
        // Grows the three vectors together, whether or not the point has a cluster label, so they
        // keep equal sizes. A first point in file 2 gives each of them three sets, those of files
        // 0 and 1 empty.
        for (auto* sets : {&m_rnaClusterLabels, &m_atacClusterLabels, &m_dnamClusterLabels})
            if (sets->size() < size_t(file) + 1)
                sets->resize(size_t(file) + 1);
        if (labelOf(kRnaClusterCategory, point, label))
            m_rnaClusterLabels[size_t(file)].insert(label);
        if (labelOf(kAtacClusterCategory, point, label))
            m_atacClusterLabels[size_t(file)].insert(label);
        if (labelOf(kDnamClusterCategory, point, label))
            m_dnamClusterLabels[size_t(file)].insert(label);
    }
}

const LabelSet& UCSCGenomeBrowserManager::perFile(const std::vector<LabelSet>& sets, int file) const
{
    // Static, so the returned reference stays valid for a file that has no set.
    static const LabelSet none;
    return size_t(file) < sets.size() ? sets[size_t(file)] : none;
}

// Writes the tracks by assay: RNA, ATAC, then methylation. A species contributes only if one of
// its points was collected, but class and subclass labels are pooled over all files, so a subclass
// seen only in mouse cells also names human tracks when human cells are selected too. The reduced
// form drops the cluster tracks of every species and the mouse subclass methylation tracks.
std::string UCSCGenomeBrowserManager::trackParameters(bool reduced) const
{
    const GenomeTrackClusterSets& tables = genomeTrackClusterSets();
    const LabelSet& classes = m_classLabels;
    const LabelSet& subclasses = m_subclassLabels;
    auto has = [&](int file) { return m_files.count(file) > 0; };
    auto rna = [&](int file) -> const LabelSet& { return perFile(m_rnaClusterLabels, file); };
    auto atac = [&](int file) -> const LabelSet& { return perFile(m_atacClusterLabels, file); };
    auto dnam = [&](int file) -> const LabelSet& { return perFile(m_dnamClusterLabels, file); };

    std::string out;
    // RNA: human subclasses and clusters, marmoset clusters with a track, mouse clusters.
    if (has(kHuman)) {
        // Human subclass and cluster labels serve directly as RNA track names, without a prefix or
        // a table lookup.
        out += joinTrackList(subclasses);
        if (!reduced)
            out += joinTrackList(rna(kHuman));
    }
    if (has(kMarmoset) && !reduced)
        out += joinTrackList(contained(rna(kMarmoset), tables.marmosetRnaClusterNames),
                             "Marmoset_RNA_");
    if (has(kMouse) && !reduced)
        out += joinTrackList(translated(rna(kMouse), tables.mouseRnaClusterTracks));

    // ATAC.
    if (has(kHuman)) {
        out += joinTrackList(classes, "Human_ATAC_") + joinTrackList(subclasses, "Human_ATAC_");
        if (!reduced)
            out += joinTrackList(atac(kHuman), "Human_ATAC_");
    }
    if (has(kMarmoset)) {
        // Class labels are used unchecked, while subclasses are limited to those the table lists
        // as having a track.
        out += joinTrackList(classes, "Marmoset_ATAC_") +
               joinTrackList(contained(subclasses, tables.marmosetAtacSubclassNames),
                             "Marmoset_ATAC_");
        if (!reduced)
            out += joinTrackList(atac(kMarmoset), "Marmoset_ATAC_");
    }
    if (has(kMouse)) {
        out += joinTrackList(expanded(classes, tables.mouseAtacSubclassTracks));
        if (!reduced)
            out += joinTrackList(dnam(kMouse), "Mouse_ATAC_") +
                   joinTrackList(translated(rna(kMouse), tables.mouseAtacClusterTracks));
    }

    // DNA methylation in its two contexts.
    for (const char* context : {"CGN", "CHN"}) {
        // Named strings, because joinTrackList() takes plain pointers that have to stay valid
        // during the calls below. Human tracks carry the context at the end, as in "X_CGN", the
        // other two species in front, as in "Marmoset_CGN_X".
        const std::string suffix = std::string("_") + context;
        const std::string marmosetPrefix = std::string("Marmoset_") + context + "_";
        const std::string mousePrefix = std::string("Mouse_") + context + "_";
        if (has(kHuman)) {
            out += joinTrackList(translated(classes, tables.humanMethylClassTracks), nullptr,
                                 suffix.c_str()) +
                   joinTrackList(translated(subclasses, tables.humanMethylSubclassTracks), nullptr,
                                 suffix.c_str());
            if (!reduced)
                out += joinTrackList(contained(dnam(kHuman), tables.humanMethylClusterNames),
                                     nullptr, suffix.c_str());
        }
        if (has(kMarmoset))
            out += joinTrackList(expanded(classes, tables.marmosetMethylClassTracks),
                                 marmosetPrefix.c_str()) +
                   joinTrackList(expanded(subclasses, tables.marmosetMethylSubclassTracks),
                                 marmosetPrefix.c_str());
        if (has(kMouse)) {
            out += joinTrackList(expanded(classes, tables.mouseMethylClassTracks),
                                 mousePrefix.c_str());
            // Unlike the human and marmoset subclass tracks above, these are left out of the
            // reduced form.
            if (!reduced)
                out += joinTrackList(expanded(subclasses, tables.mouseMethylSubclassTracks),
                                     mousePrefix.c_str()) +
                       joinTrackList(expanded(dnam(kMouse), tables.mouseMethylClusterTracks),
                                     mousePrefix.c_str());
        }
    }
    return out;
}

QString UCSCGenomeBrowserManager::genePosition(const QString& gene)
{
    const WQM_FileHeader* header = WQM_DataManager::instance()->header();
    if (!header)
        return QString();
    // The long name has to match exactly, including case, and the first match wins.
    for (const WQM_DimensionInfo& dimension : header->dimensions())
        if (dimension.longName == gene)
            return dimension.annotation;
    return QString();
}

// Assembles the query in a fixed order: session, track visibility, tracks, position. With tracks
// to list, hideTracks=1 hides the others first; without any, 0 leaves the session's own tracks as
// they are. The three fixed track and session settings come from the literals, the rest is
// encoded.
QString UCSCGenomeBrowserManager::buildUrl(const QString& gene, Tracks tracks) const
{
    std::string url = "https://" + browserAuthority().toStdString() + "/cgi-bin/hgTracks?" +
                      "hgS_doOtherUser=submit" +
                      "&hgS_otherUserName=" + encodedValue(genomeBrowserSessionOwner()) +
                      "&hgS_otherUserSessionName=" + encodedValue(genomeBrowserSessionName()) +
                      (tracks == Tracks::None ? "&hideTracks=0" : "&hideTracks=1") +
                      "&knownGene=full&hgt.labelWidth=30";
    if (tracks != Tracks::None)
        url += trackParameters(tracks == Tracks::Reduced);
    // A gene without a known position leaves this value empty; the URL is built all the same.
    url += "&position=" + encodedValue(genePosition(gene)) + "&ignoreCookie=1";
    return QString::fromStdString(url);
}

QString UCSCGenomeBrowserManager::geneUrl(const QString& gene) const
{
    return sessionUrl(gene);
}

QString UCSCGenomeBrowserManager::sessionUrl(const QString& gene) const
{
    // The limit is exclusive: 8190 characters are accepted, 8191 lead to the reduced form.
    const QString url = buildUrl(gene, Tracks::Full);
    return url.size() < kMaximumUrlLength ? url : reducedSessionUrl(gene);
}

QString UCSCGenomeBrowserManager::reducedSessionUrl(const QString& gene) const
{
    const QString url = buildUrl(gene, Tracks::Reduced);
    // The last resort is returned without another length check.
    return url.size() < kMaximumUrlLength ? url : buildUrl(gene, Tracks::None);
}

bool UCSCGenomeBrowserManager::openGene(const QString& gene) const
{
    // The text is already percent-encoded, so it is parsed as encoded; that form is plain ASCII,
    // which Latin-1 holds without loss. An invalid URL never reaches the desktop handler.
    const QUrl url = QUrl::fromEncoded(geneUrl(gene).toLatin1(), QUrl::StrictMode);
    return url.isValid() && QDesktopServices::openUrl(url);
}
