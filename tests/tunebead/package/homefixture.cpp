/*
 * Writes test files into the process's HOME for QML tests and returns their absolute paths: text
 * files, a generated PNG cover, removal by relative path, and a screenshot location in the build
 * tree. Each writer first creates any missing parent folders through makeParent and returns an
 * empty string when any step fails.
 */
#include "homefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {

bool makeParent(const QString &path)
{
    // mkpath also succeeds when the folder already exists, so only a real failure stops a write.
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

} // namespace

HomeFixture::HomeFixture(QObject *parent)
    : QObject(parent)
{}

QString HomeFixture::home() const
{
    return QDir::homePath();
}

QString HomeFixture::writeText(const QString &relative, const QString &text) const
{
    const QString path = QDir(home()).filePath(relative);
    QFile file(path);
    // Folders first, then open with Truncate so an older, longer file leaves no tail; a failed
    // step at any point gives an empty string.
    if (!makeParent(path) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.toUtf8()) < 0)
        return {};
    return path;
}

// A cover with a lighter disc in the middle, so the accent colour has something to pick from.
QString HomeFixture::writeCover(const QString &relative, const QColor &color) const
{
    const QString path = QDir(home()).filePath(relative);
    // A 256 px square, with a lighter disc of radius 70 around the centre and a darker disc of
    // radius 14 inside it.
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color.lighter(150));
    painter.drawEllipse(QPointF(128, 128), 70, 70);
    painter.setBrush(color.darker(200));
    painter.drawEllipse(QPointF(128, 128), 14, 14);
    // The painter must end before the image is saved.
    painter.end();
    if (!makeParent(path) || !image.save(path, "PNG"))
        return {};
    return path;
}

bool HomeFixture::remove(const QString &relative) const
{
    // False when the file does not exist or cannot be removed.
    return QFile::remove(QDir(home()).filePath(relative));
}

QString HomeFixture::screenshotPath(const QString &name) const
{
    // DOCK_BINARY_DIR is a build-time string, so screenshots land in the build tree whatever HOME
    // is.
    const QString folder = QStringLiteral(DOCK_BINARY_DIR "/screenshots/tunebead");
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}
