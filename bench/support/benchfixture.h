#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// What the benchmarks set up around the code they measure: a session bus of their own, never the
// desktop's, and fixture files.
namespace benchfixture {

// Starts a dbus-daemon with the tests' session configuration that dies with this process, and
// points DBUS_SESSION_BUS_ADDRESS at it.
bool startPrivateBus(QProcess &daemon);

// Writes the file, creating its parent folders.
bool writeFile(const QString &path, const QByteArray &content);

} // namespace benchfixture
