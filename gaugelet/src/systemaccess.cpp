/*
 * With a fixture root set, the volume query and interface list are replaced by ones that return
 * nothing, and the clock is left to the monitors.
 */
#include "systemaccess.h"

#include <optional>

SystemAccess SystemAccess::fromEnvironment()
{
    SystemAccess access;
    const QString fixtureRoot = qEnvironmentVariable("GAUGELET_ROOT_PREFIX");
    if (fixtureRoot.isEmpty())
        return access;
    access.root = fixtureRoot;
    access.volumeQuery = [] {
        return std::optional<DiskMonitor::VolumeSpace>();
    };
    access.interfaceList = [] {
        return QList<NetworkMonitor::Interface>();
    };
    return access;
}
