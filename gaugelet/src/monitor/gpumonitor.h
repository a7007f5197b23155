#pragma once

#include "drmclientusage.h"
#include "gpuinfo.h"
#include "nvidiasmireader.h"
#include "rootprefix.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// Finds the NVIDIA, AMD and Intel adapters, reads their load on every refresh and reports the
// busiest one's load and temperature. NVIDIA figures come from one long-running nvidia-smi, so
// neither a refresh nor a read of the figures ever waits for a process.
class GpuMonitor : public QObject
{
    Q_OBJECT

public:
    // Monotonic time in nanoseconds.
    using Clock = std::function<qint64()>;

    explicit GpuMonitor(QObject *parent = nullptr);

    // Reads /proc and /sys under another root (a fixture tree) instead of "/".
    void setRootPrefix(const QString &root);
    // Seam for tests that step the time between two refreshes.
    void setClock(Clock clock);

    QList<GpuInfo> gpus() const;
    int activeIndex() const;
    double maxUsage() const;
    double gpuTemperature() const;
    // The long-running nvidia-smi reader, for tests that watch it.
    NvidiaSmiReader *nvidiaReader() const;

public slots:
    void detectGpus();
    void updateUsage();

private:
    // Starts the NVIDIA reader when an NVIDIA adapter is awake, stops it when all sleep.
    void updateNvidiaReader();
    bool isRuntimeSuspended(const QString &devicePath) const;
    std::optional<double> readUsage(int index);
    std::optional<double> readNvidiaUsage(int index) const;
    double readAmdUsage(int index);
    double readIntelUsage(int index);
    std::optional<double> busyPercent(const QString &devicePath,
                                      std::initializer_list<const char *> names) const;
    // Load from the DRM clients' accounting, sampled at most once per refresh.
    std::optional<double> drmClientLoad(int index);
    const DrmClientUsage &sampledDrmClients();
    double nvidiaTemperature(const GpuInfo &gpu) const;
    double hwmonTemperature(const QString &devicePath) const;
    std::optional<QString> readTrimmed(const QString &absolutePath) const;

    QList<GpuInfo> m_gpus;
    int m_activeIndex = -1;

    RootPrefix m_root;
    Clock m_clock;
    DrmClientUsage m_drmClients;
    bool m_drmClientsSampled = false;
    NvidiaSmiReader *m_nvidia;
};
