#pragma once

#include "gpuinfo.h"
#include "rootprefix.h"

#include <QList>
#include <QObject>

#include <optional>

// Finds the NVIDIA, AMD and Intel adapters, reads their load on every refresh and reports the
// busiest one's load and temperature.
class GpuMonitor : public QObject
{
    Q_OBJECT

public:
    explicit GpuMonitor(QObject *parent = nullptr);

    // Reads /sys under another root (a fixture tree) instead of "/".
    void setRootPrefix(const QString &root);

    QList<GpuInfo> gpus() const;
    int activeIndex() const;
    double maxUsage() const;
    double gpuTemperature() const;

public slots:
    void detectGpus();
    void updateUsage();

private:
    std::optional<double> readUsage(int index) const;
    std::optional<double> readNvidiaUsage(int index) const;
    double readAmdUsage(int index) const;
    double readIntelUsage(int index) const;
    double nvidiaTemperature() const;
    double hwmonTemperature(const QString &devicePath) const;
    std::optional<QString> readTrimmed(const QString &absolutePath) const;

    QList<GpuInfo> m_gpus;
    int m_activeIndex = -1;

    RootPrefix m_root;
};
