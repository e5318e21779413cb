/*
 * Feeds arbitrary input bytes to the readers around the data manager and checks that whatever they
 * leave behind refers to things that exist. Except for presets, which are read from memory, a
 * runner writes the input into the workspace and hands the path to the reader. The outcome is
 * Rejected when nothing usable came out, Finding when a result breaks a rule tested here, and
 * Accepted otherwise. Runners that need loaded data get it from loadedManager, or from
 * ProcessWideManager when the importer takes no manager argument. managerFuzzTargets binds the
 * runners to their names and file suffixes.
 */
#include "FuzzTargets.h"

#include "data/formats/csv/DimensionAnnotationImport.h"
#include "data/formats/csv/MetaDataCsvImport.h"
#include "data/formats/selection/SelectionFile.h"
#include "data/manager/WQM_DataManager.h"
#include "data/settings/DefaultMarkerStates.h"

#include "data/derived/WQM_DerivedDataPoints.h"

#include <QTextStream>

#include <memory>

namespace {

// Two files of four cells by three genes, cells a0..a3 and b0..b3.
const char kFileA[] = "genes\\cells,g0,g1,g2\na0,1,0,2\na1,0,3,0\na2,5,0,1\na3,0,0,4\n";
const char kFileB[] = "genes\\cells,g0,g1,g2\nb0,2,1,0\nb1,0,0,3\nb2,1,1,1\nb3,4,0,0\n";

// A data manager holding the two files and a category "class" with labels per cell.
std::unique_ptr<WQM_DataManager> loadedManager(const QDir& workspace, int fileCount)
{
    auto manager = std::make_unique<WQM_DataManager>();
    const char* contents[] = {kFileA, kFileB};
    // fileCount may be at most 2, since contents has one entry per sample file.
    for (int f = 0; f < fileCount; ++f)
        manager->loadCsvFile(
            writeInput(workspace, QStringLiteral("file%1.csv").arg(f), contents[f]), 0, {}, 0);
    MetaDataCategory category;
    category.name = QStringLiteral("class");
    const char* labels[] = {"T", "B", "T", "NK"};
    for (int f = 0; f < fileCount; ++f) {
        std::vector<MetaDataValue> values;
        for (const char* label : labels)
            values.push_back({QString::fromLatin1(label), QStringLiteral("#FF0000"), 0});
        // One list per file, in the order the files were loaded, with four labels to match the
        // four cells of each file.
        category.values.push_back(values);
    }
    manager->metaData.push_back(category);
    return manager;
}

// Callers deal with empty itemLinks first: with two files loaded, an empty list would fail the
// size comparison and turn a refused input into a finding.
bool linksPointAtItems(const WQM_DataManager& manager)
{
    if (manager.itemLinks.size() != manager.files.size())
        return false;
    // The file index has to pass its bounds before it is used to look up the row count, so the
    // order of these conditions matters.
    auto valid = [&](const PointRef& item) {
        return item.file >= 0 && size_t(item.file) < manager.itemLinks.size() &&
               item.row < manager.itemLinks[size_t(item.file)].size();
    };
    for (const auto& file : manager.itemLinks)
        for (const ItemLinks& links : file) {
            for (const PointRef& item : links.groupLinks)
                if (!valid(item))
                    return false;
            for (const PointRef& item : links.crossLinks)
                if (!valid(item))
                    return false;
        }
    return true;
}

FuzzOutcome runPresets(const QByteArray& input, const QDir& workspace, uint64_t)
{
    std::unique_ptr<WQM_DataManager> manager = loadedManager(workspace, 1);
    // The stream reads through a pointer to this array, so it needs a non-const copy that outlives
    // the stream.
    QByteArray text = input;
    QTextStream stream(&text, QIODevice::ReadOnly);
    // Without a fixed codec, Qt 5 decodes by the system locale, and the same input could give
    // different results on two machines.
    stream.setCodec("UTF-8");
    manager->readPresets(stream);
    const uint64_t items = uint64_t(manager->header()->itemNames().size());
    const size_t dimensions = manager->header()->dimensions().size();
    for (const WQM_Preset& preset : manager->presets) {
        // Only one file is loaded, so 0 is the sole valid file index. With four item names, row 3
        // passes and row 4 is a finding.
        for (const PointRef& cell : preset.cells)
            if (cell.file != 0 || cell.row >= items)
                return {FuzzOutcome::Finding, "a preset names a cell that does not exist"};
        // Dimensions are signed, so negative values are ruled out before the cast. With three
        // genes, 2 passes and 3 is a finding.
        for (int32_t dimension : preset.dimensions)
            if (dimension < 0 || size_t(dimension) >= dimensions)
                return {FuzzOutcome::Finding, "a preset names a gene that does not exist"};
    }
    return {manager->presets.empty() ? FuzzOutcome::Rejected : FuzzOutcome::Accepted, ""};
}

FuzzOutcome runLinkedSamples(const QByteArray& input, const QDir& workspace, uint64_t)
{
    std::unique_ptr<WQM_DataManager> manager = loadedManager(workspace, 2);
    manager->loadLinkedSamples(writeInput(workspace, QStringLiteral("links.csv"), input));
    if (manager->itemLinks.empty())
        return {FuzzOutcome::Rejected, ""};
    if (!linksPointAtItems(*manager))
        return {FuzzOutcome::Finding, "a link points at an item that does not exist"};
    return {FuzzOutcome::Accepted, ""};
}

FuzzOutcome runLinkedMetaData(const QByteArray& input, const QDir& workspace, uint64_t)
{
    std::unique_ptr<WQM_DataManager> manager = loadedManager(workspace, 2);
    // The category named here has to match the one loadedManager adds, or the links would have no
    // labels to work from.
    manager->loadLinkedMetaData(writeInput(workspace, QStringLiteral("links.csv"), input),
                                QStringLiteral("class"));
    if (manager->itemLinks.empty())
        return {FuzzOutcome::Rejected, ""};
    if (!linksPointAtItems(*manager))
        return {FuzzOutcome::Finding, "a link points at an item that does not exist"};
    return {FuzzOutcome::Accepted, ""};
}

// Needs no manager and does not inspect the states: the run exercises the reader itself and
// reports only whether it took the file.
FuzzOutcome runMarkerStates(const QByteArray& input, const QDir& workspace, uint64_t)
{
    std::vector<bool> states;
    const QString path = writeInput(workspace, QString::fromLatin1(markerStatesFileName), input);
    if (!readMarkerStates(path.toStdString(), states))
        return {FuzzOutcome::Rejected, ""};
    return {FuzzOutcome::Accepted, ""};
}

// The importers work on the process-wide manager: it holds the two files while one input is read,
// and goes afterwards.
struct ProcessWideManager
{
    // Deleting the old instance first keeps data from an earlier input out of this run. It relies
    // on instance() then providing a fresh manager. Two of these objects must not overlap, as the
    // second would delete the manager the first still points to.
    explicit ProcessWideManager(const QDir& workspace)
    {
        delete WQM_DataManager::instance();
        manager = WQM_DataManager::instance();
        manager->loadCsvFile(writeInput(workspace, QStringLiteral("file0.csv"), kFileA), 0, {}, 0);
        manager->loadCsvFile(writeInput(workspace, QStringLiteral("file1.csv"), kFileB), 0, {}, 0);
    }
    ~ProcessWideManager() { delete WQM_DataManager::instance(); }
    // Valid only while this object lives; the destructor deletes through instance(), not through
    // this pointer.
    WQM_DataManager* manager;
};

// Every category has one value list per file and one value per item, and every label index names
// one of its label colours.
bool categoriesDescribeItems(const WQM_DataManager& manager)
{
    // Starts at 1, so category 0 is not examined.
    for (size_t c = 1; c < manager.metaData.size(); ++c) {
        const MetaDataCategory& category = manager.metaData[c];
        // This comparison also keeps files[f] below within bounds.
        if (category.values.size() != manager.files.size())
            return false;
        for (size_t f = 0; f < category.values.size(); ++f) {
            if (category.values[f].size() != manager.files[f].container()->rowCount())
                return false;
            // A label index selects three consecutive entries of labelColors: index 1 uses entries
            // 3 to 5, so at least six must be present. Values with an empty label are exempt.
            for (const MetaDataValue& value : category.values[f])
                if (!value.label.isEmpty() &&
                    3 * value.labelIndex + 2 >= category.labelColors.size())
                    return false;
        }
    }
    return true;
}

FuzzOutcome runMetaDataImport(const QByteArray& input, const QDir& workspace, uint64_t iteration)
{
    // The iteration picks both arguments: 0 gives -1 with an empty string, 1 gives 0 with "NA", 2
    // gives -2 with an empty string, and 3 gives 1 with "NA". After that the cycle repeats.
    const int keyColumns[] = {-1, 0, -2, 1};
    ProcessWideManager held(workspace);
    const bool imported = importMetaDataCsv(
        writeInput(workspace, QStringLiteral("meta.csv"), input), keyColumns[iteration % 4],
        iteration % 2 == 0 ? QString() : QStringLiteral("NA"));
    // Checked even when the import reports failure, so a refused file may not leave a half-built
    // category behind.
    if (!categoriesDescribeItems(*held.manager))
        return {FuzzOutcome::Finding, "a category does not describe the loaded items"};
    return {imported ? FuzzOutcome::Accepted : FuzzOutcome::Rejected, ""};
}

FuzzOutcome runAnnotations(const QByteArray& input, const QDir& workspace, uint64_t)
{
    ProcessWideManager held(workspace);
    const bool imported =
        importDimensionAnnotations(writeInput(workspace, QStringLiteral("anno.csv"), input));
    // The sample files have the genes g0, g1 and g2; annotations may describe them but not add or
    // remove any, whether or not the import succeeds.
    if (held.manager->header()->dimensions().size() != 3)
        return {FuzzOutcome::Finding, "the import changed the dimensions"};
    return {imported ? FuzzOutcome::Accepted : FuzzOutcome::Rejected, ""};
}

FuzzOutcome runSelections(const QByteArray& input, const QDir& workspace, uint64_t iteration)
{
    const QString path = writeInput(workspace, QStringLiteral("selection.txt"), input);
    // The file is parsed on its own for its version, then again by loadSelections to fill a slot.
    const SelectionFileContent content = readSelectionFile(path);
    std::unique_ptr<WQM_DataManager> manager = loadedManager(workspace, 2);
    const int32_t filled = manager->loadSelections(int32_t(iteration % 2), path);
    // Both slots are checked although only one was the target, so a bad point in the other is
    // noticed too.
    for (int32_t s = 0; s < 2; ++s) {
        const WQM_DerivedDataPoints* selection = manager->getSelection(s);
        for (const PointRef& point : selection->points)
            if (point.file < 0 || size_t(point.file) >= manager->files.size() ||
                point.row >= manager->files[size_t(point.file)].container()->rowCount())
                return {FuzzOutcome::Finding, "a selection names an item that does not exist"};
    }
    if (content.version == SelectionFileContent::Unreadable ||
        content.version == SelectionFileContent::Unknown)
        return {FuzzOutcome::Rejected, ""};
    // A file of a known version that fills nothing still counts as rejected.
    return {filled > 0 ? FuzzOutcome::Accepted : FuzzOutcome::Rejected, ""};
}

FuzzOutcome runFcs(const QByteArray& input, const QDir& workspace, uint64_t)
{
    // Starts without files, so index 0 below is the file made from the input.
    WQM_DataManager manager;
    const int code = manager.loadFcsFile(writeInput(workspace, QStringLiteral("input.fcs"), input));
    if (code != FcsNoError || manager.files.empty())
        return {FuzzOutcome::Rejected, ""};
    const WQM_FileHeader& header = *manager.files.at(0).header();
    const auto& container = *manager.files.at(0).container();
    // Header and container must agree on events as rows and on dimensions as columns.
    if (uint64_t(header.eventCount()) != container.rowCount() ||
        header.dimensions().size() != container.columnCount())
        return {FuzzOutcome::Finding, "the header does not describe the container"};
    return {FuzzOutcome::Accepted, ""};
}

} // namespace

std::vector<FuzzTarget> managerFuzzTargets()
{
    // runMetaDataImport cycles through four argument sets and runSelections through two, matching
    // the numbers given for them here; the other runners ignore the iteration. Keep them in step
    // when adding a case.
    return {
        makeFuzzTarget("presets", true, ".txt", 1, runPresets),
        makeFuzzTarget("linked-samples", true, ".csv", 1, runLinkedSamples),
        makeFuzzTarget("linked-metadata", true, ".csv", 1, runLinkedMetaData),
        makeFuzzTarget("marker-states", true, ".txt", 1, runMarkerStates),
        makeFuzzTarget("metadata-import", true, ".csv", 4, runMetaDataImport),
        makeFuzzTarget("dimension-annotations", true, ".csv", 1, runAnnotations),
        makeFuzzTarget("selection-file", true, ".txt", 2, runSelections),
        makeFuzzTarget("fcs", false, ".fcs", 1, runFcs),
    };
}
