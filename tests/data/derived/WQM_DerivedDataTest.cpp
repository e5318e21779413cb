/*
 * Tests the base behaviour of derived data through two subclasses: the real point selection, and a
 * stub whose rebuild copies fixed text. Both text getters are expected to call rebuildJson first,
 * so the rebuild has to refresh the plain and the escaped text together. The remaining tests pin
 * the tick unit and the exact text of formatted numbers.
 */
#include "data/derived/WQM_DerivedData.h"

#include "data/derived/WQM_DerivedDataPoints.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace {

// The smallest derived data: its JSON text is whatever the test puts there.
class TextData : public WQM_DerivedData
{
public:
    explicit TextData(std::string text) : m_text(std::move(text)) { type = Exploration; }
    void rebuildJson() override
    {
        ++rebuilds;
        json = m_text;
        // Has to follow the assignment to json, since the escaped copy is made from it; in the
        // other order it would describe the previous text.
        updateEscapedJson();
    }
    int rebuilds = 0;

private:
    std::string m_text;
};

} // namespace

TEST(WQM_DerivedDataTest, ConstructionAndPointSelectionTexts)
{
    // Ticks taken before and after construction bracket creationTime, so the check needs no
    // tolerance.
    const uint64_t before = currentTickCount();
    const std::unique_ptr<WQM_DerivedData> points = std::make_unique<WQM_DerivedDataPoints>();
    EXPECT_EQ(points->type, WQM_DerivedData::Points);
    EXPECT_EQ(points->type, 1);
    EXPECT_GE(points->creationTime, before);
    EXPECT_LE(points->creationTime, currentTickCount());
    EXPECT_EQ(points->callback, nullptr);
    EXPECT_EQ(points->origin, nullptr);
    EXPECT_TRUE(points->getJson().empty());
    EXPECT_TRUE(points->getEscapedJson().empty());
    EXPECT_TRUE(points->csv.empty());
    points->setName("All Points");
    EXPECT_EQ(points->name(), "All Points");
}

TEST(WQM_DerivedDataTest, TickCountIsInHundredNanosecondUnits)
{
    const double ticks = double(currentTickCount());
    // One millisecond is 10,000 units of 100 ns, hence the factor 1e4; the tolerance of 1e7 units
    // is one second.
    const double fromQt = double(QDateTime::currentMSecsSinceEpoch()) * 1e4;
    EXPECT_NEAR(ticks, fromQt, 1e7) << "within a second";
}

TEST(WQM_DerivedDataTest, EscapedCopyFitsAJavaScriptStringLiteral)
{
    TextData data("{\n\"a\":\"b\",\n\"path\":\"C:\\\\x\"\n}");
    // Line feeds are dropped, and each quote and backslash gains a backslash, so the two
    // backslashes after C: become four.
    EXPECT_EQ(data.getEscapedJson(), "{\\\"a\\\":\\\"b\\\",\\\"path\\\":\\\"C:\\\\\\\\x\\\"}");
    EXPECT_EQ(data.getJson(), "{\n\"a\":\"b\",\n\"path\":\"C:\\\\x\"\n}") << "keeps its line feeds";
    EXPECT_EQ(data.rebuilds, 2) << "both rebuild first";
}

TEST(WQM_DerivedDataTest, NumberTexts)
{
    const std::pair<uint64_t, const char*> counts[] = {
        {0, "0"},
        {7, "7"},
        {1000000, "1000000"},
        {std::numeric_limits<uint64_t>::max(), "18446744073709551615"}};
    for (const auto& [value, text] : counts)
        EXPECT_EQ(uint64ToString(value), text);

    // Six decimals hide the float error of 0.1f, and 1e-7 rounds to plain zero.
    const std::pair<double, const char*> numbers[] = {{0.0, "0.000000"},
                                                      {-0.25, "-0.250000"},
                                                      {1234567.5, "1234567.500000"},
                                                      {double(0.1f), "0.100000"},
                                                      {1e-7, "0.000000"}};
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(numberToFixedString(value), text);
}
