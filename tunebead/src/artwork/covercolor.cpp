#include "artwork/covercolor.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kThumbnailSide = 32;
constexpr int kBytesPerPixel = 4;

// Qt refuses to allocate images above its limit anyway; asking first spares the decode.
bool exceedsAllocationLimit(const QSize &size)
{
    const int limitMiB = QImageReader::allocationLimit();
    if (limitMiB <= 0 || !size.isValid())
        return false;
    const qint64 bytes = qint64(size.width()) * size.height() * kBytesPerPixel;
    return bytes > qint64(limitMiB) * 1024 * 1024;
}

QImage decode(QImageReader &reader)
{
    const QSize size = reader.size();
    if (exceedsAllocationLimit(size))
        return QImage();
    // Straight to the thumbnail: JPEG decodes at 1/8 scale and smooths the rest, other formats
    // decode in full and get the same smooth scale as a small cover.
    if (size.width() > CoverColor::kExactDecodeLimit ||
        size.height() > CoverColor::kExactDecodeLimit)
        reader.setScaledSize(size.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio));
    return reader.read();
}

QColor meanColor(const QImage &image)
{
    const QImage thumbnail =
        image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    qint64 red = 0;
    qint64 green = 0;
    qint64 blue = 0;
    const qint64 count = qint64(thumbnail.width()) * thumbnail.height();
    if (count == 0)
        return QColor();
    for (int y = 0; y < thumbnail.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(thumbnail.constScanLine(y));
        for (int x = 0; x < thumbnail.width(); ++x) {
            red += qRed(line[x]);
            green += qGreen(line[x]);
            blue += qBlue(line[x]);
        }
    }
    const auto mean = [count](qint64 sum) {
        return int(std::clamp<qint64>(sum / count, 0, 255));
    };
    return QColor(mean(red), mean(green), mean(blue));
}

// A descriptor of a regular file no larger than the cap, or -1. Opening without blocking and
// checking the opened file (not the name) leaves no window for a FIFO to slip in.
int openRegularFile(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > CoverColor::kMaxFileSize) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

namespace CoverColor {

QColor fromLocalFile(const QString &path)
{
    if (path.isEmpty())
        return QColor();
    const int fd = openRegularFile(path);
    if (fd < 0)
        return QColor();
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QColor();
    }
    return fromDevice(&file);
}

QColor fromDevice(QIODevice *device)
{
    QImageReader reader(device);
    const QImage image = decode(reader);
    return image.isNull() ? QColor() : meanColor(image);
}

} // namespace CoverColor
