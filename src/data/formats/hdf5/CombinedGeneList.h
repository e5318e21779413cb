#pragma once
// The one list of columns that several single-cell files share when they are loaded together, and
// where each file's genes go in it.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The gene names of one input file as its data group holds them.
struct GeneListInput
{
    QStringList genes;       // "genes" (or "gene")
    QStringList geneNames;   // "gene_names", or a copy of the genes
    QStringList annotations; // "gene_anno"; empty when the file has none
    QString baseName;        // the file name up to its first dot
};

struct CombinedGeneList
{
    // How the lists are combined; the values are the codes callers pass.
    enum Mode : int32_t {
        Intersection = 0, // names in every file, in byte-wise order
        ExactMatch = 1,   // every file must list file 0's names in file 0's order
        Union = 2,        // file 0's names, then each new name of the later files
        TaggedUnion = 3,  // union after " (" + base name + ")" was appended to every name
        ByPosition = 4    // file 0's names; every file's gene j is column j, unchecked
    };

    QStringList genes;
    QStringList geneNames;
    QStringList annotations;
    // Per input file, per gene of that file: its column, or -1 when the gene is dropped.
    std::vector<std::vector<int32_t>> columnMaps;

    int32_t columnCount() const { return int32_t(genes.size()); }
};

// Combines the lists by `mode`. False (and `out` left empty) when an exact match fails or the mode
// is unknown. The tagged union renames the inputs' genes and alternative names in place.
bool combineGeneLists(std::vector<GeneListInput>& files, int32_t mode, CombinedGeneList& out);
