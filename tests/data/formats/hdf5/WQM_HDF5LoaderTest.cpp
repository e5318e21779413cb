/*
 * Tests an HDF5 loader against files that h5py writes into a temporary directory shared by the
 * whole suite. Builders describe a file as JSON objects, the suite set-up queues all descriptions
 * and writes them in one go, and the tests refer to the results by name. Most tests go through
 * load(), which bundles return code, container, header, meta-data and captured stdout. Expected
 * rows are computed from the same matrices that went into the files and compared as exact 16-bit
 * patterns. The last groups of tests overwrite bytes of a valid file, reuse one loader, and load
 * through the data manager.
 */
#include "data/formats/hdf5/WQM_HDF5Loader.h"

#include "H5pyFixture.h"
#include "RecordingUiInterface.h"
#include "TestSupport.h"
#include "data/manager/WQM_DataManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <random>

namespace {

using h5fixture::SingleCellFile;
using ::testing::HasSubstr;
using ::testing::Not;

using Matrix = std::vector<std::vector<float>>;

// Five cells (one without any value) by four genes, with values that bfloat16 has to round.
const Matrix kBasicMatrix = {
    {1.0f, 0.0f, 2.5f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.1f, 3.14159f, 0.0f, 1000.0f},
    {65504.0f, 0.0f, 1.0f / 3.0f, 7.0f},
    {0.0f, 2.0f, 0.0f, 0.0078125f},
};

// The barcodes as written, and as they read back: a value in double quotes loses them.
const QStringList kWrittenBarcodes = {"AAAC-1", "\"AAAG-1\"", "AACC-1", "ACGT-1", "TTTT-1"};
const QStringList kBarcodes = {"AAAC-1", "AAAG-1", "AACC-1", "ACGT-1", "TTTT-1"};
// The third name has letters outside ASCII, so a reader that counts characters instead of bytes
// would cut it: in UTF-8 its five characters take seven bytes.
const QStringList kGenes = {"Gad1", "Slc17a7", "Grüße", "Mbp"};
const QStringList kGeneNames = {"GAD1", "SLC17A7", "GRUESSE", "MBP"};
// The empty third entry has to keep its place; if it were dropped, "chr4:400" would end up on the
// third gene.
const QStringList kGeneAnno = {"chr1:100", "chr2:200", "", "chr4:400"};

// Returns a new description on each call, so a caller can change one storage property and still be
// checked against the same names, rows and meta-data.
SingleCellFile basicFile()
{
    SingleCellFile file;
    file.barcodes = kWrittenBarcodes;
    file.genes = kGenes;
    file.geneNames = kGeneNames;
    file.geneAnno = kGeneAnno;
    file.matrix = kBasicMatrix;
    // An entry holds a name, one label per cell and a flat list of colour bytes, three per label.
    // For "class" the 15 bytes are five triples: cell 1 gets 0, 255, 0 and cell 4 gets 1, 2, 3,
    // although both are labelled B.
    file.meta = {
        // The last B has another colour: a label of its own.
        {"class", {"A", "B", "A", "C", "B"}, {255, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 1, 2, 3}},
        {"size", {"1", "2.5", "", "1", "2.5"}, std::vector<int>(15, 7)},
        // Two bytes short of three per label: skipped.
        {"bad_colours", {"x", "x", "x", "x", "x"}, std::vector<int>(13, 0)},
        // Fewer labels than cells: skipped with a message.
        {"short", {"x", "y", "z"}, std::vector<int>(9, 0)},
    };
    return file;
}

// A deterministic random matrix of about 30 % non-zero counts and fractions.
Matrix randomMatrix(int cells, int genes, unsigned seed)
{
    // The standard fixes what the engine yields for a seed but not how the distribution maps it,
    // so no expected number is written down. Tests call this function again with the same sizes
    // and seed to get the matrix that went into the file.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    Matrix matrix(size_t(cells), std::vector<float>(size_t(genes), 0.0f));
    // A zero takes one call of uniform and a kept value three, so changing a condition shifts all
    // values after it. About half of the kept values are whole counts: a last draw of 0.5 gives 1
    // + int(25.0) = 26. The others are fractions of 20.
    for (auto& row : matrix)
        for (float& v : row)
            if (uniform(random) < 0.3f)
                v = uniform(random) < 0.5f ? float(1 + int(uniform(random) * 50))
                                           : uniform(random) * 20.0f;
    return matrix;
}

// numbered("gene", 3) gives gene0, gene1, gene2; a count of 0 gives an empty list.
QStringList numbered(const QString& prefix, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << prefix + QString::number(i);
    return names;
}

// Sets only matrix, barcodes and genes, which leaves gene names, annotations and meta-data for the
// caller to add. The gene count comes from the first row, so a matrix without cells also has no
// genes.
SingleCellFile matrixFile(const Matrix& matrix)
{
    SingleCellFile file;
    file.matrix = matrix;
    file.barcodes = numbered("cell", int(matrix.size()));
    file.genes = numbered("gene", matrix.empty() ? 0 : int(matrix[0].size()));
    return file;
}

// The rows a loader must produce: each value stored with the transform as it is, or, with counts
// per million, stored raw and then normalised and transformed row by row.
std::vector<std::vector<uint16_t>> expectedRows(const Matrix& matrix, ValueTransform transform = {},
                                                bool countsPerMillion = false)
{
    std::vector<std::vector<uint16_t>> rows;
    for (const auto& values : matrix) {
        std::vector<uint16_t> row(values.size(), 0);
        // Zeros are passed over and keep the pattern 0 whatever the transform is.
        for (size_t j = 0; j < values.size(); ++j)
            if (values[j] != 0.0f)
                transformValue(row, uint32_t(j), values[j],
                               countsPerMillion ? ValueTransform{} : transform);
        // Normalising needs the total of the whole row, so it can only run once all values are in
        // place. The loop above then stores with an empty transform, as the real one would
        // otherwise be applied twice.
        if (countsPerMillion)
            transformRow(row, transform, true);
        rows.push_back(row);
    }
    return rows;
}

// The values as "data16" holds them, which is what a transform sees.
Matrix roundedToBfloat16(Matrix matrix)
{
    for (auto& row : matrix)
        for (float& v : row) {
            // The round trip matters only when a transform follows: log2 or asinh of the unrounded
            // float could land on a neighbouring pattern. Without a transform the conversion is
            // the only rounding step, so an unrounded matrix can be compared directly.
            uint16_t pattern;
            floatToBfloat16(pattern, v);
            v = bfloat16ToFloat(pattern);
        }
    return matrix;
}

// What one load leaves behind. The code starts at -1, which no test accepts, so a result that was
// never filled in cannot pass for success or failure. The header is held by pointer so that its
// address stays the same when the result is returned, since the file entry was given that address.
struct LoadResult
{
    int code = -1;
    std::shared_ptr<WQM_HybridNonSparseDataContainer> container;
    std::unique_ptr<WQM_FileHeader> header;
    std::vector<MetaDataCategory> metaData;
    std::string output;
};

LoadResult load(const QString& path, uint32_t mode = 0, ValueTransform transform = {},
                bool countsPerMillion = false)
{
    LoadResult result;
    result.header = std::make_unique<WQM_FileHeader>();
    result.header->setFileName(path);
    WQM_FileEntry entry(path, result.header.get());
    // A new loader for each call lets a test load one path in several modes; a loader used again
    // on the same path returns 1 without loading.
    WQM_HDF5Loader loader;
    ::testing::internal::CaptureStdout();
    result.code = loader.load(entry, result.header.get(), mode, transform, countsPerMillion,
                              result.metaData);
    // Googletest allows one stdout capture at a time, so each start has to be paired with this
    // call before the next load begins.
    result.output = ::testing::internal::GetCapturedStdout();
    // The entry is gone when this function returns; the shared pointer keeps the container alive
    // for the checks.
    result.container = entry.container();
    return result;
}

// Compares bit patterns, not floats, so a difference of one rounding step fails. A failed ASSERT
// leaves only this function, and the calling test goes on. With no rows the column count is not
// looked at.
void expectRows(const WQM_HybridNonSparseDataContainer& container,
                const std::vector<std::vector<uint16_t>>& rows)
{
    ASSERT_EQ(container.rowCount(), rows.size());
    ASSERT_EQ(container.rows().size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(container.columnCount(), rows[r].size());
        const auto& row = container.row(r);
        EXPECT_EQ(std::vector<uint16_t>(row.begin(), row.end()), rows[r]) << "row " << r;
    }
}

// Fixture whose files are written once and then read by all tests. The state is static because
// googletest creates a new fixture object for each test.
class WQM_HDF5LoaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        // Leaving here keeps s_written false and the directory empty; SetUp then fails each test
        // with a message that says what to install.
        if (h5fixture::pythonWithH5py().isEmpty())
            return;
        h5fixture::Writer writer;
        auto add = [&](const char* name, const QJsonArray& objects) {
            writer.add(s_dir->filePath(name), objects);
        };

        add("basic.h5", basicFile().objects());
        // This and the following variants change how the data are stored, not what they say:
        // string kind, value data set, index types and chunking. One test checks all of them
        // against the same expectations.
        SingleCellFile vlen = basicFile();
        vlen.variableLengthStrings = true;
        add("basic_vlen.h5", vlen.objects());
        SingleCellFile floats = basicFile();
        floats.values = SingleCellFile::Values::Data;
        floats.indexType = "i8";
        floats.indptrType = "i4";
        add("basic_data.h5", floats.objects());
        SingleCellFile both = basicFile();
        both.values = SingleCellFile::Values::Both;
        add("basic_both.h5", both.objects());
        SingleCellFile chunked = basicFile();
        chunked.chunks = 3;
        chunked.indexType = "u4";
        add("basic_chunked.h5", chunked.objects());
        // These are numpy type codes: one unsigned byte, and four signed bytes. With four genes
        // the indices 0 to 3 fit in both.
        for (const char* type : {"u1", "i4"}) {
            SingleCellFile indices = basicFile();
            indices.indexType = type;
            add(qPrintable(QString("basic_%1.h5").arg(type)), indices.objects());
        }

        SingleCellFile gene = matrixFile(kBasicMatrix);
        gene.geneKey = "gene";
        add("gene.h5", gene.objects());
        // "gene" is accepted as the key of the gene list, "symbols" is not, so this file counts as
        // having no genes at all.
        SingleCellFile noGenes = matrixFile(kBasicMatrix);
        noGenes.geneKey = "symbols";
        add("no_genes.h5", noGenes.objects());
        // Three names for four genes must fail the load, whereas the single annotation in the next
        // file is accepted.
        SingleCellFile badGeneNames = matrixFile(kBasicMatrix);
        badGeneNames.geneNames = QStringList{"A", "B", "C"};
        add("bad_gene_names.h5", badGeneNames.objects());
        SingleCellFile shortAnno = matrixFile(kBasicMatrix);
        shortAnno.geneAnno = QStringList{"only one"};
        add("short_anno.h5", shortAnno.objects());

        // Sizes and seeds of these three files are repeated in EveryReadModeGivesTheSameContainer,
        // which rebuilds the matrices from them. Change both places together.
        add("odd.h5", matrixFile(randomMatrix(203, 17, 7)).objects());
        add("few.h5", matrixFile(randomMatrix(7, 5, 8)).objects());
        add("many.h5", matrixFile(randomMatrix(1500, 90, 10)).objects());
        add("no_cells.h5", matrixFile(Matrix{}).objects());

        SingleCellFile denseIntegers = matrixFile({{1, 0, 3}, {0, 5, 0}, {7, 0, 9}});
        denseIntegers.form = SingleCellFile::Form::Dense;
        QJsonArray children = denseIntegers.groupChildren();
        // Drop column "1": a missing column stays zero.
        for (int i = 0; i < children.size(); ++i) {
            // Qt's JSON conversions return copies, so the edited array has to be put back into the
            // node and the node back into the list; otherwise the file would be written unchanged.
            QJsonObject node = children[i].toObject();
            if (node["name"] == "column") {
                QJsonArray columns = node["children"].toArray();
                // Removing index 1 takes away the only value of the second cell, 5. The unrelated
                // member appended next keeps the member count at three, equal to the gene count; a
                // group with a different count is rejected, as dense_wrong_count.h5 shows.
                columns.removeAt(1);
                columns.append(h5fixture::strings("unrelated", {"x"}));
                node["children"] = columns;
                children[i] = node;
            }
        }
        add("dense_missing_column.h5", {h5fixture::group("data", children)});
        SingleCellFile denseFloats = matrixFile({{1.5f, 0, 0.25f}, {0, 2.75f, 0}});
        denseFloats.form = SingleCellFile::Form::Dense;
        denseFloats.denseType = "f4";
        add("dense_floats.h5", denseFloats.objects());
        SingleCellFile denseIntegerTypes = matrixFile({{1, 0, 3}, {0, 5, 0}});
        denseIntegerTypes.form = SingleCellFile::Form::Dense;
        denseIntegerTypes.denseType = "u2";
        add("dense_u2.h5", denseIntegerTypes.objects());

        // Damaged layouts.
        add("dense_wrong_rows.h5",
            {h5fixture::group("data", {h5fixture::strings("barcodes", {"a", "b"}),
                                       h5fixture::strings("genes", {"g0", "g1"}),
                                       h5fixture::group("column", {
                                           h5fixture::numbers("0", "i4", {1, 2}),
                                           h5fixture::numbers("1", "i4", {1, 2, 3}),
                                       })})});
        // One column for two genes. The column itself has the right length of two, so only the
        // count can be at fault.
        add("dense_wrong_count.h5",
            {h5fixture::group("data", {h5fixture::strings("barcodes", {"a", "b"}),
                                       h5fixture::strings("genes", {"g0", "g1"}),
                                       h5fixture::group("column", {
                                           h5fixture::numbers("0", "i4", {1, 2}),
                                       })})});
        // With neither "column" nor "indptr" the load is expected to fail on "indptr", that is, as
        // a sparse file.
        add("no_matrix.h5",
            {h5fixture::group("data", {h5fixture::strings("barcodes", {"a", "b"}),
                                       h5fixture::strings("genes", {"g0", "g1"})})});
        add("no_barcodes.h5", {h5fixture::group("data", {h5fixture::strings("genes", {"g"})})});
        // Declares 4,000,000,000 strings of 12 bytes, 48 GB, in a small file. The load has to be
        // turned down by comparing sizes, not by trying to allocate.
        add("barcodes_beyond_file.h5",
            {h5fixture::group("data", {h5fixture::unwritten("barcodes", "S12", 4e9),
                                       h5fixture::strings("genes", {"g"})})});
        // 30,000,000,000 indices of 2 bytes make 60 GB, and the count no longer fits in 32 bits.
        // The other members are well formed, so the reader gets as far as the indices.
        add("indices_beyond_file.h5",
            {h5fixture::group("data", {h5fixture::strings("barcodes", {"a"}),
                                       h5fixture::strings("genes", {"g"}),
                                       h5fixture::numbers("indptr", "u8", {0, 1}),
                                       h5fixture::unwritten("indices", "u2", 3e10),
                                       h5fixture::numbers("data", "f4", {1})})});
        add("numeric_barcodes.h5",
            {h5fixture::group("data", {h5fixture::numbers("barcodes", "i4", {1, 2}),
                                       h5fixture::strings("genes", {"g"})})});
        // The shape 0 by 2 holds no elements, so it is the number of dimensions that must be
        // refused, not any content.
        add("two_dimensional_barcodes.h5",
            {h5fixture::group("data", {h5fixture::numbers("barcodes", "S2", {}, {0, 2}),
                                       h5fixture::strings("genes", {"g"})})});
        // Root object 0 (by name) is a data set, a usable group comes after it.
        QJsonArray rootDataSet{h5fixture::numbers("a", "i4", {1})};
        SingleCellFile valid = basicFile();
        valid.groupName = "b";
        rootDataSet.append(valid.objects()[0]);
        add("root_data_set.h5", rootDataSet);

        // Fixes three cells and two genes and varies only the three arrays. Cell r owns the
        // entries from indptr[r] up to, but not including, indptr[r + 1]; a valid set would be {0,
        // 1, 2, 3} with three indices below 2 and three values.
        auto sparse = [&](const char* name, std::vector<double> indptr,
                          std::vector<double> indices, std::vector<float> values) {
            add(name, {h5fixture::group(
                          "data", {h5fixture::strings("barcodes", {"a", "b", "c"}),
                                   h5fixture::strings("genes", {"g0", "g1"}),
                                   h5fixture::numbers("indptr", "u8", indptr),
                                   h5fixture::numbers("indices", "u4", indices),
                                   h5fixture::bfloat16("data16", values)})});
        };
        // Cell 1 would run from entry 2 back to entry 1.
        sparse("indptr_backwards.h5", {0, 2, 1, 3}, {0, 1, 0}, {1, 2, 3});
        // Three cells need four offsets, and here are three.
        sparse("indptr_short.h5", {0, 1, 2}, {0, 1, 0}, {1, 2, 3});
        // The second index is 2, but with two genes only 0 and 1 exist.
        sparse("indices_out_of_range.h5", {0, 1, 2, 3}, {0, 2, 1}, {1, 2, 3});
        // The last offset asks for four entries; there are four values but only three indices.
        sparse("indices_short.h5", {0, 1, 2, 4}, {0, 1, 0}, {1, 2, 3, 4});
        // Offsets and indices agree on three entries, so the missing third value is what must be
        // noticed.
        sparse("values_short.h5", {0, 1, 2, 3}, {0, 1, 0}, {1, 2});
        // The offsets ascend and there are four of them, so the error appears only when the last
        // one, 4294967295, is held against the three indices.
        sparse("indptr_huge.h5", {0, 1, 2, 4294967295.0}, {0, 1, 0}, {1, 2, 3});
        add("no_values.h5", {h5fixture::group(
                                "data", {h5fixture::strings("barcodes", {"a"}),
                                         h5fixture::strings("genes", {"g0"}),
                                         h5fixture::numbers("indptr", "u8", {0, 1}),
                                         h5fixture::numbers("indices", "u4", {0})})});
        // A member of "meta" that is not a group.
        SingleCellFile metaDataSet = matrixFile(kBasicMatrix);
        QJsonArray metaChildren = metaDataSet.groupChildren();
        metaChildren.append(h5fixture::group("meta", {h5fixture::numbers("oops", "i4", {1})}));
        add("meta_not_group.h5", {h5fixture::group("data", metaChildren)});

        QString error;
        // SetUp reads this flag, so after a failed write no test body runs on files that are not
        // there.
        s_written = writer.write(&error);
        if (!s_written)
            ADD_FAILURE() << "h5py could not write the fixtures: " << error.toStdString();
    }

    static void TearDownTestSuite()
    {
        // Destroying the object removes the directory with everything in it, including the files
        // that tests write themselves through path().
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        // A missing h5py is a failure and not a skip, so the suite cannot pass without having
        // tested anything. Googletest does not run the test body after a fatal failure in SetUp.
        if (h5fixture::pythonWithH5py().isEmpty())
            FAIL() << "python3 with h5py is not available (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(s_written);
    }

    static QString path(const char* name) { return s_dir->filePath(name); }

    static QTemporaryDir* s_dir;
    static bool s_written;
};

QTemporaryDir* WQM_HDF5LoaderTest::s_dir = nullptr;
bool WQM_HDF5LoaderTest::s_written = false;

TEST_F(WQM_HDF5LoaderTest, ReadsNamesValuesAndMetaDataOfEveryStringAndValueKind)
{
    for (const char* name :
         {"basic.h5", "basic_vlen.h5", "basic_data.h5", "basic_both.h5", "basic_chunked.h5",
          "basic_u1.h5", "basic_i4.h5"}) {
        SCOPED_TRACE(name);
        for (uint32_t mode : {0u, 3u, 11u}) {
            SCOPED_TRACE(mode);
            LoadResult r = load(path(name), mode);
            ASSERT_EQ(r.code, 0) << r.output;
            ASSERT_TRUE(r.container);
            expectRows(*r.container, expectedRows(kBasicMatrix));

            const WQM_FileHeader& h = *r.header;
            EXPECT_EQ(h.eventCount(), 5);
            EXPECT_EQ(h.itemNames(), kBarcodes);
            // Long names come from "gene_names" and short names from "genes". Without "gene_names"
            // both lists hold the genes, which the test for the older spelling checks.
            EXPECT_EQ(h.longNames(), kGeneNames);
            EXPECT_EQ(h.shortNames(), kGenes);
            EXPECT_EQ(h.dataType(), "F");
            ASSERT_EQ(h.dimensionCount(), 4u);
            for (int j = 0; j < 4; ++j) {
                const WQM_DimensionInfo& d = h.dimensions()[size_t(j)];
                EXPECT_EQ(d.annotation, kGeneAnno[j]);
                EXPECT_EQ(d.bits, 32);
                EXPECT_EQ(d.scale, 0.0);
                EXPECT_EQ(d.range, 0);
            }

            // The placeholder first, then the two usable variables in the file's order.
            ASSERT_EQ(r.metaData.size(), 3u);
            EXPECT_EQ(r.metaData[0].name, "<Select Meta-Data>");
            const MetaDataCategory& kind = r.metaData[1];
            EXPECT_EQ(kind.name, "class");
            EXPECT_EQ(kind.numeric, 0);
            ASSERT_EQ(kind.values.size(), 1u);
            ASSERT_EQ(kind.values[0].size(), 5u);
            std::vector<uint64_t> indices;
            QStringList labels, colours;
            for (const MetaDataValue& v : kind.values[0]) {
                indices.push_back(v.labelIndex);
                labels << v.label;
                colours << v.color;
            }
            EXPECT_EQ(labels, QStringList({"A", "B", "A", "C", "B"}));
            EXPECT_EQ(colours, QStringList({"#FF0000", "#00FF00", "#FF0000", "#0000FF", "#010203"}));
            // A label index stands for a pair of text and colour, numbered by first appearance.
            // Cells 1 and 4 are both B but get 1 and 3 because their colours differ; cells 0 and 2
            // share both and get 0.
            EXPECT_EQ(indices, std::vector<uint64_t>({0, 1, 0, 2, 3}));
            // Three bytes per distinct label in index order, so label 3 starts at byte 9. The
            // repeated red of cell 2 does not appear again.
            EXPECT_EQ(kind.labelColors,
                      std::vector<uint8_t>({255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3}));
            EXPECT_EQ(kind.labelIndexMap.size(), 4u);

            const MetaDataCategory& size = r.metaData[2];
            EXPECT_EQ(size.name, "size");
            // An empty label does not stop a variable from being numeric. The labels that hold
            // numbers are 1 and 2.5, yet the expected minimum is 0.
            EXPECT_EQ(size.numeric, 1);
            EXPECT_EQ(size.minimum, 0.0f);
            EXPECT_EQ(size.maximum, 2.5f);
            EXPECT_EQ(size.values[0][2].label, "");

            // Both unusable variables are left out, but only the one with too few labels is
            // reported; the one with too few colour bytes is dropped silently.
            EXPECT_THAT(r.output, HasSubstr("Meta-Data: short has 3 labels for 5 cells, skipped"));
            EXPECT_THAT(r.output, Not(HasSubstr("bad_colours")));
        }
    }
}

TEST_F(WQM_HDF5LoaderTest, EveryReadModeGivesTheSameContainer)
{
    // The arguments must be those used in SetUpTestSuite, or the expected rows belong to another
    // file.
    const Matrix odd = roundedToBfloat16(randomMatrix(203, 17, 7));
    const Matrix few = roundedToBfloat16(randomMatrix(7, 5, 8));
    // Enough values for the loops that store them to run on several threads.
    const Matrix many = roundedToBfloat16(randomMatrix(1500, 90, 10));
    const ValueTransform log2{ValueTransform::Log2PlusOne, 0.0};
    const ValueTransform asinh{ValueTransform::Asinh, 5.0};
    struct Case
    {
        const char* file;
        // A reference saves copying the matrices. The named ones outlive the table, and the
        // temporary in the last entry lives as long as the table because it is bound in a braced
        // initialiser.
        const Matrix& matrix;
        ValueTransform transform;
        bool countsPerMillion;
    };
    const Case cases[] = {
        {"odd.h5", odd, {}, false},          // 203 cells: no mode divides them evenly
        {"few.h5", few, {}, false},          // fewer cells than chunks from mode 1 on
        {"many.h5", many, {}, false},        // rows written by several threads at once
        {"many.h5", many, log2, false},
        {"odd.h5", odd, log2, false},        // transformed while stored
        {"odd.h5", odd, asinh, true},        // normalised and transformed afterwards
        {"no_cells.h5", Matrix{}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Computed once per case, outside the loop, so all 13 modes are held against the same
        // rows.
        const auto expected = expectedRows(c.matrix, c.transform, c.countsPerMillion);
        for (uint32_t mode = 0; mode <= 12; ++mode) {
            SCOPED_TRACE(mode);
            LoadResult r = load(path(c.file), mode, c.transform, c.countsPerMillion);
            ASSERT_EQ(r.code, 0) << r.output;
            // For no_cells.h5 this means zero rows and a successful load: a file without cells is
            // valid.
            expectRows(*r.container, expected);
            EXPECT_EQ(r.header->eventCount(), int32_t(c.matrix.size()));
        }
    }
}

TEST_F(WQM_HDF5LoaderTest, OlderGeneSpellingAndMissingOptionalNames)
{
    LoadResult r = load(path("gene.h5"));
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.header->longNames(), numbered("gene", 4));
    EXPECT_EQ(r.header->shortNames(), numbered("gene", 4));
    for (const WQM_DimensionInfo& d : r.header->dimensions())
        EXPECT_TRUE(d.annotation.isEmpty());
    expectRows(*r.container, expectedRows(kBasicMatrix));
    EXPECT_TRUE(r.metaData.empty()); // no "meta": not even the placeholder

    LoadResult shortAnno = load(path("short_anno.h5"));
    ASSERT_EQ(shortAnno.code, 0) << shortAnno.output;
    // The one annotation goes to the first gene and the rest stay empty, unlike a short
    // "gene_names", which fails the load.
    EXPECT_EQ(shortAnno.header->dimensions()[0].annotation, "only one");
    EXPECT_TRUE(shortAnno.header->dimensions()[3].annotation.isEmpty());
}

TEST_F(WQM_HDF5LoaderTest, DenseColumnsKeepTheirValuesAndIgnoreTheTransform)
{
    const ValueTransform log2{ValueTransform::Log2PlusOne, 0.0};
    // Log2 is passed in, but the expected rows are built without a transform, so the stored
    // numbers have to come through as they are.
    LoadResult integers = load(path("dense_missing_column.h5"), 0, log2);
    ASSERT_EQ(integers.code, 0) << integers.output;
    expectRows(*integers.container, expectedRows({{1, 0, 3}, {0, 0, 0}, {7, 0, 9}}));
    EXPECT_THAT(integers.output, HasSubstr("0\n1\n2\n"));

    LoadResult floats = load(path("dense_floats.h5"));
    ASSERT_EQ(floats.code, 0) << floats.output;
    expectRows(*floats.container, expectedRows({{1.5f, 0, 0.25f}, {0, 2.75f, 0}}));

    // Counts per million does apply to dense files, even though the transform does not. The row 1,
    // 0, 3 has a total of 4 and becomes 250000, 0, 750000 before rounding.
    LoadResult narrow = load(path("dense_u2.h5"), 0, {}, true);
    ASSERT_EQ(narrow.code, 0) << narrow.output;
    expectRows(*narrow.container, expectedRows({{1, 0, 3}, {0, 5, 0}}, {}, true));
}

TEST_F(WQM_HDF5LoaderTest, DamagedLayoutsFailWithTheirMessage)
{
    struct Case
    {
        const char* file;
        const char* output; // empty: the load fails without a message
    };
    // The message names the first data set that fails its check. indices_short.h5 and
    // indptr_huge.h5 have offsets that look right by themselves, so "indices" is reported for
    // both.
    const Case cases[] = {
        {"no_genes.h5", "Error Reading File: problem reading genes!"},
        {"bad_gene_names.h5", "Error Reading File: problem reading gene_names!"},
        {"no_barcodes.h5", "Error Reading File: problem reading barcodes!"},
        {"numeric_barcodes.h5", "Error Reading File: problem reading barcodes!"},
        {"two_dimensional_barcodes.h5", "Error Reading File: problem reading barcodes!"},
        {"dense_wrong_rows.h5", "Error Reading File: problem reading rows!"},
        {"dense_wrong_count.h5", "Error Reading File: problem reading columns!"},
        {"no_matrix.h5", "Error Reading File: problem reading indptr!"},
        {"indptr_backwards.h5", "Error Reading File: problem reading indptr!"},
        {"indptr_short.h5", "Error Reading File: problem reading indptr!"},
        {"indices_out_of_range.h5", "Error Reading File: problem reading indices!"},
        {"indices_short.h5", "Error Reading File: problem reading indices!"},
        {"indptr_huge.h5", "Error Reading File: problem reading indices!"},
        {"values_short.h5", "Error Reading File: problem reading values!"},
        {"meta_not_group.h5", "Error Reading File: "},
        {"root_data_set.h5", ""},
    };
    for (const Case& c : cases) {
        for (uint32_t mode : {0u, 1u, 11u}) {
            SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(mode));
            LoadResult r = load(path(c.file), mode);
            EXPECT_EQ(r.code, 1);
            // A failed load must hand over nothing, not even the meta-data or rows it may have
            // read before the error.
            EXPECT_FALSE(r.container);
            EXPECT_TRUE(r.metaData.empty());
            // An empty text marks a load that fails silently. For root_data_set.h5 the usable
            // group "b" does not help, because the first root object is a data set.
            if (*c.output)
                EXPECT_THAT(r.output, HasSubstr(c.output));
            else
                EXPECT_THAT(r.output, Not(HasSubstr("Error")));
        }
    }
    // Without values the sliced modes cannot even start.
    EXPECT_THAT(load(path("no_values.h5"), 0).output, HasSubstr("problem reading values!"));
    EXPECT_THAT(load(path("no_values.h5"), 5).output,
                HasSubstr("problem reading indices and values!"));
}

TEST_F(WQM_HDF5LoaderTest, FilesThatAreNotUsableHdf5FailCleanly)
{
    QFile source(path("basic.h5"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();

    // Returns the name so that a file can be written and named in one statement. EXPECT is used
    // because ASSERT cannot leave a function that returns a value. The QFile closes when the
    // lambda ends, so the bytes are on disk before the load.
    auto writeFile = [](const QString& name, const QByteArray& content) {
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return name;
    };
    const QString missing = path("does_not_exist.h5");
    const QString text = writeFile(path("text.h5"), "barcodes,genes\nA,B\n");
    const QString empty = writeFile(path("empty.h5"), QByteArray());
    const QString truncated = writeFile(path("truncated.h5"), bytes.left(bytes.size() / 2));
    const QString headless = writeFile(path("headless.h5"), bytes.left(512));
    for (const QString& file : {missing, text, empty, truncated, headless}) {
        SCOPED_TRACE(file.toStdString());
        LoadResult r = load(file);
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(r.container);
        // A file that cannot be opened as HDF5 is reported with its path straight after "File",
        // while damaged contents give "File:" and the data set.
        EXPECT_THAT(r.output, HasSubstr("Error Reading File " + file.toStdString()));
    }

    // Overwriting the file piece by piece: every load ends with a result, never a crash, and a
    // load that succeeds still describes its container.
    const int step = testsupport::sanitizerBuild() ? bytes.size() / 12 : bytes.size() / 48;
    // Places 64 damaged bytes at evenly spaced offsets; a file of 48,000 bytes gives a step of
    // 1,000 and 48 rounds. The lower limit of 1 keeps the loop moving if the division gives 0.
    for (int offset = 0; offset < bytes.size(); offset += std::max(step, 1)) {
        // Each round starts from the intact bytes, so damage does not add up and a failure can be
        // traced to its offset.
        QByteArray damaged = bytes;
        for (int i = offset; i < std::min<int>(offset + 64, damaged.size()); ++i)
            damaged[i] = char(0xA5 ^ i);
        const QString file = writeFile(path("damaged.h5"), damaged);
        for (uint32_t mode : {0u, 11u}) {
            SCOPED_TRACE("offset " + std::to_string(offset) + " mode " + std::to_string(mode));
            LoadResult r = load(file, mode);
            // Either result is acceptable, since the damage may hit stored values or bytes the
            // loader never uses. What must hold is that the header and container agree after a
            // success and that nothing is left after a failure.
            ASSERT_TRUE(r.code == 0 || r.code == 1);
            if (r.code == 0) {
                ASSERT_TRUE(r.container);
                EXPECT_EQ(r.container->rowCount(), uint64_t(r.header->eventCount()));
                EXPECT_EQ(r.container->columnCount(), r.header->dimensionCount());
                EXPECT_EQ(r.header->itemNames().size(), r.header->eventCount());
            } else {
                EXPECT_FALSE(r.container);
                EXPECT_TRUE(r.metaData.empty());
            }
        }
    }
}

TEST_F(WQM_HDF5LoaderTest, OneLoaderDoesNotReadTheSameFileTwice)
{
    WQM_HDF5Loader loader;
    std::vector<MetaDataCategory> metaData;
    auto header = std::make_unique<WQM_FileHeader>();
    header->setFileName(path("gene.h5"));
    WQM_FileEntry entry(header->fileName(), header.get());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(loader.load(entry, header.get(), 0, {}, false, metaData), 0);
    EXPECT_TRUE(entry.container());
    EXPECT_EQ(loader.path(), path("gene.h5"));
    auto again = std::make_unique<WQM_FileHeader>();
    again->setFileName(path("gene.h5"));
    // The entry still holds the container of the first load. The refusal clears it, so a caller
    // cannot take old rows for the result of this call.
    EXPECT_EQ(loader.load(entry, again.get(), 0, {}, false, metaData), 1);
    EXPECT_FALSE(entry.container());

    // A fresh loader refuses an empty file name the same way.
    WQM_HDF5Loader fresh;
    WQM_FileHeader unnamed;
    EXPECT_EQ(fresh.load(entry, &unnamed, 0, {}, false, metaData), 1);
    const std::string output = ::testing::internal::GetCapturedStdout();
    // Neither refusal prints an error; the return code is the only sign.
    EXPECT_THAT(output, Not(HasSubstr("Error")));
}

TEST_F(WQM_HDF5LoaderTest, DataManagerRegistersALoadedFile)
{
    // Declared before the manager, which keeps a plain pointer to it, so it is destroyed after the
    // manager.
    RecordingUiInterface ui;
    WQM_DataManager manager;
    manager.callback = &ui;
    ::testing::internal::CaptureStdout();
    const int code = manager.loadHdf5File(path("basic.h5"), 0, {}, false);
    const std::string output = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0) << output;
    EXPECT_THAT(output, HasSubstr("start loading HDF5 File\n"));
    EXPECT_THAT(output, HasSubstr("end loading HDF5 File\n"));
    EXPECT_THAT(output, Not(HasSubstr("Data not Loaded")));

    ASSERT_EQ(manager.files.size(), 1u);
    EXPECT_EQ(manager.filePath(0), path("basic.h5"));
    EXPECT_EQ(manager.header()->eventCount(), 5);
    // The manager takes its dimension names from the long names, not from "genes".
    EXPECT_EQ(manager.dimensionNames, kGeneNames);
    EXPECT_EQ(manager.loadedFilesText(), path("basic.h5") + ": 0\n");
    // The manager starts with a placeholder of its own and the file brings another, so simply
    // appending would give four.
    ASSERT_EQ(manager.metaDataCategories()->size(), 3u); // one placeholder only
    EXPECT_EQ((*manager.metaDataCategories())[1].name, "class");
    expectRows(*manager.files[0].container(), expectedRows(kBasicMatrix));
    EXPECT_TRUE(ui.empty());
}

TEST_F(WQM_HDF5LoaderTest, FailedOrRefusedLoadLeavesTheDataManagerAsItWas)
{
    WQM_DataManager manager;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(manager.loadHdf5File(path("no_genes.h5"), 0, {}, false), 1);
    EXPECT_EQ(manager.loadHdf5File(path("does_not_exist.h5"), 0, {}, false), 1);
    std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(output, HasSubstr("Data not Loaded\n"));
    EXPECT_TRUE(manager.files.empty());
    EXPECT_EQ(manager.header(), nullptr);
    // The one category left is the placeholder that the manager has from the start.
    EXPECT_EQ(manager.metaDataCategories()->size(), 1u);
    EXPECT_TRUE(manager.loadedFilesText().isEmpty());

    // A second file with other genes is refused; its meta-data do not stay behind.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(manager.loadHdf5File(path("basic.h5"), 0, {}, false), 0);
    // Accepted as a second file because its genes equal those of the first, though its strings are
    // stored differently.
    EXPECT_EQ(manager.loadHdf5File(path("basic_vlen.h5"), 0, {}, false), 0);
    const size_t categories = manager.metaDataCategories()->size();
    // odd.h5 has 17 genes against 4. Code 4 separates a file that does not match from one that
    // could not be read, which gives 1.
    EXPECT_EQ(manager.loadHdf5File(path("odd.h5"), 0, {}, false), 4);
    output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(manager.files.size(), 2u);
    EXPECT_EQ(manager.metaDataCategories()->size(), categories);
    // The shared header carries this name once two files are loaded, and the refused third must
    // not change it.
    EXPECT_EQ(manager.header()->fileName(), "multiple files");
    EXPECT_EQ(manager.dimensionNames, kGeneNames);
}

TEST_F(WQM_HDF5LoaderTest, SizesTheFileCannotHoldFailTheLoadNamingTheDataSet)
{
    for (uint32_t mode : {0u, 4u, 11u}) {
        SCOPED_TRACE(mode);
        LoadResult barcodes = load(path("barcodes_beyond_file.h5"), mode);
        EXPECT_EQ(barcodes.code, 1);
        EXPECT_EQ(barcodes.container, nullptr);
        // The expected text stops before the file's own size, which depends on how h5py lays out
        // the file.
        EXPECT_THAT(barcodes.output, HasSubstr("Error Reading File: problem reading barcodes: "
                                               "4000000000 elements of 12 bytes, more than the "
                                               "file's "));
        LoadResult indices = load(path("indices_beyond_file.h5"), mode);
        EXPECT_EQ(indices.code, 1);
        EXPECT_THAT(indices.output, HasSubstr("Error Reading File: problem reading indices: "
                                              "30000000000 elements of 2 bytes"));
    }
}

} // namespace
