#pragma once

#include "rootprefix.h"

#include <QObject>

#include <functional>
#include <optional>

// Fill level of the root file system and the disks' combined throughput, refreshed by update().
class DiskMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double usage READ usage NOTIFY usageChanged FINAL)
    Q_PROPERTY(double readSpeed READ readSpeed NOTIFY readSpeedChanged FINAL)
    Q_PROPERTY(double writeSpeed READ writeSpeed NOTIFY writeSpeedChanged FINAL)

public:
    struct VolumeSpace
    {
        qint64 bytesTotal = 0;
        qint64 bytesAvailable = 0;
    };
    // The root file system's size, or nothing when it cannot be queried.
    using VolumeQuery = std::function<std::optional<VolumeSpace>()>;
    // Wall-clock milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    explicit DiskMonitor(QObject *parent = nullptr);

    // Seams for tests: another root for /proc, another volume query, another clock.
    void setRootPrefix(const QString &root);
    void setVolumeQuery(VolumeQuery query);
    void setClock(Clock clock);

    double usage() const;
    double readSpeed() const;
    double writeSpeed() const;

    void update();

signals:
    void usageChanged();
    void readSpeedChanged();
    void writeSpeedChanged();

private:
    void readUsage();
    void readIO();

    double m_usage = 0.0;
    double m_readSpeed = 0.0;
    double m_writeSpeed = 0.0;
    quint64 m_lastReadBytes = 0;
    quint64 m_lastWriteBytes = 0;
    qint64 m_lastTime = 0;

    RootPrefix m_root;
    VolumeQuery m_volumeQuery;
    Clock m_clock;
};
