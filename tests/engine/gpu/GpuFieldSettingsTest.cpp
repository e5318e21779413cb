#include "engine/gpu/GpuFieldSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(GpuFieldSettingsTest, FieldSizeFollowsThePaddedExtent)
{
    struct Case
    {
        bool adaptive;
        float xRange, yRange;
        uint32_t width, height;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {true, 30.f, 20.f, 60u, 40u},
        {true, 1.f, 1.f, 5u, 5u},       // never below the minimum size
        {true, 2.9f, 100.2f, 5u, 200u}, // truncated, not rounded
        {true, 0.f, 0.f, 5u, 5u},       // a single point
        {true, 128.f, 128.f, 256u, 256u},
        {false, 30.f, 20.f, 60u, 40u}, // fixed height 40, width by the aspect ratio
        {false, 10.f, 40.f, 10u, 40u},
        // A diverged embedding must not turn into an undispatchable field.
        {true, nan, inf, 5u, 8192u},
        {true, 1e30f, 3.f, 8192u, 6u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adaptive << " " << c.xRange << " x " << c.yRange);
        GpuFieldSettings settings;
        settings.adaptiveResolution = c.adaptive;
        const GpuFieldSize size = settings.fieldSize(c.xRange, c.yRange, 740);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

// A small map whose points flew far apart: at two texels per unit its field would have millions
// of texels (one work group each, at every step) for a few dozen points.
TEST(GpuFieldSettingsTest, SpreadOutSmallMapsGetABoundedField)
{
    struct Case
    {
        bool adaptive;
        float xRange, yRange;
        uint32_t points;
        uint32_t width, height;
    };
    const Case cases[] = {
        // 1840 x 1245 at full resolution: lowered to the budget, texels still square.
        {true, 920.45f, 622.527f, 30u, 311u, 210u},
        {true, 200.f, 200.f, 30u, 256u, 256u},
        {true, 900.f, 0.f, 30u, 1800u, 5u}, // a line of points stays within the budget
        // Larger maps keep the full resolution over larger extents.
        {true, 300.f, 300.f, 100000u, 600u, 600u},
        {true, 920.45f, 622.527f, 100000u, 1840u, 1245u},
        // The fixed height over an almost flat embedding.
        {false, 50.f, 1e-6f, 30u, 1638u, 40u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adaptive << " " << c.xRange << " x " << c.yRange
                                        << ", " << c.points << " points");
        GpuFieldSettings settings;
        settings.adaptiveResolution = c.adaptive;
        const GpuFieldSize size = settings.fieldSize(c.xRange, c.yRange, c.points);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_LE(uint64_t(size.width) * size.height, GpuFieldSettings::texelBudget(c.points));
    }
}
