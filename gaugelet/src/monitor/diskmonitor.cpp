/*
 * Computes how full the root file system is and the combined read and write throughput of whole
 * disks. update() first calls readUsage, which asks the volume query (QStorageInfo on "/" unless
 * replaced). It then calls readIO, which sums sector counters from /proc/diskstats and divides
 * their growth since the previous call by the time elapsed on m_clock. The first readIO call only
 * records a baseline, so the speeds stay 0 until a second call.
 */
#include "diskmonitor.h"

#include "readingrules.h"

#include "kernelfields.h"

#include <QStorageInfo>

#include <array>

using namespace ReadingRules;

namespace {

// /proc/diskstats counts sectors in 512-byte units whatever the device's real sector size.
constexpr quint64 kSectorBytes = 512;

// Whole disks of these kinds; a "p" marks the nvme and mmc partitions. Plain partitions such as
// sda1 pass and are counted with their disk.
const std::array<QLatin1String, 6> kDiskPrefixes = {
    QLatin1String("sd"), QLatin1String("nvme"), QLatin1String("mmc"),
    QLatin1String("vd"), QLatin1String("xvd"),  QLatin1String("hd"),
};

bool isCountedDisk(QByteArrayView name)
{
    // Examples: "sda", "nvme0n1" and "mmcblk0" pass, and "nvme0n1p1" and "mmcblk0p1" are rejected.
    // Names such as "dm-0" fail for lack of a listed prefix.
    if (name.contains('p'))
        return false;
    for (const QLatin1String &prefix : kDiskPrefixes) {
        if (name.startsWith(QByteArrayView(prefix.data(), prefix.size())))
            return true;
    }
    return false;
}

// Bytes per second; 0 when the counter stood still or went backwards.
double ratePerSecond(quint64 current, quint64 previous, qint64 elapsedMs)
{
    // A counter that went backwards yields 0 instead of a wrapped huge delta. Example: 1,048,576
    // bytes over 500 ms gives 2,097,152 bytes per second. The caller guarantees elapsedMs is at
    // least 1.
    const quint64 delta = current >= previous ? current - previous : 0;
    return double(delta) * 1000.0 / double(elapsedMs);
}

std::optional<DiskMonitor::VolumeSpace> queryRootVolume()
{
    // Queried on the real "/" and not through the root prefix; tests replace it with
    // setVolumeQuery instead.
    const QStorageInfo storage(QStringLiteral("/"));
    if (!storage.isValid())
        return std::nullopt;
    return DiskMonitor::VolumeSpace{storage.bytesTotal(), storage.bytesAvailable()};
}

} // namespace

DiskMonitor::DiskMonitor(QObject *parent)
    : QObject(parent)
    , m_volumeQuery(queryRootVolume)
    , m_clock(wallClockMs)
{}

void DiskMonitor::setRootPrefix(const QString &root)
{
    m_root = RootPrefix(root);
}

void DiskMonitor::setVolumeQuery(VolumeQuery query)
{
    m_volumeQuery = std::move(query);
}

void DiskMonitor::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

double DiskMonitor::usage() const
{
    return m_usage;
}

double DiskMonitor::readSpeed() const
{
    return m_readSpeed;
}

double DiskMonitor::writeSpeed() const
{
    return m_writeSpeed;
}

void DiskMonitor::update()
{
    readUsage();
    readIO();
}

void DiskMonitor::readUsage()
{
    const std::optional<VolumeSpace> volume = m_volumeQuery();
    // A zero or negative size would divide by zero, so the previous usage is kept.
    if (!volume || volume->bytesTotal <= 0)
        return;
    // Available bytes leave out space reserved for the superuser, so that space counts as used.
    // Example: a total of 100 GiB with 25 GiB available gives 75.
    const double used = double(volume->bytesTotal) - double(volume->bytesAvailable);
    if (assignIfDifferent(m_usage, used / double(volume->bytesTotal) * 100.0))
        emit usageChanged();
}

void DiskMonitor::readIO()
{
    const std::optional<QByteArray> content = m_root.readAll(QStringLiteral("/proc/diskstats"));
    if (!content)
        return;

    quint64 readBytes = 0;
    quint64 writeBytes = 0;
    forEachLine(*content, [&](QByteArrayView line) {
        const KernelFields parts = splitFields(line);
        // Fields are major, minor, device name, reads completed, reads merged, sectors read (index
        // 5), and so on up to sectors written (index 9). Shorter lines are skipped.
        if (parts.size() < 14 || !isCountedDisk(parts.at(2)))
            return;
        readBytes += parts.at(5).toULongLong() * kSectorBytes;
        writeBytes += parts.at(9).toULongLong() * kSectorBytes;
    });

    const qint64 now = m_clock();
    const qint64 elapsedMs = now - m_lastTime;
    // m_lastTime 0 means no baseline yet. Requiring at least 1 ms avoids dividing by zero, or by a
    // negative span when the clock steps back.
    if (m_lastTime > 0 && elapsedMs >= 1) {
        const double readRate = ratePerSecond(readBytes, m_lastReadBytes, elapsedMs);
        // A rate the publishing rule rejects leaves the previous speed in place.
        if (isPublishableRate(readRate) && assignIfDifferent(m_readSpeed, readRate))
            emit readSpeedChanged();
        const double writeRate = ratePerSecond(writeBytes, m_lastWriteBytes, elapsedMs);
        if (isPublishableRate(writeRate) && assignIfDifferent(m_writeSpeed, writeRate))
            emit writeSpeedChanged();
    }
    // The baseline moves on even when no rate was published, so the next interval is measured from
    // this sample.
    m_lastReadBytes = readBytes;
    m_lastWriteBytes = writeBytes;
    m_lastTime = now;
}
