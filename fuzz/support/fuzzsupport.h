#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzzer shares: one application object and one private directory per process, with
// HOME and the XDG directories inside it, and the input split into the files a target writes.
namespace fuzz {

// Creates the application and the directory on the first call; later calls do nothing.
void initialise(const char *applicationName);

// Absolute path of a path relative to the private directory; absolute paths stay as they are.
QString path(const QString &relative);
// Writes the file, creating its parent directories; aborts when that fails (a broken fixture
// must not pass for a clean run).
void writeFile(const QString &relative, const QByteArray &content);
void removeRecursively(const QString &relative);

// The input cut at each "\n=====\n" into exactly `count` parts, missing ones empty; the last part
// keeps any further separators.
QList<QByteArray> split(const uint8_t *data, size_t size, int count);

// Runs the event loop until nothing is pending, so queued and deferred work happens per input.
void processEvents();

} // namespace fuzz
