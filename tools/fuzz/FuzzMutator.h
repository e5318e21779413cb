#pragma once
// Seeded mutations of valid files: bit flips, truncations, repeated and deleted blocks and
// overwritten size fields; text formats also get their separators, quotes, line breaks and
// directives inserted and their lines repeated or dropped. The same seed gives the same inputs.
#include <QByteArray>

#include <cstdint>
#include <random>

class FuzzMutator
{
public:
    explicit FuzzMutator(uint64_t seed) : m_random(seed) {}

    // One to four mutations of `input`, text mutations included when `text` is set.
    QByteArray mutate(const QByteArray& input, bool text);

    // A number in [0, bound); 0 when bound is 0.
    uint64_t below(uint64_t bound);

private:
    void flipBits(QByteArray& data);
    void setInterestingByte(QByteArray& data);
    void truncate(QByteArray& data);
    void repeatBlock(QByteArray& data);
    void deleteBlock(QByteArray& data);
    void overwriteSizeField(QByteArray& data);
    void insertToken(QByteArray& data);
    void repeatOrDropLine(QByteArray& data);
    void enlargeNumber(QByteArray& data);

    std::mt19937_64 m_random;
};
