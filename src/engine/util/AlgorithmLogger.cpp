/*
 * Formats a labelled count as one line of text for the logger.
 */
#include "engine/util/AlgorithmLogger.h"

void logValue(AlgorithmLogger* logger, const std::string& text, uint64_t value, bool enabled,
              int tabs)
{
    if (!enabled || !logger)
        return;
    std::string line = text + ":";
    // Converted to size_t, a negative count would become a huge one.
    line.append(size_t(tabs > 0 ? tabs : 0), '\t');
    line += std::to_string(value);
    logger->display(line, 0);
}
