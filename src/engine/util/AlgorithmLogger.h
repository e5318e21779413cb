#pragma once
// The engine's progress-text interface, and the helper that reports a named count through it.
#include <cstdint>
#include <string>

class AlgorithmLogger
{
public:
    virtual ~AlgorithmLogger() = default;
    // The engine always passes level 0.
    virtual void display(const std::string& text, int level) = 0;
};

// Sends text + ":" + `tabs` tab characters + value, when enabled and a logger is set.
void logValue(AlgorithmLogger* logger, const std::string& text, uint64_t value, bool enabled,
              int tabs);

// Sends text with level 0 when a logger is set.
inline void reportText(AlgorithmLogger* logger, const std::string& text)
{
    if (logger)
        logger->display(text, 0);
}
