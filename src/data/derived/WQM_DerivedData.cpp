/*
 * Shared plumbing of the derived results: the text getters run the subclass's rebuildJson before
 * returning a reference to the member string, and the announcements go to the callback when one is
 * set.
 */
#include "data/derived/WQM_DerivedData.h"

#include "data/util/JsonEscape.h"
#include "data/util/NumberFormat.h"
#include "data/manager/WQM_UiInterface.h"

#include <chrono>

WQM_DerivedData::WQM_DerivedData() : creationTime(currentTickCount()) {}

WQM_DerivedData::~WQM_DerivedData() = default;

const std::string& WQM_DerivedData::getJson()
{
    rebuildJson();
    return json;
}

const std::string& WQM_DerivedData::getEscapedJson()
{
    rebuildJson();
    return escapedJson;
}

// Escapes json as it stands, so a subclass calls this after json is complete.
void WQM_DerivedData::updateEscapedJson()
{
    escapedJson = javaScriptStringEscape(json);
}

void WQM_DerivedData::announceDataRefreshed()
{
    if (callback)
        callback->dataRefreshed(this);
}

void WQM_DerivedData::announceSelectionRefreshed()
{
    if (callback)
        callback->selectionRefreshed(this);
}

uint64_t currentTickCount()
{
    using Ticks = std::chrono::duration<uint64_t, std::ratio<1, 10000000>>;
    // Counts from the system clock's epoch; the cast drops anything finer than 100 nanoseconds.
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string uint64ToString(uint64_t value)
{
    return std::to_string(value);
}

std::string numberToFixedString(double value)
{
    return doubleToFixedString(value);
}
