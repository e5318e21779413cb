/*
 * Turns the first line of an embedding file into a vector of floats. The line is read whole,
 * stripped of its line end and split at commas; the fields are then converted in parallel, each
 * thread filling slots that were sized beforehand. Bad fields are flagged during that loop, and a
 * sequential scan afterwards picks the first one, so the reported index does not depend on thread
 * timing.
 */
#include "views/map/MapEmbeddingFile.h"

#include "data/formats/csv/CsvLineTokenizer.h"
#include "data/util/TextNumbers.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The field's value, or false when it is not one finite decimal number from end to end.
bool parseField(const char* text, float& value)
{
    value = 0.0f;
    const char* begin = text;
    while (isBlank(*begin))
        ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && isBlank(end[-1]))
        --end;
    if (end == begin)
        return false;
    char* consumed = nullptr;
    const double number = parseDouble(begin, &consumed);
    // Checked as a double before narrowing: 1e39 is finite here but lies beyond the float range.
    if (!std::isfinite(number) || std::fabs(number) > double(std::numeric_limits<float>::max()))
        return false;
    value = float(number);
    return consumed == end;
}

} // namespace

MapEmbeddingFile readMapEmbeddingFile(const QString& path)
{
    MapEmbeddingFile result;
    QFile file(path);
    if (!file.exists()) {
        result.status = MapEmbeddingFile::Status::Missing;
        return result;
    }
    // Set ahead of the open so that both failure returns below carry it; it becomes Read once the
    // line has been read without an error.
    result.status = MapEmbeddingFile::Status::Unreadable;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        result.problem = file.errorString();
        return result;
    }
    QByteArray line = file.readLine();
    if (file.error() != QFileDevice::NoError) {
        result.problem = file.errorString();
        return result;
    }
    result.status = MapEmbeddingFile::Status::Read;
    while (!line.isEmpty() && (line.endsWith('\n') || line.endsWith('\r')))
        line.chop(1);

    CsvLineTokenizer tokenizer(line.toStdString());
    tokenizer.tokenize(',');
    const int64_t count = int64_t(tokenizer.fieldCount());
    result.values.resize(size_t(count));
    // One char per field, not vector<bool>, whose packed bits would make threads write to the same
    // word.
    std::vector<char> bad(size_t(count), 0);
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < count; ++i)
        bad[size_t(i)] = !parseField(tokenizer.field(size_t(i)), result.values[size_t(i)]);
    for (int64_t i = 0; i < count; ++i) {
        if (bad[size_t(i)]) {
            result.firstBadField = i;
            result.badFieldText = tokenizer.field(size_t(i));
            break;
        }
    }
    return result;
}
