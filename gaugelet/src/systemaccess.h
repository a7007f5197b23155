#pragma once

#include "monitor/diskmonitor.h"
#include "monitor/networkmonitor.h"

#include <QString>

#include <functional>

// Where the monitor applet reads the machine from: the real one, or a fixture tree in tests and
// previews. One place for every seam the applet hands down to its monitors.
struct SystemAccess
{
    // Wall-clock milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    // The directory under which /proc and /sys are read; "/" on a real machine.
    QString root = QStringLiteral("/");
    // Empty members leave the monitors' own (the real volume, interfaces and wall clock).
    DiskMonitor::VolumeQuery volumeQuery;
    NetworkMonitor::InterfaceList interfaceList;
    Clock clock;

    // The real machine, unless GAUGELET_ROOT_PREFIX names a fixture tree: then everything is
    // read from that tree, no volume is queried and no interface is listed, so a run on a
    // fixture never shows this machine's own figures.
    static SystemAccess fromEnvironment();
};
