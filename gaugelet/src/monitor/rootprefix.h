#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The directory under which the monitors find /proc and /sys: "/" on a real machine, a fixture
// tree in tests. Readers keep the kernel's absolute paths and resolve them here, in one place.
class RootPrefix
{
public:
    RootPrefix() = default;
    explicit RootPrefix(const QString &root);

    // "/proc/stat" under the root; unchanged when the root is "/".
    QString path(const QString &absolutePath) const;

    // The whole file, or nothing when it cannot be opened.
    std::optional<QByteArray> readAll(const QString &absolutePath) const;
    // The first line without its line end, or nothing when the file cannot be opened.
    std::optional<QByteArray> readFirstLine(const QString &absolutePath) const;

private:
    // Empty for "/", so the real paths need no copying.
    QString m_root;
};
