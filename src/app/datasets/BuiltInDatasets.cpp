/*
 * Supplies the fixed tables behind the start-up choices: what the dialog shows, what a
 * single-species choice sets up, and which files a comparison needs. The display name links the
 * tables, so a name taken from the first list is looked up in the others by its exact text. The
 * tables are built anew on a call and keep no state between calls. The compiled resource file
 * stands apart from them: until it is registered, its contents cannot be opened through resource
 * paths.
 */
#include "app/datasets/BuiltInDatasets.h"

#include "data/settings/UI_Settings.h"

#include <QFileInfo>
#include <QResource>

namespace {

// These texts serve as labels and as lookup keys, so each is written once here and shared by the
// list and the lookups. Changing one also changes the key that callers have to pass in.
const char* const kMtg = "Human Middle Temporal Gyrus (MTG)";
const char* const kVisp = "Mouse Primary Visual Cortex (VISp) & Anterior Lateral Motor Area (ALM)";
const char* const kHumanCortex = "Cell Diversity in the Human Cortex";
const char* const kMouseCortex = "Cell Diversity in the Mouse Cortex and Hippocampus";
const char* const kSubset = "Comparison between Human, Marmoset and Mouse Subset";
const char* const kFull = "Comparison between Human, Marmoset and Mouse Full dataset";

// The texts go in through one arg() call with several arguments, which fills the markers in a
// single pass: a "%1" inside a title would stay as it is. Nothing is escaped, so a "<" or "&" in a
// text is read as HTML.
QString publication(const char* title, const char* citation, const char* summary)
{
    return QStringLiteral("\t<i>%1</i><br>\n\t%2<br>\n\t<br>\n\t%3")
        .arg(QString::fromUtf8(title), QString::fromUtf8(citation), QString::fromUtf8(summary));
}

QString portalRelease(const char* summary)
{
    return QStringLiteral("\tAllen Cell Types Database, RNA-Seq Data<br>\n\tReleased 2019<br>\n"
                          "\t<br>\n\t%1")
        .arg(QString::fromUtf8(summary));
}

} // namespace

std::vector<DatasetEntry> builtInDatasets()
{
    const QString crossSpecies = publication(
        "Comparative cellular analysis of motor cortex in human, marmoset and mouse",
        "Bakken et al., Nature 598, 111-119 (2021)",
        "Single-nucleus transcriptomes of the primary motor cortex of three species, aligned "
        "into consensus cell types that are shared across human, marmoset and mouse.");
    // The kind must agree with the lookups below: kind 1 names are found by
    // findSingleSpeciesDataset(), kind 2 names by comparisonFiles(). The kind 3 entry is in
    // neither, so they give false and an empty list for it.
    return {
        {QString::fromUtf8(kMtg), 1,
         publication("Conserved cell types with divergent features in human versus mouse cortex",
                     "Hodge et al., Nature 573, 61-68 (2019)",
                     "Single-nucleus RNA sequencing of the human middle temporal gyrus, "
                     "organised into a hierarchy of classes, subclasses and cell types.")},
        {QString::fromUtf8(kVisp), 1,
         publication("Shared and distinct transcriptomic cell types across neocortical areas",
                     "Tasic et al., Nature 563, 72-78 (2018)",
                     "Single-cell RNA sequencing of two distant areas of the mouse neocortex, "
                     "the primary visual cortex and the anterior lateral motor area.")},
        {QString::fromUtf8(kHumanCortex), 1,
         portalRelease("Single-nucleus transcriptomes from several areas of the human cortex, "
                       "with their cell-type taxonomy.")},
        {QString::fromUtf8(kMouseCortex), 1,
         portalRelease("Single-cell transcriptomes from the mouse isocortex and hippocampal "
                       "formation, with their cell-type taxonomy.")},
        {QString::fromUtf8(kSubset), 2, crossSpecies},
        {QString::fromUtf8(kFull), 2, crossSpecies},
        {QStringLiteral("Space Tx Dataset"), 3, QStringLiteral("for testing")},
    };
}

std::vector<SingleSpeciesDataset> singleSpeciesDatasets()
{
    return {
        {QString::fromUtf8(kMtg), QStringLiteral("HumanMTG.h5"), QStringLiteral("HumanMTG"),
         QStringLiteral(":/DemoData/")},
        {QString::fromUtf8(kVisp), QStringLiteral("MouseVISpALM.h5"),
         QStringLiteral("MouseVISpALM"), QStringLiteral(":/MouseData/")},
        {QString::fromUtf8(kHumanCortex), QStringLiteral("HumanC19.h5"), QStringLiteral("HumanC19"),
         QStringLiteral(":/HumanOct19/")},
        {QString::fromUtf8(kMouseCortex), QStringLiteral("MouseCH19.h5"),
         QStringLiteral("MouseCH19"), QStringLiteral(":/MouseOct19/")},
    };
}

bool findSingleSpeciesDataset(const QString& name, SingleSpeciesDataset& dataset)
{
    for (const SingleSpeciesDataset& candidate : singleSpeciesDatasets()) {
        if (candidate.name == name) {
            // The entry is copied out because the table is a temporary that ends with the loop.
            // When no name matches, the caller's object keeps its old contents.
            dataset = candidate;
            return true;
        }
    }
    return false;
}

QStringList comparisonFiles(const QString& name)
{
    if (name == QString::fromUtf8(kSubset))
        return {QStringLiteral("Human-Subset.h5"), QStringLiteral("Marmoset-Subset.h5"),
                QStringLiteral("Mouse-Subset.h5")};
    if (name == QString::fromUtf8(kFull))
        return {QStringLiteral("Human-Full.h5"), QStringLiteral("Marmoset-Full.h5"),
                QStringLiteral("Mouse-Full.h5")};
    return {};
}

QString datasetResourceFile()
{
    return applicationDir().filePath(QStringLiteral("VeltranoDatasets.rcc"));
}

bool registerDatasetResources()
{
    // False also covers a file that exists but that Qt cannot register as a resource.
    const QString path = datasetResourceFile();
    return QFileInfo::exists(path) && QResource::registerResource(path);
}
