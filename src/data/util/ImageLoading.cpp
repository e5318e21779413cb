/*
 * Decodes an image through QImage into RGB888 and copies its rows, without their padding, to the
 * end of a byte vector.
 */
#include "data/util/ImageLoading.h"

QImage loadImageAsRgb888(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB888);
}

void loadImageRgb(std::string path, int& width, int& height, std::vector<unsigned char>& bytes)
{
    const QImage image = loadImageAsRgb888(QString::fromStdString(path));
    width = image.width();
    height = image.height();
    if (image.isNull())
        return;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    bytes.reserve(bytes.size() + rowBytes * static_cast<size_t>(height));
    // QImage pads every scan line to 32 bits.
    for (int y = 0; y < height; ++y) {
        const uchar* line = image.constScanLine(y);
        // Copies only the pixel bytes: at width 5 that is 15 of the line's 16.
        bytes.insert(bytes.end(), line, line + rowBytes);
    }
}
