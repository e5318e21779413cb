/*
 * Merges the gene lists of several input files into one list of columns and records, for each
 * file, which column each of its genes goes to. combineGeneLists clears the result, picks a
 * strategy by mode and hands over to intersect, unite or byPosition; the last two start from a
 * copy of file 0's lists. The three result lists are kept at equal length, so one column index
 * addresses them all. The strategies read file 0 without a check, so an empty input is answered
 * before they are reached.
 */
#include "data/formats/hdf5/CombinedGeneList.h"

#include <QHash>

#include <algorithm>
#include <string>

namespace {

// Names compare as their UTF-8 bytes, so the order does not depend on Qt's UTF-16 order.
std::vector<std::string> utf8(const QStringList& names)
{
    std::vector<std::string> out;
    out.reserve(size_t(names.size()));
    for (const QString& name : names)
        out.push_back(name.toStdString());
    return out;
}

// A file may carry fewer annotations than genes, or none: a gene past the end gets a null string,
// which isEmpty() accepts. Only the upper bound is tested, so `gene` must not be negative.
QString annotationOf(const GeneListInput& file, int gene)
{
    return gene < file.annotations.size() ? file.annotations[gene] : QString();
}

// Brings the two side lists to the length of `genes`: with 3 genes and 1 annotation, two empty
// annotations are appended. unite indexes annotations by column and relies on this.
void startFromFirstFile(const GeneListInput& first, CombinedGeneList& out)
{
    out.genes = first.genes;
    out.geneNames = first.geneNames;
    out.annotations = first.annotations;
    while (out.geneNames.size() < out.genes.size())
        out.geneNames.append(QString());
    while (out.annotations.size() < out.genes.size())
        out.annotations.append(QString());
    out.geneNames = out.geneNames.mid(0, out.genes.size());
    out.annotations = out.annotations.mid(0, out.genes.size());
}

// Reduces each file to a sorted set of names, intersects the sets, then looks every gene up in the
// result. Files {B, A, C} and {C, B} give the columns B, C and the maps {0, -1, 1} and {1, 0}.
void intersect(const std::vector<GeneListInput>& files, CombinedGeneList& out)
{
    const int64_t n = int64_t(files.size());
    std::vector<std::vector<std::string>> sorted(files.size());
#pragma omp parallel for schedule(static)
    for (int64_t t = 0; t < n; ++t) {
        std::vector<std::string>& names = sorted[size_t(t)];
        names = utf8(files[size_t(t)].genes);
        std::sort(names.begin(), names.end());
        // set_intersection keeps repeats, so a name listed twice in every file would otherwise get
        // two columns.
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    std::vector<std::string> common = sorted[0];
    for (size_t t = 1; t < sorted.size(); ++t) {
        std::vector<std::string> next;
        std::set_intersection(common.begin(), common.end(), sorted[t].begin(), sorted[t].end(),
                              std::back_inserter(next));
        common.swap(next);
    }

    // Sized before the parallel loop, so that each iteration touches only its own element and
    // needs no lock.
    out.columnMaps.assign(files.size(), {});
#pragma omp parallel for schedule(static)
    for (int64_t t = 0; t < n; ++t) {
        const std::vector<std::string> names = utf8(files[size_t(t)].genes);
        std::vector<int32_t>& map = out.columnMaps[size_t(t)];
        map.resize(names.size());
        for (size_t j = 0; j < names.size(); ++j) {
            // lower_bound gives the first name not less than the one sought, so a hit still has to
            // be tested for the end and for equality.
            const auto found = std::lower_bound(common.begin(), common.end(), names[j]);
            map[j] =
                found != common.end() && *found == names[j] ? int32_t(found - common.begin()) : -1;
        }
    }

    // Each kept gene takes the alternative name and annotation of its first entry in file 0.
    const GeneListInput& first = files[0];
    // Walking file 0 backwards lets the earliest entry overwrite later ones: for {A, B, A}, A ends
    // with 0, not 2. Every common name occurs in file 0, so no -1 is left to index with below.
    std::vector<int> source(common.size(), -1);
    for (int j = int(out.columnMaps[0].size()) - 1; j >= 0; --j)
        if (out.columnMaps[0][size_t(j)] >= 0)
            source[size_t(out.columnMaps[0][size_t(j)])] = j;
    out.genes.clear();
    out.geneNames.clear();
    out.annotations.clear();
    for (size_t c = 0; c < common.size(); ++c) {
        const int j = source[c];
        out.genes.append(QString::fromStdString(common[c]));
        out.geneNames.append(j < first.geneNames.size() ? first.geneNames[j] : first.genes[j]);
        out.annotations.append(annotationOf(first, j));
    }
}

void unite(const std::vector<GeneListInput>& files, CombinedGeneList& out)
{
    startFromFirstFile(files[0], out);
    QHash<QString, int32_t> position;
    // insert replaces an existing value, so going backwards leaves a repeated name at its lowest
    // column.
    for (int j = out.genes.size() - 1; j >= 0; --j)
        position.insert(out.genes[j], j);

    out.columnMaps.assign(files.size(), {});
    // File 0 maps to itself one to one, so its repeated names keep separate columns; later files
    // reach only the first of them.
    for (int j = 0; j < files[0].genes.size(); ++j)
        out.columnMaps[0].push_back(j);
    for (size_t t = 1; t < files.size(); ++t) {
        const GeneListInput& file = files[t];
        std::vector<int32_t>& map = out.columnMaps[t];
        for (int j = 0; j < file.genes.size(); ++j) {
            const QString& name = file.genes[j];
            const QString annotation = annotationOf(file, j);
            auto found = position.find(name);
            if (found == position.end()) {
                // The count is read before the name is appended, which makes it the index the new
                // column is about to get.
                found = position.insert(name, out.columnCount());
                out.genes.append(name);
                out.geneNames.append(j < file.geneNames.size() ? file.geneNames[j] : name);
                out.annotations.append(annotation);
            } else if (!annotation.isEmpty()) {
                // A gene already present gathers annotations: "kinase" and then "membrane" become
                // "kinase/membrane".
                QString& combined = out.annotations[found.value()];
                combined =
                    combined.isEmpty() ? annotation : combined + QLatin1Char('/') + annotation;
            }
            map.push_back(found.value());
        }
    }
}

// Every file's gene j is column j; genes beyond file 0's list have no column to go to.
void byPosition(const std::vector<GeneListInput>& files, CombinedGeneList& out)
{
    startFromFirstFile(files[0], out);
    out.columnMaps.assign(files.size(), {});
    for (size_t t = 0; t < files.size(); ++t)
        for (int j = 0; j < files[t].genes.size(); ++j)
            out.columnMaps[t].push_back(j < out.columnCount() ? j : -1);
}

} // namespace

bool combineGeneLists(std::vector<GeneListInput>& files, int32_t mode, CombinedGeneList& out)
{
    out = CombinedGeneList();
    // With no files a known mode succeeds with an empty result. The range test relies on the mode
    // codes running from 0 to 4 without a gap.
    if (files.empty())
        return mode >= CombinedGeneList::Intersection && mode <= CombinedGeneList::ByPosition;
    switch (mode) {
    case CombinedGeneList::Intersection:
        intersect(files, out);
        return true;
    case CombinedGeneList::ExactMatch:
        // Compares length, order and spelling of the genes only; alternative names and annotations
        // are taken from file 0 whatever the others hold.
        for (size_t t = 1; t < files.size(); ++t)
            if (files[t].genes != files[0].genes)
                return false;
        byPosition(files, out);
        return true;
    case CombinedGeneList::TaggedUnion:
        // The tag keeps a gene of two files apart in unite: "Actb" becomes "Actb (s1)" and "Actb
        // (s2)". Files with the same base name still share columns.
        for (GeneListInput& file : files) {
            const QString tag = QStringLiteral(" (") + file.baseName + QStringLiteral(")");
            for (QString& name : file.genes)
                name += tag;
            for (QString& name : file.geneNames)
                name += tag;
        }
        unite(files, out);
        return true;
    case CombinedGeneList::Union:
        unite(files, out);
        return true;
    case CombinedGeneList::ByPosition:
        byPosition(files, out);
        return true;
    default:
        return false;
    }
}
