/*
 * Loads several single-cell HDF5 files together and checks the combined gene list, the values, the
 * headers and the meta-data that result. Small matrices built in memory serve twice: the suite's
 * set-up writes them to disk once, and the tests later compare the loader's containers with the
 * same matrices. The fixture's read() runs the loader and keeps what it prints, because some
 * messages are part of the expected behaviour. The last test calls combineGeneLists() directly,
 * without files.
 */
#include "data/formats/hdf5/WQM_CombinedHDF5Loader.h"

#include "H5pyFixture.h"
#include "data/formats/fcs/FcsError.h"
#include "data/model/WQM_HybridNonSparseDataContainer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <map>

namespace {

using h5fixture::SingleCellFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Matrix = std::vector<std::vector<float>>;

// Three species with overlapping and disjoint genes: A and C in every file, B only in the first,
// D only in the second, E only in the third.
SingleCellFile humanFile()
{
    // Rows are cells and columns are genes, so h0 has A = 1, B = 2 and C = 3. A meta-data entry
    // has a name, one label per cell, and three colour components per cell: both "Glut" cells are
    // 1, 2, 3 and the "GABA" cell is 4, 5, 6.
    SingleCellFile file;
    file.barcodes = QStringList{"h0", "\"h1\"", "h2"};
    file.genes = QStringList{"A", "B", "C"};
    file.geneNames = QStringList{"a", "b", "c"};
    file.geneAnno = QStringList{"x", "y", "z"};
    file.matrix = {{1, 2, 3}, {0, 0, 4}, {5, 0, 0}};
    file.meta = {{"class", {"Glut", "GABA", "Glut"}, {1, 2, 3, 4, 5, 6, 1, 2, 3}},
                 {"only_first", {"p", "q", "p"}, std::vector<int>(9, 9)},
                 {"size", {"1", "2.5", "3"}, std::vector<int>(9, 0)}};
    return file;
}

SingleCellFile marmosetFile()
{
    // The genes are deliberately not in the human file's order, so a loader that ignored names
    // would put C's 6 into column A. "GABA" has another colour than in the human file, and "n/a"
    // spoils an otherwise numeric category.
    SingleCellFile file;
    file.barcodes = QStringList{"m0", "m1"};
    file.genes = QStringList{"C", "A", "D"};
    file.geneNames = QStringList{"c", "a", "d"};
    file.geneAnno = QStringList{"w", "", "v"};
    file.matrix = {{6, 0, 7}, {0, 8, 9}};
    file.values = SingleCellFile::Values::Data;
    file.meta = {{"class", {"GABA", "Non-neuronal"}, {9, 9, 9, 7, 8, 9}},
                 {"only_second", {"r", "s"}, std::vector<int>(6, 1)},
                 {"size", {"7", "n/a"}, std::vector<int>(6, 0)}};
    return file;
}

SingleCellFile mouseFile()
{
    // Leaves gene names and annotations unset, which exercises the loader's substitutes for them.
    // "Glut" repeats both the label and the colour of the human file.
    SingleCellFile file;
    file.barcodes = QStringList{"u0", "u1"};
    file.genes = QStringList{"E", "C", "A"};
    file.matrix = {{10, 11, 0}, {0, 0, 12}};
    file.meta = {{"class", {"Glut", "Glut"}, {1, 2, 3, 1, 2, 3}}};
    return file;
}

// The value a file holds for gene `name` in cell `row`, as stored (bfloat16, transformed).
float fileValue(const SingleCellFile& file, uint64_t row, const QString& name,
                ValueTransform transform = {})
{
    // A gene the file lacks counts as zero, the value its cells must have in that column of a
    // union. Stored zeros also stay zero without going through the transform.
    const int j = file.genes.indexOf(name);
    if (j < 0 || file.matrix[row][size_t(j)] == 0.0f)
        return 0.0f;
    std::vector<uint16_t> stored(1, 0);
    // Goes through the same transform and bfloat16 rounding as stored values, so that callers can
    // compare for exact equality.
    transformValue(stored, 0, file.matrix[row][size_t(j)], transform);
    return bfloat16ToFloat(stored[0]);
}

// Each container row against the file's matrix, column by column through the gene names.
void expectValues(const WQM_HybridNonSparseDataContainer& container, uint64_t rowOffset,
                  const SingleCellFile& file, const QStringList& columns,
                  const std::function<QString(const QString&)>& fileGene,
                  ValueTransform transform = {})
{
    // fileGene turns a column's title into the file's own gene name, for titles that carry a tag.
    // rowOffset is the container row of the file's first cell, above zero when several files share
    // one container.
    for (uint64_t r = 0; r < file.matrix.size(); ++r)
        for (int c = 0; c < columns.size(); ++c)
            EXPECT_EQ(container.get(rowOffset + r, uint32_t(c)),
                      fileValue(file, r, fileGene(columns[c]), transform))
                << "row " << r << " column " << columns[c].toStdString();
}

QString sameName(const QString& name)
{
    return name;
}

std::vector<QString> labels(const std::vector<MetaDataValue>& values)
{
    std::vector<QString> out;
    for (const MetaDataValue& v : values)
        out.push_back(v.label);
    return out;
}

// Returns a pointer into the given list, or null if the name is absent. It is valid as long as
// that list is unchanged, so look categories up again after another read.
const MetaDataCategory* findCategory(const std::vector<MetaDataCategory>& categories,
                                     const QString& name)
{
    for (const MetaDataCategory& c : categories)
        if (c.name == name)
            return &c;
    return nullptr;
}

// The list handed to the loader before each read: a single entry that is no real category, and
// that a successful load keeps at index 0.
std::vector<MetaDataCategory> placeholderOnly()
{
    std::vector<MetaDataCategory> categories(1);
    categories[0].name = "<Select Meta-Data>";
    return categories;
}

// Shares one set of written files among the tests, while each test gets its own fixture object and
// so a fresh loader.
class WQM_CombinedHDF5LoaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Must come first, since path() goes through this directory.
        s_dir = new QTemporaryDir();
        // Leaves s_written false. SetUp() then reports the missing module in each test.
        if (h5fixture::pythonWithH5py().isEmpty())
            return;
        h5fixture::Writer writer;
        writer.add(path("human.h5"), humanFile().objects());
        writer.add(path("marmoset.h5"), marmosetFile().objects());
        writer.add(path("mouse.h5"), mouseFile().objects());
        // The same cells and values in the dense form, so the mouse matrix also serves as the
        // expectation for this file.
        SingleCellFile dense = mouseFile();
        dense.form = SingleCellFile::Form::Dense;
        writer.add(path("mouse_dense.h5"), dense.objects());
        // Same genes in the same order as the human file, which is what an exact match needs; the
        // barcodes alone differ.
        SingleCellFile copy = humanFile();
        copy.barcodes = QStringList{"k0", "k1", "k2"};
        writer.add(path("human_copy.h5"), copy.objects());
        // Damaged: an index beyond the gene list, a group without genes, a data set at the root.
        SingleCellFile badIndex = marmosetFile();
        QJsonArray children = badIndex.groupChildren();
        for (int i = 0; i < children.size(); ++i)
            if (children[i].toObject()["name"] == "indices")
                children[i] = h5fixture::numbers("indices", "u2", {0, 2, 1, 7});
        writer.add(path("bad_index.h5"), {h5fixture::group("data", children)});
        writer.add(path("no_genes.h5"),
                   {h5fixture::group("data", {h5fixture::strings("barcodes", {"a"})})});
        writer.add(path("root_dataset.h5"), {h5fixture::strings("barcodes", {"a"})});
        // Cells and genes without any values.
        writer.add(path("no_values.h5"),
                   {h5fixture::group("data", {h5fixture::strings("barcodes", {"n0", "n1"}),
                                              h5fixture::strings("genes", {"A", "C"})})});
        QString error;
        // One call writes the files queued above, so a single failure makes SetUp() stop every
        // test.
        s_written = writer.write(&error);
        EXPECT_TRUE(s_written) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (h5fixture::pythonWithH5py().isEmpty())
            FAIL() << "python3 with h5py is not available (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(s_written);
    }

    // Builds a name without requiring the file to exist, which the test with missing.h5 uses.
    static QString path(const char* name) { return s_dir->filePath(name); }
    static QStringList threeSpecies()
    {
        return {path("human.h5"), path("marmoset.h5"), path("mouse.h5")};
    }

    // Captures standard output around the load, and the capture has to end before returning so
    // that a second read can start another. Each call passes a new placeholder list, so categories
    // of an earlier read are not handed on.
    int read(const QStringList& paths, int mode, bool single = false, ValueTransform transform = {},
             int kind = 0)
    {
        ::testing::internal::CaptureStdout();
        const int code = loader.read(paths, mode, transform, single, kind, placeholderOnly());
        output = ::testing::internal::GetCapturedStdout();
        return code;
    }

    const WQM_HybridNonSparseDataContainer& container(size_t entry) const
    {
        return *loader.entry(entry).container();
    }

    WQM_CombinedHDF5Loader loader;
    std::string output;

    static QTemporaryDir* s_dir;
    static bool s_written;
};

QTemporaryDir* WQM_CombinedHDF5LoaderTest::s_dir = nullptr;
bool WQM_CombinedHDF5LoaderTest::s_written = false;

TEST_F(WQM_CombinedHDF5LoaderTest, IntersectionKeepsTheCommonGenesInByteOrder)
{
    ASSERT_EQ(read(threeSpecies(), CombinedGeneList::Intersection), FcsNoError) << output;
    const CombinedGeneList& genes = loader.geneList();
    EXPECT_EQ(genes.genes, QStringList({"A", "C"}));
    EXPECT_EQ(genes.geneNames, QStringList({"a", "c"}));   // file 0's
    EXPECT_EQ(genes.annotations, QStringList({"x", "z"})); // file 0's
    // Maps the marmoset's genes to columns: C goes to 1, A to 0, and D, which the other files
    // lack, to -1 for no column.
    EXPECT_THAT(genes.columnMaps[1], ElementsAre(1, 0, -1));
    EXPECT_THAT(output, HasSubstr("nr of columns = 2\n"));

    ASSERT_EQ(loader.entryCount(), 3u);
    const SingleCellFile files[] = {humanFile(), marmosetFile(), mouseFile()};
    for (size_t t = 0; t < 3; ++t) {
        const WQM_FileHeader& header = *loader.entry(t).header();
        EXPECT_EQ(header.fileName(), threeSpecies()[int(t)]);
        // Each file stays an entry of its own here, with its own cell count but the shared gene
        // columns.
        EXPECT_EQ(header.eventCount(), int(files[t].barcodes.size()));
        EXPECT_EQ(header.longNames(), QStringList({"a", "c"}));
        EXPECT_EQ(header.shortNames(), QStringList({"A", "C"}));
        EXPECT_EQ(header.dataType(), "F");
        EXPECT_EQ(header.dimensions()[1].range, 1);
        EXPECT_EQ(header.dimensions()[1].bits, 32);
        ASSERT_EQ(container(t).columnCount(), 2u);
        expectValues(container(t), 0, files[t], genes.genes, sameName);
    }
    // Barcodes keep their quotes here, unlike the single-file reader.
    EXPECT_EQ(loader.entry(0).header()->itemNames(), QStringList({"h0", "\"h1\"", "h2"}));
}

TEST_F(WQM_CombinedHDF5LoaderTest, UnionAppendsNewGenesAndJoinsAnnotations)
{
    ASSERT_EQ(read(threeSpecies(), CombinedGeneList::Union), FcsNoError) << output;
    const CombinedGeneList& genes = loader.geneList();
    EXPECT_EQ(genes.genes, QStringList({"A", "B", "C", "D", "E"}));
    // The mouse file has no gene names, so E appears under its identifier.
    EXPECT_EQ(genes.geneNames, QStringList({"a", "b", "c", "d", "E"}));
    // The marmoset's empty annotation of A adds nothing; the mouse has no annotations.
    EXPECT_EQ(genes.annotations, QStringList({"x", "y", "z/w", "v", ""}));
    const SingleCellFile files[] = {humanFile(), marmosetFile(), mouseFile()};
    for (size_t t = 0; t < 3; ++t)
        expectValues(container(t), 0, files[t], genes.genes, sameName);
}

TEST_F(WQM_CombinedHDF5LoaderTest, TaggedUnionKeepsEveryFilesGenesApart)
{
    ASSERT_EQ(read({path("human.h5"), path("mouse.h5")}, CombinedGeneList::TaggedUnion), FcsNoError)
        << output;
    const CombinedGeneList& genes = loader.geneList();
    // Genes of one file keep that file's order, so the mouse contributes E, C, A. Shared genes are
    // not merged: three and three make six columns.
    EXPECT_EQ(genes.genes, QStringList({"A (human)", "B (human)", "C (human)", "E (mouse)",
                                        "C (mouse)", "A (mouse)"}));
    EXPECT_EQ(genes.geneNames[0], "a (human)");
    // Takes the text before the first space: "C (mouse)" becomes "C".
    auto untagged = [](const QString& name) { return name.section(' ', 0, 0); };
    QStringList humanColumns = genes.genes, mouseColumns = genes.genes;
    // Blanks the other file's columns. fileValue() finds no gene for a blank name and expects
    // zero, so a human value that leaked into "C (mouse)" would be noticed.
    for (QString& c : humanColumns)
        c = c.endsWith("(human)") ? c : QString();
    for (QString& c : mouseColumns)
        c = c.endsWith("(mouse)") ? c : QString();
    expectValues(container(0), 0, humanFile(), humanColumns, untagged);
    expectValues(container(1), 0, mouseFile(), mouseColumns, untagged);
}

TEST_F(WQM_CombinedHDF5LoaderTest, ExactMatchAndPositionalModes)
{
    // Different orders do not match exactly.
    EXPECT_EQ(read(threeSpecies(), CombinedGeneList::ExactMatch), FcsFilesDiffer);
    EXPECT_EQ(loader.failure(), WQM_CombinedHDF5Loader::Failure::GenesDontMatch);
    EXPECT_EQ(loader.errorMessage(), "The gene names don't match exactly, choose either "
                                     "intersection or union to combine the files");
    EXPECT_EQ(loader.entryCount(), 0u);

    // Reuses the loader after the refused read, so this also checks that a failure does not block
    // the next load.
    ASSERT_EQ(read({path("human.h5"), path("human_copy.h5")}, CombinedGeneList::ExactMatch),
              FcsNoError)
        << output;
    EXPECT_EQ(loader.geneList().genes, QStringList({"A", "B", "C"}));
    expectValues(container(1), 0, humanFile(), {"A", "B", "C"}, sameName);

    // By position: every file's gene j is column j, named after file 0.
    ASSERT_EQ(read(threeSpecies(), CombinedGeneList::ByPosition), FcsNoError) << output;
    EXPECT_EQ(loader.geneList().genes, QStringList({"A", "B", "C"}));
    // The names passed are the marmoset's own, in file order, because column 0 is titled A but
    // holds its C: the first cell must read 6 there.
    expectValues(container(1), 0, marmosetFile(), {"C", "A", "D"}, sameName);
    expectValues(container(2), 0, mouseFile(), {"E", "C", "A"}, sameName);

    // A number that is no known mode is an error of its own kind, not a gene mismatch.
    EXPECT_EQ(read(threeSpecies(), 5), FcsUnknownError);
}

TEST_F(WQM_CombinedHDF5LoaderTest, SingleDatasetHoldsEveryCellInFileOrder)
{
    // Asinh with the parameter 5, so a stored 1 becomes asinh(1/5), about 0.199.
    const ValueTransform asinh{ValueTransform::Asinh, 5.0};
    ASSERT_EQ(read(threeSpecies(), CombinedGeneList::Union, true, asinh), FcsNoError) << output;
    ASSERT_EQ(loader.entryCount(), 1u);
    const WQM_FileHeader& header = *loader.entry(0).header();
    EXPECT_EQ(header.fileName(), path("human.h5"));
    // Three human, two marmoset and two mouse cells give seven rows. The files therefore start at
    // rows 0, 3 and 5, the offsets used below.
    EXPECT_EQ(header.eventCount(), 7);
    EXPECT_EQ(header.itemNames(), QStringList({"h0", "\"h1\"", "h2", "m0", "m1", "u0", "u1"}));
    const QStringList columns = loader.geneList().genes;
    expectValues(container(0), 0, humanFile(), columns, sameName, asinh);
    expectValues(container(0), 3, marmosetFile(), columns, sameName, asinh);
    expectValues(container(0), 5, mouseFile(), columns, sameName, asinh);
    // Checks the transform against the standard library, independently of fileValue().
    // Neighbouring bfloat16 values near 0.2 are 2^-10 apart, about 0.00098, hence the tolerance.
    EXPECT_NEAR(container(0).get(0, 0), std::asinh(1.0 / 5.0), 1e-3);

    // The one entry has one list per category: the files' labels joined.
    const MetaDataCategory* classes = findCategory(loader.categories(), "class");
    ASSERT_NE(classes, nullptr);
    ASSERT_EQ(classes->values.size(), 1u);
    EXPECT_THAT(labels(classes->values[0]),
                ElementsAre("Glut", "GABA", "Glut", "GABA", "Non-neuronal", "Glut", "Glut"));
}

TEST_F(WQM_CombinedHDF5LoaderTest, MetaDataOfEveryFileGoesIntoSharedCategories)
{
    ASSERT_EQ(read(threeSpecies(), CombinedGeneList::Intersection), FcsNoError) << output;
    const auto& categories = loader.categories();
    ASSERT_EQ(categories[0].name, "<Select Meta-Data>");

    const MetaDataCategory* classes = findCategory(categories, "class");
    ASSERT_NE(classes, nullptr);
    // The outer index of `values` is the entry and the inner one the cell, so three separate
    // entries need three lists.
    ASSERT_EQ(classes->values.size(), 3u);
    EXPECT_THAT(labels(classes->values[1]), ElementsAre("GABA", "Non-neuronal"));
    // The components 1, 2, 3 become two hexadecimal digits each.
    EXPECT_EQ(classes->values[0][0].color, "#010203");
    // "GABA" with another colour in the second file is a label of its own; the same pair in the
    // third file as in the first shares its index.
    EXPECT_NE(classes->values[1][0].labelIndex, classes->values[0][1].labelIndex);
    EXPECT_EQ(classes->values[2][0].labelIndex, classes->values[0][0].labelIndex);
    // A distinct pair of label and colour has one index and three colour components, so the two
    // containers must grow together.
    EXPECT_EQ(classes->labelColors.size(), 3 * classes->labelIndexMap.size());
    EXPECT_EQ(classes->numeric, 0);

    // Only in the first file: the others get the filler, with a message.
    const MetaDataCategory* first = findCategory(categories, "only_first");
    ASSERT_NE(first, nullptr);
    // The filler supplies one value per cell, two for the marmoset, so cell numbers remain valid
    // indexes in each category.
    EXPECT_EQ(first->values[1].size(), 2u);
    EXPECT_EQ(first->values[2][0].label, "");
    EXPECT_EQ(first->values[2][0].color, "#000000");
    EXPECT_THAT(output, HasSubstr("Adding empty meta-data for only_first for file 1\n"));
    EXPECT_THAT(output, HasSubstr("Adding empty meta-data for only_first for file 2\n"));

    // Only in the second file: the first gets the empty label without the message, the third
    // the filler with it.
    const MetaDataCategory* second = findCategory(categories, "only_second");
    ASSERT_NE(second, nullptr);
    EXPECT_THAT(labels(second->values[0]), ElementsAre("", "", ""));
    // The empty label takes index 0, ahead of "r" and "s", because the first file's cells have to
    // be filled before the second file's labels exist.
    EXPECT_EQ(second->values[0][0].labelIndex, 0u);
    EXPECT_THAT(labels(second->values[1]), ElementsAre("r", "s"));
    EXPECT_EQ(second->values[2].size(), 2u);
    EXPECT_THAT(output, ::testing::Not(HasSubstr("only_second for file 0")));
    EXPECT_THAT(output, HasSubstr("Adding empty meta-data for only_second for file 2\n"));
    EXPECT_THAT(output, HasSubstr("Meta-Data: only_second was not found \n"));

    // "n/a" is not a number: the category is no longer numeric.
    const MetaDataCategory* size = findCategory(categories, "size");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->numeric, 0);
}

TEST_F(WQM_CombinedHDF5LoaderTest, ComparisonKindKeepsTheFixedCategoriesAndEveryFilesLabels)
{
    // The last argument is the kind; 2 selects a predefined category list in place of the one that
    // grows from the files.
    ASSERT_EQ(read(threeSpecies(), CombinedGeneList::ByPosition, false, {}, 2), FcsNoError)
        << output;
    const auto& categories = loader.categories();
    // Must hold before the loop below indexes 19 categories. More are allowed, since categories
    // found in the files, such as "size", come after the fixed ones.
    ASSERT_GE(categories.size(), 19u);
    const char* fixed[] = {"<Select Meta-Data>",
                           "class",
                           "subclass",
                           "RNA_cluster",
                           "DNAm_cluster",
                           "ATAC_cluster",
                           "cross_species_cluster",
                           "donor_id",
                           "donor_sex",
                           "total_UMIs",
                           "genes_detected",
                           "_Overview_X",
                           "_Overview_Y",
                           "_Glutamatergic_X",
                           "_Glutamatergic_Y",
                           "_GABAergic_X",
                           "_GABAergic_Y",
                           "_Non-Neuronal_X",
                           "_Non-Neuronal_Y"};
    for (size_t c = 0; c < 19; ++c)
        EXPECT_EQ(categories[c].name, fixed[c]);
    // Labels of the earlier files survive the later ones.
    EXPECT_THAT(labels(categories[1].values[0]), ElementsAre("Glut", "GABA", "Glut"));
    EXPECT_THAT(labels(categories[1].values[1]), ElementsAre("GABA", "Non-neuronal"));
    EXPECT_THAT(labels(categories[1].values[2]), ElementsAre("Glut", "Glut"));
    // A fixed category no file has is filled for every file.
    EXPECT_EQ(categories[2].values[0].size(), 3u);
    EXPECT_EQ(categories[2].values[2].size(), 2u);
    EXPECT_THAT(output, HasSubstr("Meta-Data: \"size\" was not found \n"));
    // The message above reports a name outside the fixed list; the category is added all the same.
    EXPECT_NE(findCategory(categories, "size"), nullptr);
}

TEST_F(WQM_CombinedHDF5LoaderTest, AFileWithoutSparseRowsLoadsItsColumns)
{
    ASSERT_EQ(read({path("human.h5"), path("mouse_dense.h5")}, CombinedGeneList::Union), FcsNoError)
        << output;
    expectValues(container(1), 0, mouseFile(), loader.geneList().genes, sameName);
    EXPECT_EQ(container(1).get(0, 0), 0.0f); // A of u0
    // The union is A, B, C, E, so column 2 is C, which is 11 in the first mouse cell.
    EXPECT_EQ(container(1).get(0, 2), 11.0f);
}

TEST_F(WQM_CombinedHDF5LoaderTest, AFileWithoutValuesLoadsItsCellsAsZeros)
{
    ASSERT_EQ(read({path("human.h5"), path("no_values.h5")}, CombinedGeneList::Union), FcsNoError)
        << output;
    ASSERT_EQ(loader.entryCount(), 2u);
    EXPECT_THAT(loader.entry(1).header()->itemNames(), ElementsAre("n0", "n1"));
    // The rows must exist even though nothing was stored for them; otherwise the loop below would
    // read outside the container.
    ASSERT_EQ(container(1).rowCount(), 2u);
    for (uint64_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < uint32_t(loader.geneList().genes.size()); ++c)
            EXPECT_EQ(container(1).get(r, c), 0.0f) << "row " << r << " column " << c;
    // The other file keeps its values.
    expectValues(container(0), 0, humanFile(), loader.geneList().genes, sameName);
}

TEST_F(WQM_CombinedHDF5LoaderTest, ADamagedFileFailsTheLoadAndNamesTheFile)
{
    const struct
    {
        const char* file;
        const char* problem;
    } cases[] = {{"bad_index.h5", "problem reading indices!"},
                 {"no_genes.h5", "problem reading genes!"},
                 {"root_dataset.h5", "no data group"},
                 {"missing.h5", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The bad file stands between two good ones, so the load fails after one file that could
        // be read, and nothing of that file may remain.
        const QStringList paths = {path("human.h5"), path(c.file), path("mouse.h5")};
        // These four problems share one return code. failure() and the message are what tell a
        // caller that a file was unreadable, and which one.
        EXPECT_EQ(read(paths, CombinedGeneList::Union), FcsVersion1NotSupported);
        EXPECT_EQ(loader.failure(), WQM_CombinedHDF5Loader::Failure::FileUnreadable);
        EXPECT_THAT(loader.errorMessage().toStdString(), HasSubstr(path(c.file).toStdString()));
        EXPECT_THAT(loader.errorMessage().toStdString(), HasSubstr(c.problem));
        EXPECT_EQ(loader.entryCount(), 0u);
        // Even the placeholder category passed to read() is gone after a failure.
        EXPECT_TRUE(loader.categories().empty());
    }
}

TEST(CombinedGeneListTest, TheExamplesOfEachMode)
{
    // Uses the genes as their own names and gives each input the same base name, which is enough
    // because no example here uses the tagged mode.
    auto input = [](QStringList genes, QStringList annotations = {}) {
        GeneListInput file;
        file.genes = genes;
        file.geneNames = genes;
        file.annotations = annotations;
        file.baseName = "f";
        return file;
    };
    CombinedGeneList out;
    std::vector<GeneListInput> files = {input({"A", "B", "C"}), input({"C", "A", "D"})};
    ASSERT_TRUE(combineGeneLists(files, CombinedGeneList::Intersection, out));
    EXPECT_EQ(out.genes, QStringList({"A", "C"}));
    // One map per file, with one entry per gene of that file: A goes to column 0, B is dropped and
    // C moves up to column 1.
    EXPECT_THAT(out.columnMaps[0], ElementsAre(0, -1, 1));
    EXPECT_THAT(out.columnMaps[1], ElementsAre(1, 0, -1));

    files = {input({"A", "B"}, {"x", "y"}), input({"B", "C"}, {"z", "w"})};
    ASSERT_TRUE(combineGeneLists(files, CombinedGeneList::Union, out));
    EXPECT_EQ(out.genes, QStringList({"A", "B", "C"}));
    EXPECT_EQ(out.annotations, QStringList({"x", "y/z", "w"}));
    // B is already column 1 from the first file, and C is appended as column 2.
    EXPECT_THAT(out.columnMaps[1], ElementsAre(1, 2));

    files = {input({"A", "B"}), input({"B", "A"})};
    EXPECT_FALSE(combineGeneLists(files, CombinedGeneList::ExactMatch, out));
    // `out` still held the union from the previous example, so a refusal has to clear it.
    EXPECT_TRUE(out.genes.isEmpty());

    // A longer list than file 0's has no columns for its extra genes.
    files = {input({"A", "B"}), input({"P", "Q", "R"})};
    ASSERT_TRUE(combineGeneLists(files, CombinedGeneList::ByPosition, out));
    // P and Q land in the columns titled A and B, and R has none.
    EXPECT_THAT(out.columnMaps[1], ElementsAre(0, 1, -1));

    // Byte order, not Unicode-aware collation: upper case before lower case.
    files = {input({"b", "B", "a"}), input({"a", "B", "b"})};
    ASSERT_TRUE(combineGeneLists(files, CombinedGeneList::Intersection, out));
    EXPECT_EQ(out.genes, QStringList({"B", "a", "b"}));
}

} // namespace
