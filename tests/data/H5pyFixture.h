#pragma once
// Fixture files written by h5py (an HDF5 writer independent of ours) through
// tests/data/write_h5_fixtures.py, and a description of one single-cell file in the viewer's layout.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace h5fixture {

// Nodes of the description the script turns into groups and data sets.
QJsonObject group(const QString& name, const QJsonArray& children);
QJsonObject strings(const QString& name, const QStringList& values);
QJsonObject variableStrings(const QString& name, const QStringList& values,
                            const QString& encoding = QStringLiteral("utf-8"));
QJsonObject numbers(const QString& name, const QString& dtype, const std::vector<double>& values,
                    const std::vector<int>& shape = {});
// The values as 16-bit bfloat16 patterns, rounded by the script itself.
QJsonObject bfloat16(const QString& name, const std::vector<float>& values);
// A data set that claims `extent` elements but holds no values: stored as they are, compressed
// (gzip chunks) or, with an external file name, in that other file.
QJsonObject unwritten(const QString& name, const QString& dtype, double extent,
                      bool compressed = false, const QString& external = QString());

// A Python interpreter that imports h5py, or an empty text when there is none.
QString pythonWithH5py();

// Collects files and writes them all with one run of the script.
class Writer
{
public:
    void add(const QString& path, const QJsonArray& objects);
    // False with the script's output in `error` when writing failed.
    bool write(QString* error);

private:
    QJsonArray m_files;
};

// One file in the single-cell layout, built from a dense cells × genes matrix.
struct SingleCellFile
{
    enum class Form { Sparse, Dense };
    enum class Values { Data, Data16, Both };

    QString groupName = QStringLiteral("data");
    QStringList barcodes;
    QStringList genes;
    QString geneKey = QStringLiteral("genes"); // "gene" for the older spelling
    std::optional<QStringList> geneNames;
    std::optional<QStringList> geneAnno;
    bool variableLengthStrings = false;

    std::vector<std::vector<float>> matrix; // one row per cell
    Form form = Form::Sparse;
    Values values = Values::Data16;
    // With Values::Both, "data" holds the matrix times this factor, so a reader that took "data"
    // instead of "data16" shows.
    float dataFactor = 2.0f;
    QString indexType = QStringLiteral("u2");
    QString indptrType = QStringLiteral("u8");
    QString denseType = QStringLiteral("i4");
    int chunks = 0; // > 0: chunked data sets of this many elements

    struct Meta
    {
        QString name;
        QStringList labels;
        std::vector<int> colours; // three per label
    };
    std::vector<Meta> meta;

    // Root objects of the file: the data group and nothing else.
    QJsonArray objects() const;
    // The children of the data group.
    QJsonArray groupChildren() const;
};

} // namespace h5fixture
