#pragma once
// A seeded generator of 15-bit values (0 ... 32767) that gives the same sequence on every platform.
#include <cstdint>

// The linear congruential generator of the Windows C runtime's rand(), on which the product's
// layouts were first drawn; the C library's own rand() differs in range and sequence elsewhere.
class Rand15Generator
{
public:
    static constexpr uint32_t maximum = 32767;

    explicit Rand15Generator(uint32_t seed) : m_state(seed) {}
    uint32_t next()
    {
        m_state = m_state * 214013u + 2531011u;
        return (m_state >> 16) & 0x7FFFu;
    }

private:
    uint32_t m_state;
};
