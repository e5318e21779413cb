#pragma once
// A small reader for comma-separated float matrices with double-quoted fields (the template
// profiles of the classification). Which column is which is given only by position.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// One vector per row, each cell QString::toFloat of its text (0 when it is no number). An
// unreadable or empty file, or rows of unequal length, give no rows.
std::vector<std::vector<float>> readCsvFloatMatrix(const QString& path);

// The fields of every row of a UTF-8 file: commas and line feeds separate fields unless they lie
// inside double quotes, carriage returns are dropped, a row that ends inside an open quote is
// lost. Empty when the file cannot be opened.
QList<QStringList> parseCsvFile(const QString& path);

// Ends `field` at `separator` (a comma, a line feed or 0 at the end of the text). Inside an open
// quote the separator belongs to the field; otherwise the field loses its enclosing quotes, ""
// becomes
// ", and it joins `row`, which a separator other than a comma completes and appends to `rows`.
void completeCsvField(QString& field, QStringList& row, QList<QStringList>& rows, QChar separator);
