#pragma once
// Base of the named results computed from the loaded data: point selections (kind 1), cluster sets
// (kind 2) and exploration hierarchies (kind 4). The data manager creates, registers, looks up and
// deletes them (through this base); analyses, panels and views read them. Every kind offers a
// JSON text for a web page and a copy of it escaped for a JavaScript string literal.
//
// GUI thread only; the statistics loops of the subclasses fork OpenMP threads internally.
#include <cstdint>
#include <string>

class WQM_UiInterface;

class WQM_DerivedData
{
public:
    enum Kind : int32_t { Points = 1, Clusters = 2, Exploration = 4 };

    WQM_DerivedData();
    virtual ~WQM_DerivedData();
    WQM_DerivedData(const WQM_DerivedData&) = delete;
    WQM_DerivedData& operator=(const WQM_DerivedData&) = delete;

    // Both rebuild first when the texts are out of date.
    virtual const std::string& getJson();
    virtual const std::string& getEscapedJson();
    // Rebuilds the JSON text and its escaped copy when they are out of date.
    virtual void rebuildJson() = 0;

    std::string name() const { return m_name; }
    // The registry keeps its own copy of the key; renaming a registered object is the data
    // manager's business.
    void setName(const std::string& name) { m_name = name; }

    // 0 until the subclass constructor sets its kind; listeners tell the kinds apart by it.
    int32_t type = 0;
    std::string json;
    std::string escapedJson;
    // Only cluster sets fill it (the subset table).
    std::string csv;
    // Tick count (100-nanosecond units) at construction; down-sampling seeds from it.
    uint64_t creationTime = 0;
    // Set by the data manager; null means no announcements. Not owned.
    WQM_UiInterface* callback = nullptr;
    // The object (panel, view, data manager) that made the last change. A writer sets it to itself
    // right before it announces dataRefreshed, so that it can ignore its own notification.
    const void* origin = nullptr;

protected:
    // escapedJson from json.
    void updateEscapedJson();
    // dataRefreshed with this object, when somebody listens.
    void announceDataRefreshed();
    void announceSelectionRefreshed();

private:
    std::string m_name;
};

// The standard clock in 100-nanosecond ticks.
uint64_t currentTickCount();

// Number texts of the JSON and CSV writers: decimal digits of an unsigned count, and a double in
// fixed notation with six decimals.
std::string uint64ToString(uint64_t value);
std::string numberToFixedString(double value);
