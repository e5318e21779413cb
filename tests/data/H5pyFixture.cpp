/*
 * Describes HDF5 files as JSON and has a Python script write them with h5py. The free functions
 * each build one node, marked by its "kind", and group() nests nodes into a tree. SingleCellFile
 * turns a matrix with its names into such a tree, Writer::add queues trees under their file paths,
 * and Writer::write hands the whole queue to the script in one run. Nothing reaches the disk
 * before write().
 */
#include "H5pyFixture.h"

#include "TestSupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace h5fixture {

namespace {

QJsonArray toArray(const QStringList& values)
{
    QJsonArray array;
    for (const QString& v : values)
        array.append(v);
    return array;
}

// Values travel as double, which is exact for floats and for integers up to 2^53. JSON has no NaN
// or infinity, so Qt writes those as null.
template <class T> QJsonArray toArray(const std::vector<T>& values)
{
    QJsonArray array;
    for (T v : values)
        array.append(double(v));
    return array;
}

} // namespace

QJsonObject group(const QString& name, const QJsonArray& children)
{
    return {{"kind", "group"}, {"name", name}, {"children", children}};
}

QJsonObject strings(const QString& name, const QStringList& values)
{
    return {{"kind", "strings"}, {"name", name}, {"values", toArray(values)}};
}

QJsonObject variableStrings(const QString& name, const QStringList& values,
                            const QString& encoding)
{
    return {{"kind", "vstrings"}, {"name", name}, {"values", toArray(values)},
            {"encoding", encoding}};
}

// `values` is a flat list whatever the shape; the "shape" key is added only when one is given.
QJsonObject numbers(const QString& name, const QString& dtype, const std::vector<double>& values,
                    const std::vector<int>& shape)
{
    QJsonObject node{{"kind", "numbers"}, {"name", name}, {"dtype", dtype},
                     {"values", toArray(values)}};
    if (!shape.empty())
        node.insert("shape", toArray(shape));
    return node;
}

// The values go out as ordinary numbers; nothing is rounded to 16 bits on this side.
QJsonObject bfloat16(const QString& name, const std::vector<float>& values)
{
    return {{"kind", "bfloat16"}, {"name", name}, {"values", toArray(values)}};
}

// Carries an extent in place of values, so a huge dataset costs nothing in the description. As a
// double the extent can exceed the range of int.
QJsonObject unwritten(const QString& name, const QString& dtype, double extent, bool compressed,
                      const QString& external)
{
    QJsonObject node{{"kind", "unwritten"},
                     {"name", name},
                     {"dtype", dtype},
                     {"extent", extent},
                     {"compressed", compressed}};
    if (!external.isEmpty())
        node.insert("external", external);
    return node;
}

// The search runs once per process and its result is kept, also when it is empty, so later calls
// start no interpreter.
QString pythonWithH5py()
{
    static const QString found = [] {
        // The first python3 on the path may be a private installation without h5py.
        QStringList candidates;
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (!onPath.isEmpty())
            candidates << onPath;
        candidates << QStringLiteral("/usr/bin/python3");
        for (const QString& candidate : candidates) {
            QProcess process;
            process.start(candidate, {QStringLiteral("-c"), QStringLiteral("import h5py")});
            // A candidate that does not start, hangs for 30 seconds, crashes or fails the import
            // is passed over for the next one.
            if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
                process.exitCode() == 0)
                return candidate;
        }
        return QString();
    }();
    return found;
}

void Writer::add(const QString& path, const QJsonArray& objects)
{
    m_files.append(QJsonObject{{"path", path}, {"objects", objects}});
}

// `error` must not be null, since each failure path writes to it. After a failure the queue is
// kept, so another call would send the same files again.
bool Writer::write(QString* error)
{
    const QString python = pythonWithH5py();
    if (python.isEmpty()) {
        *error = QStringLiteral("no python3 with h5py");
        return false;
    }
    QTemporaryFile description;
    if (!description.open()) {
        *error = QStringLiteral("cannot create the description file");
        return false;
    }
    description.write(QJsonDocument(QJsonObject{{"files", m_files}}).toJson(QJsonDocument::Compact));
    // The script opens the file by name while it is still open here, so buffered bytes must be
    // written out first. `description` also has to outlive the process, because its destructor
    // removes the file.
    description.flush();

    QProcess process;
    // Python prints its traceback to stderr; merging the channels brings it into the error text
    // read below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(python, {testsupport::dataFile(QStringLiteral("write_h5_fixtures.py")),
                           description.fileName()});
    const bool finished = process.waitForFinished(120000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAll());
        return false;
    }
    // Emptied after success so that the same Writer can take a new set without rewriting these
    // files.
    m_files = QJsonArray();
    return true;
}

QJsonArray SingleCellFile::groupChildren() const
{
    QJsonArray children;
    auto addStrings = [&](const QString& name, const QStringList& values) {
        children.append(variableLengthStrings ? variableStrings(name, values)
                                              : strings(name, values));
    };
    addStrings(QStringLiteral("barcodes"), barcodes);
    addStrings(geneKey, genes);
    if (geneNames)
        addStrings(QStringLiteral("gene_names"), *geneNames);
    if (geneAnno)
        addStrings(QStringLiteral("gene_anno"), *geneAnno);

    // Applied to the matrix datasets only; strings and meta never get a "chunks" key. Zero or less
    // leaves the key out.
    auto chunked = [this](QJsonObject node) {
        if (chunks > 0)
            node.insert("chunks", chunks);
        return node;
    };

    if (form == Form::Sparse) {
        // Compressed rows: indptr starts at 0 and gains the running count after each row, so it
        // has one entry more than there are rows. The matrix {{0, 2}, {3, 0}} gives indices {1,
        // 0}, values {2, 3} and indptr {0, 1, 2}. A row of zeros repeats the previous entry.
        std::vector<double> indptr{0}, indices, data;
        std::vector<float> data16;
        for (const auto& row : matrix) {
            for (size_t j = 0; j < row.size(); ++j) {
                if (row[j] != 0.0f) {
                    indices.push_back(double(j));
                    data16.push_back(row[j]);
                    // When both datasets are written, only this one is scaled: with a factor of 10
                    // a 2 is stored as 20 here and as 2 in data16, so a test can tell which one
                    // was read.
                    data.push_back(double(row[j]) *
                                   (values == Values::Both ? double(dataFactor) : 1.0));
                }
            }
            indptr.push_back(double(indices.size()));
        }
        children.append(chunked(numbers(QStringLiteral("indptr"), indptrType, indptr)));
        children.append(chunked(numbers(QStringLiteral("indices"), indexType, indices)));
        if (values != Values::Data16)
            children.append(chunked(numbers(QStringLiteral("data"), QStringLiteral("f4"), data)));
        if (values != Values::Data)
            children.append(chunked(bfloat16(QStringLiteral("data16"), data16)));
    } else {
        QJsonArray columns;
        const size_t geneCount = size_t(genes.size());
        // One dataset per gene, named by its index, so the rows are turned into columns. The count
        // comes from `genes`, and a short row is filled with zeros: {{0, 2}, {3}} with two genes
        // gives "0" = {0, 3} and "1" = {2, 0}.
        for (size_t j = 0; j < geneCount; ++j) {
            std::vector<double> column;
            for (const auto& row : matrix)
                column.push_back(j < row.size() ? double(row[j]) : 0.0);
            columns.append(chunked(numbers(QString::number(j), denseType, column)));
        }
        children.append(group(QStringLiteral("column"), columns));
    }

    if (!meta.empty()) {
        QJsonArray variables;
        for (const Meta& m : meta) {
            QJsonArray parts;
            parts.append(variableLengthStrings ? variableStrings(QStringLiteral("l"), m.labels)
                                               : strings(QStringLiteral("l"), m.labels));
            std::vector<double> colours(m.colours.begin(), m.colours.end());
            // "u1" is an unsigned byte, so each colour value has to lie within 0 to 255.
            parts.append(numbers(QStringLiteral("c"), QStringLiteral("u1"), colours));
            variables.append(group(m.name, parts));
        }
        children.append(group(QStringLiteral("meta"), variables));
    }
    return children;
}

// Wraps the children in the one top-level group, in the array form that Writer::add takes.
QJsonArray SingleCellFile::objects() const
{
    return QJsonArray{group(groupName, groupChildren())};
}

} // namespace h5fixture
