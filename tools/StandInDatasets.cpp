/*
 * Generates a family of synthetic data sets and everything that accompanies them: HDF5 files,
 * preset lists, 2-D maps, a Qt resource list and an optional catalogue with checksums.
 * writeStandIns drives it: each chosen table entry becomes a model, its rows are generated once,
 * and marker-gene profiles from those rows become embedding tasks. All tasks are embedded
 * together, and only then are files written, because the maps and the layout variables need the
 * finished coordinates. Point i of a map belongs to entry i of the cell list it was built from,
 * and every step keeps that order.
 */
#include "StandInDatasets.h"

#include "SingleCellGenerator.h"
#include "SingleCellModel.h"
#include "SingleCellOptions.h"
#include "StandInEmbedding.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>

namespace standins {

namespace {

// One row of the table below. The counts of subclasses and types are per parent, so 3, 3, 3 means
// 9 subclasses and 27 types.
struct SingleSpeciesSpec
{
    // Also the base name of the HDF5 file, the element name in the catalogue and the word matched
    // against StandInOptions::only.
    const char* key;
    const char* folder; // the resource prefix without ":/" and "/"
    // cells is the count at scale 1; scaledCount adapts it, while the other sizes stay fixed.
    uint32_t cells, genes, classes, subclasses, types;
    uint64_t seed;
};

// Sizes in the order of the real datasets: the human MTG data are the largest.
const SingleSpeciesSpec kSingleSpecies[] = {
    {"HumanMTG", "DemoData", 20000, 2000, 3, 3, 3, 101},
    {"MouseVISpALM", "MouseData", 8000, 2000, 4, 3, 3, 102},
    {"HumanC19", "HumanOct19", 6000, 1800, 3, 4, 2, 103},
    {"MouseCH19", "MouseOct19", 5000, 1600, 5, 2, 3, 104},
};

// Holds only what differs between the comparison files; genes, hierarchy and model seed come from
// the constants below.
struct ComparisonSpec
{
    const char* key;
    uint32_t cells;
    uint64_t cellSeed; // one per species: a subset holds the first cells of its full dataset
};

const ComparisonSpec kComparison[] = {
    {"Human-Subset", 1000, 201}, {"Marmoset-Subset", 1000, 202}, {"Mouse-Subset", 1000, 203},
    {"Human-Full", 2500, 201},   {"Marmoset-Full", 2500, 202},   {"Mouse-Full", 2500, 203},
};
// The species share genes and cell types; the comparison viewer's maps are named after these
// classes.
constexpr uint64_t kComparisonSeed = 105;
constexpr uint32_t kComparisonGenes = 2000;
// Has one name for each of the 3 classes that writeStandIns requests; a class beyond the list
// would fall back to a built-in name.
const char* const kComparisonClasses[] = {"Glutamatergic", "GABAergic", "Non-Neuronal"};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string hexColour(const std::array<uint8_t, 3>& rgb)
{
    // Room for '#', six digits and the terminator: {227, 119, 194} becomes "#E377C2".
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
    return text;
}

// Fixed notation with four decimals, so 1.23456 becomes "1.2346" and no value appears with an
// exponent.
std::string fixed4(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", double(value));
    return text;
}

// Every cell's non-zero counts, generated once in parallel.
struct CellRows
{
    // Both are indexed by cell, and entry e of a cell's genes goes with entry e of its values.
    std::vector<std::vector<uint32_t>> genes;
    std::vector<std::vector<float>> values;

    // The outer vectors get their full size before the loop, so each iteration writes only to its
    // own cell's rows and needs no lock.
    explicit CellRows(const scgen::SingleCellModel& model)
        : genes(model.cellCount()), values(model.cellCount())
    {
#pragma omp parallel for schedule(dynamic, 64)
        // Signed because OpenMP before 3.0 does not accept an unsigned loop variable.
        for (int64_t c = 0; c < int64_t(model.cellCount()); ++c)
            model.generateRow(uint32_t(c), genes[size_t(c)], values[size_t(c)]);
    }

    // log2(count + 1) of the given genes for the given cells, point-major: the usual scale for
    // distances between expression profiles.
    std::vector<float> logValues(const std::vector<uint32_t>& cells,
                                 const std::vector<uint32_t>& columns, uint32_t geneCount) const
    {
        // Inverts the column list: for columns {5, 9}, gene 9 maps to 1 and genes not asked for
        // stay at -1. The columns must be distinct, since a repeated gene would keep only its last
        // position and leave the other column at zero.
        std::vector<int32_t> columnOf(geneCount, -1);
        for (size_t k = 0; k < columns.size(); ++k)
            columnOf[columns[k]] = int32_t(k);
        // Zero is already the right value for a missing count, as log2(0 + 1) = 0, so only the
        // stored entries need a visit.
        std::vector<float> dense(cells.size() * columns.size(), 0.f);
#pragma omp parallel for schedule(static)
        // Each i fills its own stretch of dense. With 3 columns, point 2 and column 1 land at 2 *
        // 3 + 1 = 7, and a count of 3 is stored as log2(4) = 2.
        for (int64_t i = 0; i < int64_t(cells.size()); ++i) {
            const uint32_t cell = cells[size_t(i)];
            for (size_t e = 0; e < genes[cell].size(); ++e) {
                const int32_t column = columnOf[genes[cell][e]];
                if (column >= 0)
                    dense[size_t(i) * columns.size() + size_t(column)] =
                        std::log2(values[cell][e] + 1.f);
            }
        }
        return dense;
    }
};

std::vector<uint32_t> unionOfMarkers(const scgen::SingleCellModel& model, scgen::ClusterLevel level,
                                     const std::vector<uint32_t>& clusters)
{
    // Clusters may share markers; the set drops repeats and yields the genes in ascending order.
    std::set<uint32_t> genes;
    for (uint32_t cluster : clusters)
        for (uint32_t gene : model.markerGenes(level, cluster))
            genes.insert(gene);
    return {genes.begin(), genes.end()};
}

// Consecutive indices: range(6, 3) is {6, 7, 8}, and a count of 0 gives an empty list.
std::vector<uint32_t> range(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> values(count);
    for (uint32_t i = 0; i < count; ++i)
        values[i] = first + i;
    return values;
}

// One preset of a "presets.txt". Cells in ascending row order: then every map's points, the
// preset's cells in the viewer's order (a child map takes its parent's points that lie in the
// child, in the parent's order), are in ascending row order too.
struct Preset
{
    // Written to the "#preset" line and used as the map's file name, hence the check in
    // buildPresets.
    std::string name;
    // 0 for the overview, 1 for classes, 2 for subclasses and 3 for types.
    int level = 0;
    bool leaf = false;
    // Empty for the overview, which therefore gets no "#color" line.
    std::string colour;
    // Written as symbols under "#genes"; for an inner preset these are also the dimensions its map
    // is computed from.
    std::vector<uint32_t> genes;
    std::vector<uint32_t> cells;
    std::unique_ptr<EmbeddingTask> map; // inner presets only
};

uint32_t scaledCount(uint32_t cells, double scale)
{
    // The floor of 50 keeps small scales usable: 1000 cells at 0.01 would be 10 and become 50,
    // while 20000 at 0.5 give 10000.
    return std::max<uint32_t>(50, uint32_t(std::lround(double(cells) * scale)));
}

// Sets what both kinds of data set have in common. The output path, and for comparison files the
// cell seed and class names, are added by the caller.
scgen::SingleCellOptions modelOptions(uint32_t cells, uint32_t genes, uint32_t classes,
                                      uint32_t subclasses, uint32_t types, uint64_t seed)
{
    scgen::SingleCellOptions o;
    o.cells = cells;
    o.genes = genes;
    o.classes = classes;
    o.subclassesPerClass = subclasses;
    o.typesPerSubclass = types;
    o.seed = seed;
    o.density = 0.1;
    o.donors = 4;
    return o;
}

// Cells of each cluster of a variable, in row order.
std::vector<std::vector<uint32_t>> cellsByLabel(const scgen::CategoricalVariable& variable)
{
    // One list per label, even when no cell carries it, so the index stays the cluster number.
    // Cell labels {1, 0, 1} with two labels give {{1}, {0, 2}}.
    std::vector<std::vector<uint32_t>> cells(variable.labels.size());
    for (uint32_t c = 0; c < variable.cellLabels.size(); ++c)
        cells[variable.cellLabels[c]].push_back(c);
    return cells;
}

// Throws for names that would lead into another folder. A leading dot would make a hidden file on
// Unix, which the clean-up in freshResourceFolder does not list. Leaf presets are checked too,
// although they get no map.
void checkUsableAsFileName(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name.front() == '.' ||
        name.find('\\') != std::string::npos)
        throw std::runtime_error("preset name \"" + name + "\" cannot name a map file");
}

void writeTextFile(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit, which is reached
    // only after a complete write; on failure an existing file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// A single-species dataset: the model, its presets with their maps, and where they go.
struct SingleSpeciesJob
{
    // Points into the static table, so it stays valid when the job is moved.
    const SingleSpeciesSpec* spec = nullptr;
    std::unique_ptr<scgen::SingleCellModel> model;
    // Needed only until buildPresets has copied its values into the embedding tasks.
    std::unique_ptr<CellRows> rows;
    std::vector<Preset> presets;
};

// Needs the model and its rows. Adds the overview, then all classes, all subclasses and all types.
// Clusters are numbered so that children of one parent are consecutive: with 3 subclasses per
// class and 3 types per subclass, class 2 owns subclasses 6 to 8 and types 18 to 26.
void buildPresets(SingleSpeciesJob& job)
{
    const scgen::SingleCellModel& model = *job.model;
    const auto& variables = model.variables(); // class, subclass, type, donor
    const auto classCells = cellsByLabel(variables[0]);
    const auto subclassCells = cellsByLabel(variables[1]);
    const auto typeCells = cellsByLabel(variables[2]);
    const uint32_t classes = uint32_t(classCells.size());
    const uint32_t subPerClass = model.options().subclassesPerClass;
    const uint32_t typesPerSub = model.options().typesPerSubclass;
    // Advances only for inner presets that have cells, so a map's seed depends on the order of the
    // addPreset calls and on which clusters are empty.
    int32_t seed = 1;

    auto addPreset = [&](const std::string& name, int level, bool leaf, const std::string& colour,
                         std::vector<uint32_t> genes, std::vector<uint32_t> cells) {
        if (cells.empty())
            return; // the viewer would drop it from its parent's clusters anyway
        checkUsableAsFileName(name);
        Preset preset;
        preset.name = name;
        preset.level = level;
        preset.leaf = leaf;
        preset.colour = colour;
        preset.genes = std::move(genes);
        preset.cells = std::move(cells);
        if (!leaf) {
            preset.map = std::make_unique<EmbeddingTask>();
            // Reads the preset's own lists because the parameters have been moved from. Their
            // order fixes the layout: row i is preset.cells[i], and so is point i of the resulting
            // map.
            preset.map->values = job.rows->logValues(preset.cells, preset.genes, model.geneCount());
            preset.map->dimensions = uint32_t(preset.genes.size());
            preset.map->pointCount = uint32_t(preset.cells.size());
            preset.map->seed = seed++;
        }
        job.presets.push_back(std::move(preset));
    };

    const std::vector<uint32_t> allClasses = range(0, classes);
    const std::vector<uint32_t> allSubclasses = range(0, classes * subPerClass);
    std::vector<uint32_t> overviewGenes =
        unionOfMarkers(model, scgen::ClusterLevel::Class, allClasses);
    for (uint32_t gene : unionOfMarkers(model, scgen::ClusterLevel::Subclass, allSubclasses))
        overviewGenes.push_back(gene);
    // A gene can be a marker at both levels, and logValues needs distinct columns, so the joined
    // list is sorted and stripped of repeats.
    std::sort(overviewGenes.begin(), overviewGenes.end());
    overviewGenes.erase(std::unique(overviewGenes.begin(), overviewGenes.end()),
                        overviewGenes.end());
    addPreset("Overview", 0, false, std::string(), overviewGenes, range(0, model.cellCount()));

    // A class map uses the markers of its own subclasses and types, the genes that tell apart the
    // clusters inside it, rather than the markers of the class.
    for (uint32_t c = 0; c < classes; ++c) {
        const std::vector<uint32_t> subclasses = range(c * subPerClass, subPerClass);
        std::vector<uint32_t> genes =
            unionOfMarkers(model, scgen::ClusterLevel::Subclass, subclasses);
        for (uint32_t gene :
             unionOfMarkers(model, scgen::ClusterLevel::Type,
                            range(c * subPerClass * typesPerSub, subPerClass * typesPerSub)))
            genes.push_back(gene);
        std::sort(genes.begin(), genes.end());
        genes.erase(std::unique(genes.begin(), genes.end()), genes.end());
        addPreset(variables[0].labels[c], 1, false, hexColour(variables[0].colours[c]), genes,
                  classCells[c]);
    }
    // Same idea one level down: with 3 types per subclass, subclass 4 uses the markers of types 12
    // to 14.
    for (uint32_t s = 0; s < classes * subPerClass; ++s)
        addPreset(
            variables[1].labels[s], 2, false, hexColour(variables[1].colours[s]),
            unionOfMarkers(model, scgen::ClusterLevel::Type, range(s * typesPerSub, typesPerSub)),
            subclassCells[s]);
    // Types end the hierarchy, so they are leaves: their genes and cells are listed but no map is
    // computed.
    for (uint32_t t = 0; t < uint32_t(typeCells.size()); ++t)
        addPreset(variables[2].labels[t], 3, true, hexColour(variables[2].colours[t]),
                  model.markerGenes(scgen::ClusterLevel::Type, t), typeCells[t]);
}

// Writes one block per preset in the order buildPresets added them. Genes and cells go out as
// symbols and barcodes rather than indices, so they have to come from the same model as the HDF5
// file.
QByteArray presetsText(const SingleSpeciesJob& job)
{
    // CR LF, as the built-in files have it; the viewer's reader takes either ending.
    const char* const eol = "\r\n";
    const auto& symbols = job.model->geneSymbols();
    const auto& barcodes = job.model->barcodes();
    std::string text;
    for (const Preset& preset : job.presets) {
        text += "#preset " + preset.name + eol;
        text += "#level " + std::to_string(preset.level) + eol;
        if (!preset.colour.empty())
            text += "#color " + preset.colour + eol;
        if (preset.leaf)
            text += std::string("#leaf") + eol;
        // The std::string is needed because two character pointers cannot be added.
        text += std::string("#genes") + eol;
        for (uint32_t gene : preset.genes)
            text += symbols[gene] + eol;
        text += std::string("#cells") + eol;
        for (uint32_t cell : preset.cells)
            text += barcodes[cell] + eol;
    }
    return QByteArray::fromStdString(text);
}

// One line of comma-separated numbers, x and y alternating in the preset's cell order: {1, -0.5}
// becomes "1.0000,-0.5000".
QByteArray mapText(const std::vector<float>& coordinates)
{
    std::string text;
    // An estimate of ten characters per number with its comma; a wrong guess costs only a
    // reallocation or some spare memory.
    text.reserve(coordinates.size() * 10);
    for (size_t i = 0; i < coordinates.size(); ++i) {
        if (i)
            text += ',';
        text += fixed4(coordinates[i]);
    }
    text += '\n';
    return QByteArray::fromStdString(text);
}

// The resource folder of a dataset: stale presets and maps of an earlier run go first.
QDir freshResourceFolder(const std::string& root, const std::string& folder)
{
    QDir dir(fromUtf8(root));
    // mkpath also succeeds when the folder already exists, so repeated runs pass.
    if (!dir.mkpath(fromUtf8(folder)))
        throw std::runtime_error("cannot create " + root + "/" + folder);
    QDir target(dir.filePath(fromUtf8(folder)));
    // entryList returns a finished list, so removing files during the loop does not disturb it.
    // Files of other names stay in the folder.
    for (const QString& name :
         target.entryList({QStringLiteral("*.map"), QStringLiteral("presets.txt")}, QDir::Files))
        target.remove(name);
    return target;
}

// Hashes the bytes on disk by streaming them, without holding the file in memory. Call it only
// after the file is completely written.
QString md5Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromLatin1(hash.result().toHex());
}

// A comparison file: its model, rows and the layouts of the comparison viewer.
struct ComparisonJob
{
    const ComparisonSpec* spec = nullptr;
    std::unique_ptr<scgen::SingleCellModel> model;
    // Kept until the file is written, since comparisonVariables sums the counts from it.
    std::unique_ptr<CellRows> rows;
    EmbeddingTask overview;
    // Cells of each class in row order; needed after the embedding to lead point i of a class map
    // back to its cell.
    std::vector<std::vector<uint32_t>> classCells;
    std::vector<EmbeddingTask> classMaps; // one per class
};

// Fills the inputs of the overview and class maps; the coordinates come later from embedAll. Needs
// the model and its rows.
void prepareComparisonMaps(ComparisonJob& job)
{
    const scgen::SingleCellModel& model = *job.model;
    const uint32_t classes = model.options().classes;
    const uint32_t subPerClass = model.options().subclassesPerClass;
    const uint32_t typesPerSub = model.options().typesPerSubclass;
    std::vector<uint32_t> genes =
        unionOfMarkers(model, scgen::ClusterLevel::Class, range(0, classes));
    for (uint32_t gene :
         unionOfMarkers(model, scgen::ClusterLevel::Subclass, range(0, classes * subPerClass)))
        genes.push_back(gene);
    // Removes genes that are markers at both levels, as logValues expects distinct columns.
    std::sort(genes.begin(), genes.end());
    genes.erase(std::unique(genes.begin(), genes.end()), genes.end());
    const std::vector<uint32_t> all = range(0, model.cellCount());
    job.overview.values = job.rows->logValues(all, genes, model.geneCount());
    job.overview.dimensions = uint32_t(genes.size());
    job.overview.pointCount = model.cellCount();
    job.overview.seed = 1;

    job.classCells = cellsByLabel(model.variables()[0]);
    // One slot per class, including a class without cells, whose task has a point count of 0. This
    // keeps the index equal to the class number, on which comparisonVariables relies.
    job.classMaps.resize(classes);
    for (uint32_t c = 0; c < classes; ++c) {
        std::vector<uint32_t> classGenes = unionOfMarkers(model, scgen::ClusterLevel::Subclass,
                                                          range(c * subPerClass, subPerClass));
        for (uint32_t gene :
             unionOfMarkers(model, scgen::ClusterLevel::Type,
                            range(c * subPerClass * typesPerSub, subPerClass * typesPerSub)))
            classGenes.push_back(gene);
        std::sort(classGenes.begin(), classGenes.end());
        classGenes.erase(std::unique(classGenes.begin(), classGenes.end()), classGenes.end());
        EmbeddingTask& task = job.classMaps[c];
        task.values = job.rows->logValues(job.classCells[c], classGenes, model.geneCount());
        task.dimensions = uint32_t(classGenes.size());
        task.pointCount = uint32_t(job.classCells[c].size());
        // The overview has seed 1, so the class maps follow with 2, 3 and 4.
        task.seed = int32_t(2 + c);
    }
}

scgen::CategoricalVariable constantVariable(const std::string& name, const std::string& label,
                                            std::array<uint8_t, 3> colour, uint32_t cells)
{
    // The single label has index 0, which is what every cell points to.
    return {name, {label}, {colour}, std::vector<uint32_t>(cells, 0)};
}

// A numeric variable: one label per cell holding its number; cells without a value get the
// empty label, which the viewer's reader still counts as numeric.
scgen::CategoricalVariable numericVariable(const std::string& name,
                                           const std::vector<std::string>& numbers,
                                           const std::vector<uint32_t>& cellClass,
                                           const std::vector<std::array<uint8_t, 3>>& colours)
{
    scgen::CategoricalVariable variable;
    variable.name = name;
    variable.labels.push_back(std::string());
    variable.colours.push_back({0x80, 0x80, 0x80});
    // Starts every cell at label 0, the empty one, so cells skipped below need no further step.
    variable.cellLabels.assign(numbers.size(), 0);
    for (size_t c = 0; c < numbers.size(); ++c) {
        if (numbers[c].empty())
            continue;
        // Every number gets a label of its own, even if equal to another. {"5", "", "7"} gives the
        // labels "", "5", "7" and the cell labels 1, 0, 2.
        variable.cellLabels[c] = uint32_t(variable.labels.size());
        variable.labels.push_back(numbers[c]);
        // Takes the colour of the cell's class, so numeric variables show the classes as well.
        variable.colours.push_back(colours[cellClass[c]]);
    }
    return variable;
}

// The variables of a comparison file, in the order of the viewer's category table.
std::vector<scgen::CategoricalVariable> comparisonVariables(const ComparisonJob& job)
{
    // Call this after embedAll and while the job still has its rows: it reads both the coordinates
    // and the counts.
    const scgen::SingleCellModel& model = *job.model;
    const uint32_t cells = model.cellCount();
    const auto& modelVariables = model.variables();
    const scgen::CategoricalVariable& classVar = modelVariables[0];
    const scgen::CategoricalVariable& typeVar = modelVariables[2];
    const scgen::CategoricalVariable& donorVar = modelVariables[3];

    std::vector<scgen::CategoricalVariable> variables;
    variables.push_back(classVar);
    variables.push_back(modelVariables[1]);
    // Copied because the model's variables are const and the file needs the same labels under
    // another name.
    scgen::CategoricalVariable rna = typeVar;
    rna.name = "RNA_cluster";
    variables.push_back(rna);
    // The species files hold transcriptomes only.
    variables.push_back(constantVariable("DNAm_cluster", "NA", {0x80, 0x80, 0x80}, cells));
    variables.push_back(constantVariable("ATAC_cluster", "NA", {0x80, 0x80, 0x80}, cells));
    // Types share their names across the species, which is what a cross-species cluster is.
    scgen::CategoricalVariable cross = typeVar;
    cross.name = "cross_species_cluster";
    variables.push_back(cross);
    scgen::CategoricalVariable donor = donorVar;
    donor.name = "donor_id";
    variables.push_back(donor);
    scgen::CategoricalVariable sex{"donor_sex",
                                   {"F", "M"},
                                   {{{0xE3, 0x77, 0xC2}}, {{0x1F, 0x77, 0xB4}}},
                                   std::vector<uint32_t>(cells)};
    // Derived from the donor, so all cells of one donor agree: donors 0 and 2 get "F", donors 1
    // and 3 get "M".
    for (uint32_t c = 0; c < cells; ++c)
        sex.cellLabels[c] = donorVar.cellLabels[c] % 2;
    variables.push_back(sex);

    std::vector<std::string> umis(cells), detected(cells);
    for (uint32_t c = 0; c < cells; ++c) {
        // Summed in double because a float stops holding every whole number exactly above 2^24 =
        // 16777216.
        double total = 0;
        for (float v : job.rows->values[c])
            total += v;
        // The integer cast keeps std::to_string from adding decimals, as in "1234.000000".
        umis[c] = std::to_string(uint64_t(total));
        detected[c] = std::to_string(job.rows->values[c].size());
    }
    variables.push_back(numericVariable("total_UMIs", umis, classVar.cellLabels, classVar.colours));
    variables.push_back(
        numericVariable("genes_detected", detected, classVar.cellLabels, classVar.colours));

    // Adds the X and Y variables of one map. taskCells must be the list the task's values were
    // built from, in the same order.
    auto layout = [&](const std::string& prefix, const EmbeddingTask& task,
                      const std::vector<uint32_t>& taskCells) {
        // All cells start with empty text, so cells outside the map end up without a value in
        // numericVariable.
        std::vector<std::string> x(cells), y(cells);
        for (size_t i = 0; i < taskCells.size(); ++i) {
            // Coordinates come in pairs: point 3 has its x at index 6 and its y at index 7.
            x[taskCells[i]] = fixed4(task.coordinates[i * 2]);
            y[taskCells[i]] = fixed4(task.coordinates[i * 2 + 1]);
        }
        variables.push_back(
            numericVariable(prefix + "_X", x, classVar.cellLabels, classVar.colours));
        variables.push_back(
            numericVariable(prefix + "_Y", y, classVar.cellLabels, classVar.colours));
    };
    layout("_Overview", job.overview, range(0, cells));
    // The class label becomes part of the name, as in "_GABAergic_X", so renaming a class renames
    // its layout.
    for (size_t c = 0; c < job.classMaps.size(); ++c)
        layout("_" + classVar.labels[c], job.classMaps[c], job.classCells[c]);
    return variables;
}

// An empty selection means every data set.
bool wanted(const StandInOptions& options, const std::string& key)
{
    return options.only.empty() ||
           std::find(options.only.begin(), options.only.end(), key) != options.only.end();
}

// Writes one element per file, named after its key, so keys must be valid XML names. The checksum
// goes into the "check" attribute.
void writeCatalogue(const StandInOptions& options, const std::vector<WrittenFile>& files)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("datasets"));
    for (const WrittenFile& file : files) {
        xml.writeStartElement(fromUtf8(file.key));
        xml.writeAttribute(QStringLiteral("check"), fromUtf8(file.md5));
        // Joined without a separator, so the base URL has to bring its own trailing slash.
        xml.writeCharacters(fromUtf8(options.catalogueBaseUrl + file.fileName));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    writeTextFile(fromUtf8(options.cataloguePath), text);
}

// Writes a Qt resource collection next to the data folders. Entries are relative to it, and with
// the prefix "/" an entry "DemoData/presets.txt" is reached as ":/DemoData/presets.txt".
void writeResourceList(const StandInOptions& options, const std::vector<QString>& files)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeDTD(QStringLiteral("<!DOCTYPE RCC>"));
    xml.writeStartElement(QStringLiteral("RCC"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("qresource"));
    xml.writeAttribute(QStringLiteral("prefix"), QStringLiteral("/"));
    for (const QString& file : files)
        xml.writeTextElement(QStringLiteral("file"), file);
    xml.writeEndElement();
    xml.writeEndElement();
    writeTextFile(
        QDir(fromUtf8(options.resourceDirectory)).filePath(QStringLiteral("standins.qrc")), text);
}

} // namespace

// The single-species keys come first, then the comparison keys; writeStandIns returns its files in
// this order.
std::vector<std::string> standInKeys()
{
    std::vector<std::string> keys;
    for (const SingleSpeciesSpec& spec : kSingleSpecies)
        keys.push_back(spec.key);
    for (const ComparisonSpec& spec : kComparison)
        keys.push_back(spec.key);
    return keys;
}

std::string resourceFolderOf(const std::string& key)
{
    for (const SingleSpeciesSpec& spec : kSingleSpecies)
        if (key == spec.key)
            return spec.folder;
    // Comparison files have no preset folder, so their keys give empty text, as unknown keys do.
    return {};
}

// Throws std::invalid_argument for unusable options before touching the disk, and
// std::runtime_error when a file or folder fails. Files written before such a failure stay.
std::vector<WrittenFile> writeStandIns(const StandInOptions& options)
{
    const std::vector<std::string> keys = standInKeys();
    for (const std::string& key : options.only)
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            throw std::invalid_argument("no stand-in dataset is called " + key);
    if (options.applicationDirectory.empty() || options.resourceDirectory.empty())
        throw std::invalid_argument("the application and resource folders must be given");
    // The negated comparison also refuses a NaN scale.
    if (!(options.scale > 0.0) || options.iterations < 0)
        throw std::invalid_argument("the scale must be positive and the iterations not negative");
    if (!QDir().mkpath(fromUtf8(options.applicationDirectory)))
        throw std::runtime_error("cannot create " + options.applicationDirectory);
    const QDir appDir(fromUtf8(options.applicationDirectory));
    const auto start = Clock::now();

    // Models and their rows first, then all maps at once, so that every core has work.
    std::vector<SingleSpeciesJob> singles;
    for (const SingleSpeciesSpec& spec : kSingleSpecies) {
        if (!wanted(options, spec.key))
            continue;
        SingleSpeciesJob job;
        job.spec = &spec;
        scgen::SingleCellOptions o =
            modelOptions(scaledCount(spec.cells, options.scale), spec.genes, spec.classes,
                         spec.subclasses, spec.types, spec.seed);
        // The path travels inside the model's options. It must stay key + ".h5" in this folder,
        // because the checksum step below builds the same name again.
        o.outputPath = appDir.filePath(QString::fromLatin1(spec.key) + ".h5").toStdString();
        job.model = std::make_unique<scgen::SingleCellModel>(o);
        job.rows = std::make_unique<CellRows>(*job.model);
        buildPresets(job);
        singles.push_back(std::move(job));
    }
    std::vector<ComparisonJob> comparisons;
    for (const ComparisonSpec& spec : kComparison) {
        if (!wanted(options, spec.key))
            continue;
        ComparisonJob job;
        job.spec = &spec;
        scgen::SingleCellOptions o = modelOptions(scaledCount(spec.cells, options.scale),
                                                  kComparisonGenes, 3, 3, 3, kComparisonSeed);
        // The shared model seed gives all comparison files the same genes and clusters; this seed
        // makes the cells differ between species.
        o.cellSeed = spec.cellSeed;
        o.classNames.assign(std::begin(kComparisonClasses), std::end(kComparisonClasses));
        o.outputPath = appDir.filePath(QString::fromLatin1(spec.key) + ".h5").toStdString();
        job.model = std::make_unique<scgen::SingleCellModel>(o);
        job.rows = std::make_unique<CellRows>(*job.model);
        prepareComparisonMaps(job);
        comparisons.push_back(std::move(job));
    }
    std::printf("stand-ins: models and rows in %.1f s\n", secondsSince(start));

    // Collected only now that both vectors are complete: the comparison tasks lie inside the jobs,
    // and a growing vector would move them and leave these pointers dangling.
    std::vector<EmbeddingTask*> tasks;
    for (SingleSpeciesJob& job : singles)
        for (Preset& preset : job.presets)
            if (preset.map)
                tasks.push_back(preset.map.get());
    for (ComparisonJob& job : comparisons) {
        tasks.push_back(&job.overview);
        for (EmbeddingTask& task : job.classMaps)
            tasks.push_back(&task);
    }
    // Must come before any writing, since the map files and the layout variables read the
    // coordinates.
    embedAll(tasks, options.iterations);
    std::printf("stand-ins: %zu maps in %.1f s\n", tasks.size(), secondsSince(start));

    // HDF5 on this thread only, outside every parallel loop.
    std::vector<WrittenFile> written;
    std::vector<QString> resources;
    for (SingleSpeciesJob& job : singles) {
        scgen::writeSingleCellFile(*job.model);
        const QString folder = QString::fromLatin1(job.spec->folder);
        QDir target = freshResourceFolder(options.resourceDirectory, job.spec->folder);
        writeTextFile(target.filePath(QStringLiteral("presets.txt")), presetsText(job));
        resources.push_back(folder + "/presets.txt");
        for (const Preset& preset : job.presets) {
            // Leaves have no map, so they appear in presets.txt only.
            if (!preset.map)
                continue;
            const QString name = fromUtf8(preset.name) + ".map";
            writeTextFile(target.filePath(name), mapText(preset.map->coordinates));
            resources.push_back(folder + "/" + name);
        }
        // Frees the counts as soon as this data set is written, which lowers memory use while the
        // remaining files are produced.
        job.rows.reset();
    }
    // The layouts go into the HDF5 file as variables, so these data sets add nothing to the
    // resource list.
    for (ComparisonJob& job : comparisons)
        scgen::writeSingleCellFile(*job.model, comparisonVariables(job));

    // Walks the full key list rather than the selection, so the result has a fixed order and no
    // repeats even if a key is requested twice.
    for (const std::string& key : keys) {
        if (!wanted(options, key))
            continue;
        const std::string fileName = key + ".h5";
        written.push_back(
            {key, fileName, md5Of(appDir.filePath(fromUtf8(fileName))).toStdString()});
    }
    // Names only the data sets of this run and comes after the files it refers to. With comparison
    // files alone the list has no entries.
    writeResourceList(options, resources);
    if (!options.cataloguePath.empty())
        writeCatalogue(options, written);
    std::printf("stand-ins: written in %.1f s\n", secondsSince(start));
    return written;
}

} // namespace standins
