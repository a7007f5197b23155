/*
 * Resolves the kernel's absolute paths under a root directory and reads files there. The root is
 * stored without trailing slashes, so "/" becomes empty and paths then pass through unchanged.
 */
#include "rootprefix.h"

#include <QFile>

namespace {

QString normalisedRoot(const QString &root)
{
    QString trimmed = root;
    // Every trailing slash is removed: "/fixture//" becomes "/fixture", and joining it with
    // "/proc" gives exactly one slash.
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

} // namespace

RootPrefix::RootPrefix(const QString &root)
    : m_root(normalisedRoot(root))
{}

QString RootPrefix::path(const QString &absolutePath) const
{
    return m_root.isEmpty() ? absolutePath : m_root + absolutePath;
}

std::optional<QByteArray> RootPrefix::readAll(const QString &absolutePath) const
{
    QFile file(path(absolutePath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QByteArray> RootPrefix::readFirstLine(const QString &absolutePath) const
{
    QFile file(path(absolutePath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray line = file.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    return line;
}
