/*
 * Loads the whole file as text, splits it into rows of fields and converts the cells to floats.
 * parseCsvFile() gathers characters and passes each comma or line feed to completeCsvField(),
 * which decides whether it ends the field; the field, row and row list they share carry the state
 * from call to call.
 */
#include "data/formats/csv/CsvFloatMatrix.h"

#include <QFile>

void completeCsvField(QString& field, QStringList& row, QList<QStringList>& rows, QChar separator)
{
    const QChar quote(QLatin1Char('"'));
    // An odd number of quotes means one is still open. At the comma in "a,b" the field holds one
    // quote, so the comma is kept; at the end it holds two. Doubled quotes leave the parity alone.
    if (field.count(quote) % 2 == 1) {
        field.append(separator);
        return;
    }
    // Stripping must precede the replacement below, which would turn the empty field "" into a
    // single quote.
    if (field.size() >= 2 && field.startsWith(quote) && field.endsWith(quote))
        field = field.mid(1, field.size() - 2);
    field.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    row.append(field);
    if (separator != QLatin1Char(',')) {
        rows.append(row);
        row.clear();
    }
    field.clear();
}

QList<QStringList> parseCsvFile(const QString& path)
{
    QList<QStringList> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QLatin1Char('\r'));

    QString field;
    QStringList row;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(',') || c == QLatin1Char('\n')) {
            completeCsvField(field, row, rows, c);
        } else {
            field.append(c);
            if (i + 1 == n)
                completeCsvField(field, row, rows, QChar(0));
        }
    }
    // A last line ending in a comma still holds a row (with an empty last field).
    if (field.isEmpty() && !row.isEmpty())
        completeCsvField(field, row, rows, QChar(0));
    return rows;
}

std::vector<std::vector<float>> readCsvFloatMatrix(const QString& path)
{
    const QList<QStringList> rows = parseCsvFile(path);
    std::vector<std::vector<float>> matrix;
    matrix.reserve(static_cast<size_t>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // Comparing neighbours is enough to prove all rows equal in length. A blank line counts as
        // a row with one empty field.
        if (r > 0 && rows[r].size() != rows[r - 1].size())
            return {};
        std::vector<float> values;
        values.reserve(static_cast<size_t>(rows[r].size()));
        for (const QString& cell : rows[r])
            values.push_back(cell.toFloat());
        matrix.push_back(std::move(values));
    }
    return matrix;
}
