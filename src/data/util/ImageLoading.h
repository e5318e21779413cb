#pragma once
// Images as packed RGB bytes (the renderer's colour-map textures).
#include <QImage>
#include <QString>

#include <string>
#include <vector>

// The image of a file or resource in QImage::Format_RGB888; a null image when it cannot be read.
QImage loadImageAsRgb888(const QString& path);

// Sets width and height and appends the pixels row by row, three bytes (red, green, blue) per
// pixel, rows packed without padding. An unreadable image gives 0 x 0 and appends nothing.
void loadImageRgb(std::string path, int& width, int& height, std::vector<unsigned char>& bytes);
