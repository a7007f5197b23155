#pragma once

#include <QColor>
#include <QString>

class QIODevice;

// The accent colour of a cover image: the mean colour of a thumbnail that fits in 32 x 32
// pixels, or the invalid colour when the image cannot be read.
namespace CoverColor {

// Covers larger than this are not read at all.
inline constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;
// Up to this many pixels per side the whole image is decoded; larger ones are decoded at a
// reduced size, which keeps each channel of the mean within 3 of the full decode.
inline constexpr int kExactDecodeLimit = 256;

// Reads only regular files, so a FIFO or a device named as cover can neither block nor fill
// the memory.
QColor fromLocalFile(const QString &path);

// Decodes the image that the device holds, with the format detected from its content.
QColor fromDevice(QIODevice *device);

} // namespace CoverColor
