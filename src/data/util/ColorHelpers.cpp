#include "data/util/ColorHelpers.h"

#include <cmath>

std::string colorToHexString(const QColor& color)
{
    return color.name().toUpper().toStdString();
}

QColor colorFromTable(const double& value)
{
    // Clamp before converting: a NaN or a huge value has no int.
    const double position = std::round(value * 255.0);
    int index = 0;
    if (position >= 255.0)
        index = 255;
    else if (position > 0.0)
        index = static_cast<int>(position);
    const float* entry = viridisTable[index];
    return QColor::fromRgbF(entry[0], entry[1], entry[2], 1.0);
}
