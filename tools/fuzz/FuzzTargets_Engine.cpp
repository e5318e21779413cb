/*
 * Reads one binary matrix input from memory, from a stream that cannot seek and from a file, and
 * requires the three reads to agree. Differing success or row counts are a finding, and so is a
 * matrix whose rows break the column order or range. An input that all three refuse is simply
 * rejected.
 */
#include "FuzzTargets.h"

#include "engine/tsne/SparseMatrix.h"

#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

// A stream that cannot tell its length, as a pipe or a socket would be.
class ForwardOnlyBuffer : public std::streambuf
{
public:
    explicit ForwardOnlyBuffer(const QByteArray& data) : m_data(data)
    {
        // The get area points into the buffer's own m_data, so it stays valid for as long as the
        // buffer lives. The non-const data() detaches the bytes from the caller's array first.
        char* begin = m_data.data();
        setg(begin, begin, begin + m_data.size());
    }

protected:
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override
    {
        // An offset of -1 is how a stream buffer reports failure, so tellg gives -1 and a reader
        // cannot learn the length by seeking to the end.
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(off_type(-1)); }

private:
    QByteArray m_data;
};

// Rows sorted by column, every column once and below the row count.
bool wellFormed(const SparseMatrix& matrix)
{
    for (const SparseRow& row : matrix.rows)
        for (size_t e = 0; e < row.entries.size(); ++e) {
            if (row.entries[e].first >= matrix.size())
                return false;
            // In a matrix of 6 rows the columns 0, 2, 5 pass; 0, 2, 2 fails here because 2 >= 2,
            // and a column 6 fails the range check above. Empty rows pass.
            if (e > 0 && row.entries[e - 1].first >= row.entries[e].first)
                return false;
        }
    return true;
}

FuzzOutcome runProbabilityMatrix(const QByteArray& input, const QDir& workspace, uint64_t)
{
    // The explicit length keeps zero bytes, at which a plain C string would end.
    const std::string bytes(input.constData(), size_t(input.size()));
    std::istringstream memory(bytes);
    SparseMatrix fromMemory;
    const bool readMemory = fromMemory.readBinary(memory);

    ForwardOnlyBuffer buffer(input);
    std::istream forwardOnly(&buffer);
    SparseMatrix fromStream;
    const bool readStream = fromStream.readBinary(forwardOnly);

    std::ifstream file(writeInput(workspace, QStringLiteral("matrix.bin"), input).toStdString(),
                       std::ios::binary);
    SparseMatrix fromFile;
    const bool readFile = fromFile.readBinary(file);

    // Compared before the rejection below, so that an input refused by only one or two of the
    // reads is still reported.
    if (readMemory != readStream || readMemory != readFile)
        return {FuzzOutcome::Finding,
                "the matrix reads differently from a file, memory and a pipe"};
    if (!readMemory)
        return {FuzzOutcome::Rejected, ""};
    if (!wellFormed(fromMemory) || !wellFormed(fromStream) || !wellFormed(fromFile))
        return {FuzzOutcome::Finding, "a row read back is not sorted or names a missing column"};
    if (fromMemory.size() != fromStream.size() || fromMemory.size() != fromFile.size())
        return {FuzzOutcome::Finding,
                "the matrix reads differently from a file, memory and a pipe"};
    return {FuzzOutcome::Accepted, ""};
}

} // namespace

std::vector<FuzzTarget> engineFuzzTargets()
{
    return {makeFuzzTarget("probability-matrix", false, ".bin", 1, runProbabilityMatrix)};
}
