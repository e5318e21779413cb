// The generator's files are read back here with HDF5's own class interface, independently of the
// generator's writing code, and checked against the layout the viewer's reader expects.
#include "SingleCellGenerator.h"
#include "SingleCellModel.h"
#include "SingleCellOptions.h"

#include "ProgramRun.h"

#include <H5Cpp.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using scgen::MatrixForm;
using scgen::SingleCellOptions;
using scgen::StringKind;
using scgen::ValueStorage;

// Dense table that the stored forms are expanded into, with one row per cell and one column per
// gene. at() does no range check: with 150 columns, row 2 and column 3 is element 303.
struct Matrix
{
    std::size_t rows = 0, cols = 0;
    std::vector<float> values; // row-major
    float at(std::size_t r, std::size_t c) const { return values[r * cols + c]; }
    bool operator==(const Matrix& o) const
    {
        // Floats are compared exactly, without a tolerance. The tests can afford this because the
        // stored values are whole counts.
        return rows == o.rows && cols == o.cols && values == o.values;
    }
};

// Everything a reader takes from a file, in comparable form.
struct FileContent
{
    // barcodes has one entry per cell, the three others one per gene.
    std::vector<std::string> barcodes, genes, geneNames, geneAnno;
    // Labels and colours are both keyed by the name of the meta-data variable. A variable has one
    // label per cell but three colour bytes per cell, so cell c owns bytes 3c to 3c + 2.
    std::map<std::string, std::vector<std::string>> labels;
    std::map<std::string, std::vector<std::uint8_t>> colours;
    Matrix matrix;
};

// Length of a one-dimensional data set. getSimpleExtentDims writes one value per dimension and
// there is room for just one here, so callers must pass one-dimensional sets. The check is an
// EXPECT because gtest's ASSERT macros need a function that returns void.
hsize_t extentOf(const H5::DataSet& set)
{
    const H5::DataSpace space = set.getSpace();
    EXPECT_EQ(space.getSimpleExtentNdims(), 1);
    hsize_t extent = 0;
    space.getSimpleExtentDims(&extent);
    return extent;
}

// Fixed-length cells are cut at their first NUL, as the viewer's reader does.
std::vector<std::string> readStrings(const H5::Group& group, const std::string& name)
{
    H5::DataSet set = group.openDataSet(name);
    const H5::StrType type = set.getStrType();
    const hsize_t count = extentOf(set);
    std::vector<std::string> out(count);
    // Variable-length strings arrive as pointers to memory that HDF5 allocates during the read.
    // They are copied into the result first, and the library's memory is given back afterwards.
    if (type.isVariableStr()) {
        std::vector<char*> pointers(count, nullptr);
        set.read(pointers.data(), type);
        // A null pointer becomes an empty string, since std::string cannot be built from null.
        for (hsize_t i = 0; i < count; ++i)
            out[i] = pointers[i] ? pointers[i] : "";
        // Must come after the copy above, because it frees the strings the pointers refer to.
        H5::DataSet::vlenReclaim(pointers.data(), type, set.getSpace());
        return out;
    }
    // Fixed-length cells lie back to back, so entry i starts at byte i * width.
    const std::size_t width = type.getSize();
    std::vector<char> buffer(count * width);
    set.read(buffer.data(), type);
    for (hsize_t i = 0; i < count; ++i) {
        const char* cell = buffer.data() + i * width;
        // A string that fills its cell has no terminating NUL. strnlen stops at the cell's end,
        // where strlen would run on into the next entry.
        out[i].assign(cell, strnlen(cell, width));
    }
    return out;
}

// Reads a one-dimensional numeric set in full. memoryType must describe T, since HDF5 writes
// elements of that type straight into the vector. The type in the file may differ: HDF5 converts
// while reading, so 16-bit indices can be read as 32-bit ones.
template <typename T>
std::vector<T> readNumbers(const H5::Group& group, const std::string& name,
                           const H5::PredType& memoryType)
{
    H5::DataSet set = group.openDataSet(name);
    std::vector<T> out(extentOf(set));
    if (!out.empty())
        set.read(out.data(), memoryType);
    return out;
}

// A bfloat16 is the upper half of a 32-bit float, so shifting it up by 16 bits and clearing the
// lower half restores the value without rounding. For example 0x4040 becomes 0x40400000, which is
// 3.0. memcpy reinterprets the bits without breaking the aliasing rules.
float widenBfloat16(std::uint16_t bits)
{
    const std::uint32_t wide = std::uint32_t(bits) << 16;
    float value = 0.0f;
    std::memcpy(&value, &wide, sizeof value);
    return value;
}

// Opens the first object under the root whatever its name, so tests need not know the group name.
// It relies on the root holding the data group and nothing before it; the layout test checks that
// there is exactly one object.
H5::Group dataGroup(const H5::H5File& file)
{
    return file.openGroup(file.getObjnameByIdx(0));
}

// Loads a file into one comparable form, whichever matrix form, value type or string kind it was
// written with. The four string sets and the meta group are opened unconditionally, so a file
// written without one of them makes HDF5 throw here.
FileContent readFile(const std::string& path)
{
    FileContent content;
    H5::H5File file(path, H5F_ACC_RDONLY);
    H5::Group group = dataGroup(file);
    content.barcodes = readStrings(group, "barcodes");
    content.genes = readStrings(group, "genes");
    content.geneNames = readStrings(group, "gene_names");
    content.geneAnno = readStrings(group, "gene_anno");
    Matrix& m = content.matrix;
    m.rows = content.barcodes.size();
    m.cols = content.genes.size();
    // Starts from zero because the sparse form stores no entry for an absent count.
    m.values.assign(m.rows * m.cols, 0.0f);

    // The presence of indptr tells compressed rows from the dense form, which has a column group
    // instead.
    if (group.nameExists("indptr")) {
        // Stored as 64-bit offsets but read as 32-bit ones, which is enough as long as a file
        // holds fewer than 2^32 values.
        const auto indptr =
            readNumbers<std::uint32_t>(group, "indptr", H5::PredType::NATIVE_UINT32);
        const auto indices =
            readNumbers<std::uint32_t>(group, "indices", H5::PredType::NATIVE_UINT32);
        std::vector<float> values;
        // When both value sets exist, data16 is the one used. A test that cares about data in such
        // a file has to read it separately.
        if (group.nameExists("data16")) {
            for (std::uint16_t bits :
                 readNumbers<std::uint16_t>(group, "data16", H5::PredType::NATIVE_UINT16))
                values.push_back(widenBfloat16(bits));
        } else {
            values = readNumbers<float>(group, "data", H5::PredType::NATIVE_FLOAT);
        }
        // These checks do not stop the function, which is why the loop below uses at() for indices
        // and values: a length mismatch then throws instead of reading past the end.
        EXPECT_EQ(indptr.size(), m.rows + 1);
        EXPECT_EQ(indices.size(), values.size());
        // Row r owns the entries from indptr[r] up to but not including indptr[r + 1]. With
        // offsets 0, 2, 3 the first row takes entries 0 and 1 and the second takes entry 2; two
        // equal offsets mean an empty row.
        for (std::size_t r = 0; r < m.rows; ++r)
            for (std::uint32_t k = indptr[r]; k < indptr[r + 1]; ++k)
                m.values[r * m.cols + indices.at(k)] = values.at(k);
    } else {
        // In the dense form each gene is a data set of its own, named by its decimal index, with
        // one 32-bit integer per cell.
        H5::Group columns = group.openGroup("column");
        EXPECT_EQ(columns.getNumObjs(), m.cols);
        for (std::size_t j = 0; j < m.cols; ++j) {
            const auto column =
                readNumbers<std::int32_t>(columns, std::to_string(j), H5::PredType::STD_I32LE);
            EXPECT_EQ(column.size(), m.rows);
            // The smaller of the two lengths bounds the loop, because a failed size check above
            // does not end the function.
            for (std::size_t r = 0; r < std::min(column.size(), m.rows); ++r)
                m.values[r * m.cols + j] = static_cast<float>(column[r]);
        }
    }

    // Each child of meta is a group for one variable, holding labels in "l" and colour bytes in
    // "c". Variables are discovered by listing the group, so an unexpected one also ends up in the
    // result.
    H5::Group meta = group.openGroup("meta");
    for (hsize_t k = 0; k < meta.getNumObjs(); ++k) {
        const std::string name = meta.getObjnameByIdx(k);
        H5::Group variable = meta.openGroup(name);
        content.labels[name] = readStrings(variable, "l");
        content.colours[name] =
            readNumbers<std::uint8_t>(variable, "c", H5::PredType::NATIVE_UINT8);
    }
    return content;
}

// Every data set's stored bytes and type, keyed by path.
void collectDataSets(const H5::Group& group, const std::string& prefix,
                     std::map<std::string, std::vector<char>>& out)
{
    for (hsize_t i = 0; i < group.getNumObjs(); ++i) {
        const std::string name = group.getObjnameByIdx(i);
        const std::string path = prefix + "/" + name;
        // Groups are descended into with the extended path; what remains is opened as a data set.
        if (group.getObjTypeByIdx(i) == H5G_GROUP) {
            collectDataSets(group.openGroup(name), path, out);
            continue;
        }
        H5::DataSet set = group.openDataSet(name);
        const H5::DataType type = set.getDataType();
        // Reading with the stored type avoids conversion, so the bytes keep the file's own byte
        // order. For variable-length strings they would be memory addresses that change between
        // runs, so comparing them makes sense for fixed-length strings.
        std::vector<char> bytes(extentOf(set) * type.getSize());
        if (!bytes.empty())
            set.read(bytes.data(), type);
        // Class and size are part of the key, so a changed type shows up as a different key even
        // if the bytes happen to match. The space after the path also lets a search tell a full
        // path from a longer one that starts the same way.
        const std::string key = path + " class " + std::to_string(type.getClass()) + " size " +
                                std::to_string(type.getSize());
        out[key] = std::move(bytes);
    }
}

// Collects the data sets of the whole file. The empty prefix makes paths start with a single
// slash, as in "/synthetic/indptr".
std::map<std::string, std::vector<char>> rawDataSets(const std::string& path)
{
    H5::H5File file(path, H5F_ACC_RDONLY);
    std::map<std::string, std::vector<char>> out;
    collectDataSets(file.openGroup("/"), "", out);
    return out;
}

// Gives each test a temporary folder of its own, which is removed with its contents when the
// fixture is destroyed.
class SingleCellGeneratorTest : public ::testing::Test
{
protected:
    // Small common settings with a fixed seed; whatever is not set here keeps its default. Tests
    // change single fields on the returned copy.
    SingleCellOptions options(const std::string& fileName) const
    {
        SingleCellOptions o;
        o.outputPath = m_dir.filePath(QString::fromStdString(fileName)).toStdString();
        o.cells = 400;
        o.genes = 150;
        o.seed = 7;
        return o;
    }

    QTemporaryDir m_dir;
};

// Checks the file at the level of stored types and widths, which readFile hides by converting. It
// goes from the root group through strings, barcodes and compressed rows to the meta-data.
TEST_F(SingleCellGeneratorTest, LayoutIsTheOneTheReaderExpects)
{
    SingleCellOptions o = options("layout.h5");
    o.groupName = "pbmc";
    const scgen::GenerationSummary summary = scgen::writeSingleCellFile(o);

    H5::H5File file(o.outputPath, H5F_ACC_RDONLY);
    H5::Group root = file.openGroup("/");
    // dataGroup takes the first object, so a second one under the root could make readers open the
    // wrong group.
    ASSERT_EQ(root.getNumObjs(), 1u);
    EXPECT_EQ(root.getObjnameByIdx(0), "pbmc");
    ASSERT_EQ(root.getObjTypeByIdx(0), H5G_GROUP);
    H5::Group group = dataGroup(file);

    // Fixed-length strings as wide as the longest entry, shorter entries NUL-padded.
    for (const char* name : {"barcodes", "genes", "gene_names", "gene_anno"}) {
        SCOPED_TRACE(name);
        H5::DataSet set = group.openDataSet(name);
        ASSERT_EQ(set.getTypeClass(), H5T_STRING);
        const H5::StrType type = set.getStrType();
        EXPECT_FALSE(type.isVariableStr());
        const std::vector<std::string> strings = readStrings(group, name);
        EXPECT_EQ(strings.size(), std::string(name) == "barcodes" ? o.cells : o.genes);
        std::size_t longest = 0;
        for (const std::string& s : strings) {
            EXPECT_FALSE(s.empty());
            longest = std::max(longest, s.size());
        }
        // The width is exact: a wider cell would waste space, a narrower one would cut the longest
        // entry.
        EXPECT_EQ(type.getSize(), longest);
        // readStrings cuts at the first NUL and would hide stray bytes behind it, so the cells are
        // read again raw and the padding is checked byte by byte. In a cell 8 wide, a 5-letter
        // entry leaves bytes 5 to 7 to check.
        std::vector<char> raw(strings.size() * longest);
        set.read(raw.data(), type);
        for (std::size_t i = 0; i < strings.size(); ++i)
            for (std::size_t b = strings[i].size(); b < longest; ++b)
                ASSERT_EQ(raw[i * longest + b], '\0');
    }

    const std::vector<std::string> barcodes = readStrings(group, "barcodes");
    // A set drops duplicates, so equal sizes mean that each barcode occurs once.
    EXPECT_EQ(std::set<std::string>(barcodes.begin(), barcodes.end()).size(), barcodes.size());
    // Sixteen bases, a dash and a number without leading zeros. The number is compared with the
    // cell's donor further down.
    const std::regex barcodePattern("[ACGT]{16}-[1-9][0-9]*");
    for (const std::string& b : barcodes)
        ASSERT_TRUE(std::regex_match(b, barcodePattern)) << b;
    const std::vector<std::string> symbols = readStrings(group, "gene_names");
    EXPECT_EQ(std::set<std::string>(symbols.begin(), symbols.end()).size(), symbols.size());

    // Compressed rows: unsigned 64-bit offsets, 16-bit indices below 65535 genes, bfloat16
    // values.
    auto expectUnsigned = [&](const char* name, std::size_t bytes) {
        H5::DataSet set = group.openDataSet(name);
        ASSERT_EQ(set.getTypeClass(), H5T_INTEGER) << name;
        EXPECT_EQ(set.getIntType().getSign(), H5T_SGN_NONE) << name;
        EXPECT_EQ(set.getIntType().getSize(), bytes) << name;
    };
    // Here the width matters: readNumbers would convert a wrongly sized set without complaint.
    expectUnsigned("indptr", 8);
    expectUnsigned("indices", 2);
    expectUnsigned("data16", 2);
    // By default just one value set is written, and a sparse file has no dense columns.
    EXPECT_FALSE(group.nameExists("data"));
    EXPECT_FALSE(group.nameExists("column"));

    const auto indptr = readNumbers<std::uint64_t>(group, "indptr", H5::PredType::NATIVE_UINT64);
    const auto indices = readNumbers<std::uint32_t>(group, "indices", H5::PredType::NATIVE_UINT32);
    const auto data16 = readNumbers<std::uint16_t>(group, "data16", H5::PredType::NATIVE_UINT16);
    // One offset more than there are cells, so the last row also has an end: 401 offsets for 400
    // cells. The first is zero and the last equals the number of stored values.
    ASSERT_EQ(indptr.size(), o.cells + 1u);
    EXPECT_EQ(indptr.front(), 0u);
    EXPECT_EQ(indptr.back(), summary.storedValues);
    ASSERT_EQ(indices.size(), indptr.back());
    ASSERT_EQ(data16.size(), indptr.back());
    for (std::size_t r = 0; r < o.cells; ++r) {
        // Offsets may repeat, for a cell without counts, but may not go down.
        ASSERT_LE(indptr[r], indptr[r + 1]);
        for (std::uint64_t k = indptr[r]; k < indptr[r + 1]; ++k) {
            ASSERT_LT(indices[k], o.genes);
            // Indices rise strictly within a row, which also rules out storing a gene twice. The
            // first entry of a row has no predecessor in it and is skipped.
            if (k > indptr[r]) {
                ASSERT_LT(indices[k - 1], indices[k]) << "row " << r;
            }
            const float v = widenBfloat16(data16[k]);
            // Zeros must not be stored, so the smallest value is 1. The next check requires whole
            // numbers by converting to int and back.
            ASSERT_GE(v, 1.0f);
            ASSERT_EQ(v, static_cast<float>(static_cast<int>(v)));
        }
    }

    // Meta-data: a label and three colour bytes per cell; one colour per label; the hierarchy
    // nests (every type in one subclass, every subclass in one class).
    const FileContent content = readFile(o.outputPath);
    std::set<std::string> variables;
    for (const auto& entry : content.labels)
        variables.insert(entry.first);
    // The map is keyed by variable name, so this catches missing variables as well as extra ones.
    EXPECT_EQ(variables, (std::set<std::string>{"class", "donor", "subclass", "type"}));
    {
        H5::DataSet c = group.openGroup("meta").openGroup("type").openDataSet("c");
        EXPECT_EQ(c.getIntType().getSize(), 1u);
        EXPECT_EQ(c.getIntType().getSign(), H5T_SGN_NONE);
    }
    for (const auto& [name, labels] : content.labels) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t>& colours = content.colours.at(name);
        ASSERT_EQ(labels.size(), o.cells);
        ASSERT_EQ(colours.size(), 3u * o.cells);
        // emplace keeps the first colour seen for a label and returns that entry on later calls,
        // so a cell whose colour differs from the first one fails the comparison.
        std::map<std::string, std::vector<std::uint8_t>> colourOf;
        for (std::size_t c = 0; c < labels.size(); ++c) {
            const std::vector<std::uint8_t> rgb(colours.begin() + 3 * c,
                                                colours.begin() + 3 * c + 3);
            const auto inserted = colourOf.emplace(labels[c], rgb);
            ASSERT_EQ(inserted.first->second, rgb) << labels[c];
        }
    }
    // Checks that a child label always occurs with the same parent, again by letting emplace keep
    // the first parent seen. The number of children is bounded on both sides, because a label that
    // no cell carries is not counted.
    auto expectNested = [&](const std::string& child, const std::string& parent,
                            std::size_t expectedChildren) {
        std::map<std::string, std::string> parentOf;
        for (std::size_t c = 0; c < o.cells; ++c) {
            const auto inserted =
                parentOf.emplace(content.labels.at(child)[c], content.labels.at(parent)[c]);
            ASSERT_EQ(inserted.first->second, content.labels.at(parent)[c]);
        }
        EXPECT_LE(parentOf.size(), expectedChildren);
        // Integer division sets the lower limit: for 27 types more than 13 must occur, for 9
        // subclasses more than 4.
        EXPECT_GT(parentOf.size(), expectedChildren / 2) << "too few " << child << " labels";
    };
    expectNested("type", "subclass", 27);
    expectNested("subclass", "class", 9);
    for (std::size_t c = 0; c < o.cells; ++c) {
        const std::string& donor = content.labels.at("donor")[c];
        // The text after the dash is the donor number, so a barcode ending in "-2" must belong to
        // "Donor 2".
        const std::string suffix = barcodes[c].substr(barcodes[c].find('-') + 1);
        ASSERT_EQ(donor, "Donor " + suffix);
        // Types are named after their subclass.
        ASSERT_EQ(content.labels.at("type")[c].rfind(content.labels.at("subclass")[c] + " ", 0),
                  0u);
    }
}

// Writes the same model in six combinations of matrix form, value type, string kind, compression
// and thread count. Each file must match a matrix built directly from the model, and its strings,
// labels and colours must match those of the first file.
TEST_F(SingleCellGeneratorTest, EveryFormHoldsTheSameData)
{
    struct Variant
    {
        const char* name;
        MatrixForm form;
        ValueStorage values;
        StringKind strings;
        int deflate;
        int threads;
    };
    const Variant variants[] = {
        {"sparse-data16", MatrixForm::Sparse, ValueStorage::BFloat16, StringKind::FixedLength, 0,
         0},
        {"sparse-data", MatrixForm::Sparse, ValueStorage::Float, StringKind::FixedLength, 0, 1},
        {"sparse-both-vlen", MatrixForm::Sparse, ValueStorage::Both, StringKind::VariableLength, 0,
         3},
        {"sparse-deflate", MatrixForm::Sparse, ValueStorage::BFloat16, StringKind::FixedLength, 6,
         0},
        {"dense", MatrixForm::Dense, ValueStorage::BFloat16, StringKind::FixedLength, 0, 2},
        {"dense-vlen-deflate", MatrixForm::Dense, ValueStorage::Float, StringKind::VariableLength,
         4, 0},
    };

    // These options are used for the model alone; no file is written from them. Size and seed must
    // equal those of the variants, which come from the same helper.
    SingleCellOptions reference = options("reference.h5");
    const scgen::SingleCellModel model(reference);
    Matrix truth{reference.cells, reference.genes, {}};
    truth.values.assign(truth.rows * truth.cols, 0.0f);
    std::vector<std::uint32_t> genes;
    std::vector<float> values;
    for (std::uint32_t c = 0; c < reference.cells; ++c) {
        // The two vectors are reused for each cell, and all their entries are taken as row c.
        // generateRow must therefore leave just that cell's entries in them, with matching
        // lengths.
        model.generateRow(c, genes, values);
        for (std::size_t k = 0; k < genes.size(); ++k)
            truth.values[c * truth.cols + genes[k]] = values[k];
    }

    std::vector<FileContent> contents;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        SingleCellOptions o = options(std::string(v.name) + ".h5");
        o.form = v.form;
        o.values = v.values;
        o.strings = v.strings;
        o.deflateLevel = v.deflate;
        o.threads = v.threads;
        scgen::writeSingleCellFile(o);
        contents.push_back(readFile(o.outputPath));
        // Refers into the vector, so it is valid just until the next push_back; it is not used
        // beyond this pass.
        const FileContent& c = contents.back();
        EXPECT_TRUE(c.matrix == truth);
        // For the first variant these comparisons are with itself and pass trivially. The matrix
        // check above does test that variant too, as truth does not come from a file.
        EXPECT_EQ(c.barcodes, contents.front().barcodes);
        EXPECT_EQ(c.genes, contents.front().genes);
        EXPECT_EQ(c.geneNames, contents.front().geneNames);
        EXPECT_EQ(c.geneAnno, contents.front().geneAnno);
        EXPECT_EQ(c.labels, contents.front().labels);
        EXPECT_EQ(c.colours, contents.front().colours);

        // readFile prefers data16, so data is compared here separately. Exact equality needs
        // counts that bfloat16 can hold: with 8 significant bits, whole numbers up to 256 fit
        // without rounding.
        if (v.values == ValueStorage::Both) {
            H5::H5File file(o.outputPath, H5F_ACC_RDONLY);
            const H5::Group group = dataGroup(file);
            const auto floats = readNumbers<float>(group, "data", H5::PredType::NATIVE_FLOAT);
            const auto bits =
                readNumbers<std::uint16_t>(group, "data16", H5::PredType::NATIVE_UINT16);
            ASSERT_EQ(floats.size(), bits.size());
            for (std::size_t k = 0; k < floats.size(); ++k)
                ASSERT_EQ(floats[k], widenBfloat16(bits[k]));
        }
    }
}

// Tests both sides of the switch from 2-byte to 4-byte indices: 65534 genes still use 2 bytes,
// 65535 genes use 4.
TEST_F(SingleCellGeneratorTest, IndexWidthFollowsTheGeneCount)
{
    for (std::uint32_t genes : {65534u, 65535u}) {
        SCOPED_TRACE(genes);
        // Both passes write the same path. The HDF5 handles below are local to the loop body, so
        // they are closed before the next pass writes the file again.
        SingleCellOptions o = options("wide.h5");
        // Few cells and a low density keep the file small although the gene count is large.
        o.cells = 3;
        o.genes = genes;
        o.density = 0.01;
        o.markersPerCluster = 2;
        // Without meta-data readFile would throw on the absent group, so this test reads the sets
        // it needs itself.
        o.writeMetaData = false;
        const scgen::SingleCellModel model(o);
        // Passing the model instead of the options lets the rows generated below be compared with
        // the file written from the very same object.
        scgen::writeSingleCellFile(model);

        H5::H5File file(o.outputPath, H5F_ACC_RDONLY);
        const H5::Group group = dataGroup(file);
        EXPECT_FALSE(group.nameExists("meta"));
        EXPECT_EQ(group.openDataSet("indices").getIntType().getSize(), genes < 65535 ? 2u : 4u);
        const auto indptr =
            readNumbers<std::uint64_t>(group, "indptr", H5::PredType::NATIVE_UINT64);
        // Read as 32-bit values for both widths, so one comparison with the model's gene indices
        // serves both passes.
        const auto indices =
            readNumbers<std::uint32_t>(group, "indices", H5::PredType::NATIVE_UINT32);
        std::vector<std::uint32_t> rowGenes;
        std::vector<float> rowValues;
        for (std::uint32_t c = 0; c < o.cells; ++c) {
            model.generateRow(c, rowGenes, rowValues);
            ASSERT_FALSE(rowGenes.empty());
            const std::vector<std::uint32_t> stored(indices.begin() + indptr[c],
                                                    indices.begin() + indptr[c + 1]);
            EXPECT_EQ(stored, rowGenes);
        }
    }
}

// Writes three files: two with the same seed but different thread settings, and one with the next
// seed. The first two must agree byte for byte, while the third must differ in a choice of data
// sets.
TEST_F(SingleCellGeneratorTest, SameSeedGivesIdenticalFilesAndAnotherSeedDoesNot)
{
    SingleCellOptions first = options("first.h5");
    SingleCellOptions again = options("again.h5");
    again.threads = 1; // the data must not depend on how rows are spread over threads
    SingleCellOptions other = options("other.h5");
    other.seed = first.seed + 1;
    for (const SingleCellOptions& o : {first, again, other})
        scgen::writeSingleCellFile(o);

    // Identical files, not only identical data sets (no modification times are recorded).
    auto fileBytes = [](const std::string& path) {
        // EXPECT is used because the lambda returns a value. If opening fails the test is already
        // marked as failed.
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    EXPECT_EQ(fileBytes(first.outputPath), fileBytes(again.outputPath));

    const auto a = rawDataSets(first.outputPath);
    const auto b = rawDataSets(again.outputPath);
    const auto c = rawDataSets(other.outputPath);
    EXPECT_EQ(a, b);
    // Another seed changes the contents, not the set of things written.
    ASSERT_EQ(a.size(), c.size());
    for (const char* name : {"/synthetic/barcodes", "/synthetic/indptr", "/synthetic/data16",
                             "/synthetic/gene_names", "/synthetic/meta/type/l"}) {
        // Searches by path and a following space instead of the full key, because the key also
        // holds the type's size. String widths follow the longest entry and may differ between
        // seeds, so an exact lookup in the other map could miss.
        const auto inA = std::find_if(a.begin(), a.end(), [&](const auto& e) {
            return e.first.rfind(std::string(name) + " ", 0) == 0;
        });
        const auto inC = std::find_if(c.begin(), c.end(), [&](const auto& e) {
            return e.first.rfind(std::string(name) + " ", 0) == 0;
        });
        // Checked before use: the iterators are dereferenced below, and end() must not be.
        ASSERT_NE(inA, a.end()) << name;
        ASSERT_NE(inC, c.end()) << name;
        EXPECT_NE(inA->second, inC->second) << name;
    }
}

// Fixed output for a fixed seed on every platform: fixtures and benchmarks elsewhere depend on
// it. A deliberate change of the model changes this digest; update it then.
TEST_F(SingleCellGeneratorTest, OutputForAFixedSeedIsStable)
{
    SingleCellOptions o = options("golden.h5");
    o.cells = 200;
    o.genes = 80;
    o.seed = 20240601;
    scgen::writeSingleCellFile(o);
    std::uint64_t digest = 0xCBF29CE484222325ULL; // FNV-1a
    // The map is ordered by key, so the digest does not depend on the order in which the sets are
    // listed in the file. It covers paths, type classes and sizes as well as bytes.
    for (const auto& [key, bytes] : rawDataSets(o.outputPath)) {
        // The cast matters where char is signed: a byte such as 0xFF would otherwise be widened to
        // 64 one bits and change the upper part of the digest, giving different results across
        // platforms.
        for (char ch : key + '\n')
            digest = (digest ^ static_cast<unsigned char>(ch)) * 0x100000001B3ULL;
        for (char ch : bytes)
            digest = (digest ^ static_cast<unsigned char>(ch)) * 0x100000001B3ULL;
    }
    // std::hex affects just the message, which prints the new digest in the base used here.
    EXPECT_EQ(digest, 0xD2AD0E869DC5373DULL) << std::hex << digest;
}

// Checks the statistics of the counts rather than the layout: overall density, share of ones,
// spread between cells and marker genes per class. The limits are wide, since the data are random
// draws, and both densities have to meet them.
TEST_F(SingleCellGeneratorTest, CountsAreSparseSmallAndClusterSpecific)
{
    for (double density : {0.1, 0.02}) {
        SCOPED_TRACE(density);
        SingleCellOptions o = options("realistic.h5");
        o.cells = 1500;
        o.genes = 600;
        o.density = density;
        const scgen::GenerationSummary summary = scgen::writeSingleCellFile(o);
        const FileContent content = readFile(o.outputPath);
        const Matrix& m = content.matrix;

        std::size_t nonZero = 0, ones = 0;
        std::size_t fewest = m.cols, most = 0;
        for (std::size_t r = 0; r < m.rows; ++r) {
            std::size_t inRow = 0;
            for (std::size_t c = 0; c < m.cols; ++c) {
                const float v = m.at(r, c);
                // The comparisons yield 0 or 1, so adding them counts matches without a branch.
                inRow += v != 0.0f;
                ones += v == 1.0f;
            }
            nonZero += inRow;
            fewest = std::min(fewest, inRow);
            most = std::max(most, inRow);
        }
        // The summary counts stored entries and nonZero counts entries that differ from zero, so
        // equality also means that no zero was stored.
        EXPECT_EQ(nonZero, summary.storedValues);
        const double measured = double(nonZero) / double(m.rows * m.cols);
        // For a density of 0.1 the measured share must lie between 0.06 and 0.16, for 0.02 between
        // 0.012 and 0.032.
        EXPECT_GT(measured, 0.6 * density);
        EXPECT_LT(measured, 1.6 * density);
        // Mostly ones among the non-zero counts, and library sizes that vary between cells.
        EXPECT_GT(double(ones) / nonZero, 0.4);
        EXPECT_LT(double(ones) / nonZero, 0.95);
        // fewest is raised to at least 1. With an empty cell the limit would otherwise be 0, and
        // the check would pass without showing any spread.
        EXPECT_GT(double(most), 1.5 * double(std::max<std::size_t>(fewest, 1)));

        // Every class has a gene far more expressed inside it than outside.
        const std::vector<std::string>& classes = content.labels.at("class");
        // The set yields each class that occurs once, so nIn below is at least 1. The mean outside
        // the class also needs a cell there, so at least two classes must occur.
        for (const std::string& label : std::set<std::string>(classes.begin(), classes.end())) {
            double best = 0.0;
            for (std::size_t c = 0; c < m.cols; ++c) {
                double in = 0, out = 0;
                std::size_t nIn = 0;
                for (std::size_t r = 0; r < m.rows; ++r) {
                    const bool member = classes[r] == label;
                    (member ? in : out) += m.at(r, c);
                    nIn += member;
                }
                // Ratio of the mean count inside the class to the mean outside. The 0.01 keeps it
                // finite for a gene that is absent outside and damps ratios of tiny means: 0.5
                // against 0.1 gives 0.51 / 0.11, about 4.6, while 0.01 against 0 gives just 2.
                const double ratio = (in / nIn + 0.01) / (out / (m.rows - nIn) + 0.01);
                best = std::max(best, ratio);
            }
            EXPECT_GT(best, 3.0) << label;
        }
    }
}

// Follows errors through three layers: the argument parser reports them as text, the writer
// throws, and the command-line tool turns them into an exit code.
TEST_F(SingleCellGeneratorTest, ArgumentsAndFailures)
{
    // Most values are chosen to be recognisable in the checks below. The seed is 2^64 - 1, the
    // largest 64-bit value, which a parser going through a signed or floating-point type would not
    // keep.
    const scgen::ParsedArguments parsed = scgen::parseArguments({"--cells",
                                                                 "12",
                                                                 "--genes",
                                                                 "34",
                                                                 "--seed",
                                                                 "18446744073709551615",
                                                                 "--dense",
                                                                 "--values",
                                                                 "both",
                                                                 "--strings",
                                                                 "variable",
                                                                 "--density",
                                                                 "0.25",
                                                                 "--classes",
                                                                 "2",
                                                                 "--subclasses",
                                                                 "4",
                                                                 "--types",
                                                                 "5",
                                                                 "--markers",
                                                                 "0",
                                                                 "--donors",
                                                                 "7",
                                                                 "--group",
                                                                 "g",
                                                                 "--deflate",
                                                                 "3",
                                                                 "--threads",
                                                                 "2",
                                                                 "--no-gene-names",
                                                                 "--no-gene-anno",
                                                                 "--no-meta",
                                                                 "out.h5"});
    ASSERT_EQ(parsed.error, "");
    const SingleCellOptions& o = parsed.options;
    EXPECT_EQ(o.outputPath, "out.h5");
    EXPECT_EQ(o.cells, 12u);
    EXPECT_EQ(o.genes, 34u);
    EXPECT_EQ(o.seed, 18446744073709551615ULL);
    EXPECT_EQ(o.form, MatrixForm::Dense);
    EXPECT_EQ(o.values, ValueStorage::Both);
    EXPECT_EQ(o.strings, StringKind::VariableLength);
    EXPECT_DOUBLE_EQ(o.density, 0.25);
    // One product checks three options at once: 2 classes, 4 subclasses per class and 5 types per
    // subclass give 40.
    EXPECT_EQ(o.classes * o.subclassesPerClass * o.typesPerSubclass, 40u);
    EXPECT_EQ(o.markersPerCluster, 0u);
    EXPECT_EQ(o.donors, 7u);
    EXPECT_EQ(o.groupName, "g");
    EXPECT_EQ(o.deflateLevel, 3);
    EXPECT_EQ(o.threads, 2);
    // Fails if one of the three is still true, so each of the --no options must have taken effect.
    EXPECT_FALSE(o.writeGeneNames || o.writeGeneAnnotations || o.writeMetaData);
    // Help is accepted without an output path, although an empty argument list is rejected below.
    EXPECT_TRUE(scgen::parseArguments({"--help"}).helpRequested);

    // One fault per entry: no output, two outputs, a negative and a zero count, trailing letters,
    // both excluded ends of the density range, an unknown value type, a slash in the group name, a
    // compression level above 9, an unknown option, and an option without its value. The slash
    // matters because HDF5 uses it to separate path components.
    const std::vector<std::vector<std::string>> rejected = {
        {},
        {"a.h5", "b.h5"},
        {"--cells", "-3", "a.h5"},
        {"--cells", "0", "a.h5"},
        {"--genes", "12x", "a.h5"},
        {"--density", "1", "a.h5"},
        {"--density", "0", "a.h5"},
        {"--values", "float", "a.h5"},
        {"--group", "a/b", "a.h5"},
        {"--deflate", "10", "a.h5"},
        {"--frobnicate", "a.h5"},
        {"a.h5", "--seed"},
    };
    for (const auto& arguments : rejected)
        EXPECT_NE(scgen::parseArguments(arguments).error, "")
            << ::testing::PrintToString(arguments);

    // Set directly on the options, so the parser is not involved: the writer has to check its
    // input itself.
    SingleCellOptions bad = options("bad.h5");
    bad.donors = 0;
    EXPECT_THROW(scgen::writeSingleCellFile(bad), std::invalid_argument);
    // The parent folder does not exist, and the writer is expected to fail instead of creating it.
    SingleCellOptions unwritable = options("missing-folder/x.h5");
    // Stops HDF5 from printing its error stack for the failure provoked next. The setting is not
    // restored, so it stays in force for later HDF5 calls.
    H5::Exception::dontPrint();
    EXPECT_THROW(scgen::writeSingleCellFile(unwritable), std::runtime_error);

    // The command-line tool: a small file on success, exit code 2 and no file on bad arguments.
    const QString out = m_dir.filePath("cli.h5");
    const ProgramRun written =
        runProgram(VELTRANO_GEN_SCDATA, {"--cells", "50", "--genes", "40", out}, 60000);
    ASSERT_TRUE(written.endedWith(0)) << written;
    // Reading the file back shows that it is complete, which the exit code alone would not.
    EXPECT_EQ(readFile(out.toStdString()).matrix.rows, 50u);
    const ProgramRun refused =
        runProgram(VELTRANO_GEN_SCDATA, {"--cells", "none", m_dir.filePath("no.h5")}, 60000);
    EXPECT_TRUE(refused.endedWith(2)) << refused;
    // Arguments must be rejected before the output is created, or a leftover file would remain.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("no.h5")));
}

// h5py, an independent reader, sees the same layout and values.
TEST_F(SingleCellGeneratorTest, H5pyReadsTheSameData)
{
    // The system interpreter is preferred, as another python3 on the path may lack the modules;
    // the name alone is the fallback.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess probe;
    probe.start(python, {"-c", "import h5py, numpy"});
    // waitForFinished returns false both when the program cannot start and when it runs longer
    // than 60 seconds. Either way the test fails rather than being skipped, so a missing module
    // cannot go unnoticed.
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        FAIL() << "python3 with h5py and numpy is not available (scripts/install-deps.sh installs them)";

    for (StringKind strings : {StringKind::FixedLength, StringKind::VariableLength}) {
        SCOPED_TRACE(static_cast<int>(strings));
        SingleCellOptions o = options("h5py.h5");
        o.cells = 120;
        o.genes = 60;
        o.strings = strings;
        // Two passes cover both string kinds and both matrix forms: fixed-length strings go with
        // the sparse form, variable-length ones with the dense form.
        o.form = strings == StringKind::FixedLength ? MatrixForm::Sparse : MatrixForm::Dense;
        scgen::writeSingleCellFile(o);
        // The expected values come from the HDF5 reader above, so this test compares two readers
        // of the same file.
        const FileContent content = readFile(o.outputPath);

        QProcess reader;
        reader.start(python, {QString(VELTRANO_TOOLS_TEST_DIR "/read_scdata.py"),
                              QString::fromStdString(o.outputPath)});
        ASSERT_TRUE(reader.waitForFinished(60000));
        ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        // Output that is not valid JSON gives an empty object, and the comparisons below then
        // fail.
        const QJsonObject summary =
            QJsonDocument::fromJson(reader.readAllStandardOutput()).object();

        EXPECT_EQ(summary["root"].toArray(), QJsonArray{"synthetic"});
        const QJsonArray barcodes = summary["barcodes"].toArray();
        ASSERT_EQ(std::size_t(barcodes.size()), content.barcodes.size());
        for (int i = 0; i < barcodes.size(); ++i)
            ASSERT_EQ(barcodes[i].toString().toStdString(), content.barcodes[i]);
        const QJsonArray names = summary["gene_names"].toArray();
        ASSERT_EQ(std::size_t(names.size()), content.geneNames.size());
        EXPECT_EQ(names.last().toString().toStdString(), content.geneNames.back());

        std::size_t nonZero = 0;
        // Sums of whole counts this small are exact in double, so they can be compared with h5py's
        // sums without a tolerance. Per-gene sums also reveal values that landed in the wrong
        // column, which the total number of non-zeros would miss.
        std::vector<double> sums(content.matrix.cols, 0.0);
        for (std::size_t r = 0; r < content.matrix.rows; ++r)
            for (std::size_t c = 0; c < content.matrix.cols; ++c) {
                nonZero += content.matrix.at(r, c) != 0.0f;
                sums[c] += content.matrix.at(r, c);
            }
        EXPECT_EQ(summary["nonzero"].toInt(), int(nonZero));
        const QJsonArray columnSums = summary["column_sums"].toArray();
        ASSERT_EQ(std::size_t(columnSums.size()), sums.size());
        for (std::size_t c = 0; c < sums.size(); ++c)
            ASSERT_EQ(columnSums[int(c)].toDouble(), sums[c]) << "gene " << c;

        const QJsonObject meta = summary["meta"].toObject();
        // QJsonObject returns its keys sorted, so the expected list has to be in alphabetical
        // order.
        EXPECT_EQ(meta.keys(), (QStringList{"class", "donor", "subclass", "type"}));
        const auto& types = content.labels.at("type");
        // The script's list for a variable must be as long as the number of distinct labels, not
        // the number of cells.
        EXPECT_EQ(std::size_t(meta["type"].toArray().size()),
                  std::set<std::string>(types.begin(), types.end()).size());
    }
}

} // namespace
