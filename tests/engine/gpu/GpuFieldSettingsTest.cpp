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
        {false, 30.f, 20.f, 60u, 40u},  // fixed height 40, width by the aspect ratio
        {false, 10.f, 40.f, 10u, 40u},
        // A diverged embedding must not turn into an undispatchable field.
        {true, nan, inf, 5u, 8192u},
        {true, 1e30f, 3.f, 8192u, 6u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.adaptive << " " << c.xRange << " x " << c.yRange);
        GpuFieldSettings settings;
        settings.adaptiveResolution = c.adaptive;
        const GpuFieldSize size = settings.fieldSize(c.xRange, c.yRange);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}
