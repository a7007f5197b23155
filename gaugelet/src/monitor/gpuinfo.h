#pragma once

#include <QString>

// One detected graphics adapter.
struct GpuInfo
{
    enum Vendor { Nvidia = 1, Amd = 2, Intel = 3 };

    // The adapter's DRM device directory, "/sys/class/drm/card0/device".
    QString devicePath;
    // Last load reading in percent, clamped to 0..100.
    double usage = 0.0;
    int vendor = 0;
    // The PCI address the device link resolves to, "0000:00:02.0"; DRM clients name it.
    QString pciAddress;
    // The device reported runtime power state "suspended" at the last refresh (NVIDIA only).
    bool runtimeSuspended = false;
};
