#include "gpumonitor.h"

#include "readingrules.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <chrono>

namespace {

const QString kDrmRoot = QStringLiteral("/sys/class/drm");
// Idle adapters that hold memory show a small load, never more than this.
constexpr double kAmdVramEstimateCap = 10.0;
// Querying a sleeping discrete adapter would wake it.
const QByteArray kSuspendedState = QByteArrayLiteral("suspended");
// amdgpu's own busy file first, then the name older descriptions give it.
constexpr std::initializer_list<const char *> kAmdBusyFiles = {"gpu_busy_percent",
                                                               "gfx_busy_percent"};
// i915 and xe have no busy file; a kernel or driver that adds one wins over the clients.
constexpr std::initializer_list<const char *> kIntelBusyFiles = {"busy_percent"};
// amdgpu clients publish their graphics engine under this name.
const QByteArray kAmdGraphicsEngine = QByteArrayLiteral("gfx");

qint64 steadyClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct VendorId
{
    QLatin1String id;
    GpuInfo::Vendor vendor;
};

// PCI vendor ids as the kernel writes them: lower-case hex.
const std::array<VendorId, 3> kVendors = {{
    {QLatin1String("0x10de"), GpuInfo::Nvidia},
    {QLatin1String("0x1002"), GpuInfo::Amd},
    {QLatin1String("0x8086"), GpuInfo::Intel},
}};

std::optional<GpuInfo::Vendor> vendorOf(const QString &id)
{
    for (const VendorId &known : kVendors) {
        if (id == known.id)
            return known.vendor;
    }
    return std::nullopt;
}

} // namespace

GpuMonitor::GpuMonitor(QObject *parent)
    : QObject(parent)
    , m_clock(&steadyClockNs)
    , m_nvidia(new NvidiaSmiReader(this))
{}

void GpuMonitor::setRootPrefix(const QString &root)
{
    m_root = RootPrefix(root);
    m_drmClients.setRootPrefix(m_root);
}

void GpuMonitor::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_nvidia->setClock(m_clock);
}

QList<GpuInfo> GpuMonitor::gpus() const
{
    return m_gpus;
}

int GpuMonitor::activeIndex() const
{
    return m_activeIndex;
}

double GpuMonitor::maxUsage() const
{
    if (m_activeIndex < 0 || m_activeIndex >= m_gpus.size())
        return 0.0;
    return m_gpus.at(m_activeIndex).usage;
}

double GpuMonitor::gpuTemperature() const
{
    if (m_activeIndex < 0 || m_activeIndex >= m_gpus.size())
        return -1.0;
    const GpuInfo &gpu = m_gpus.at(m_activeIndex);
    return gpu.vendor == GpuInfo::Nvidia ? nvidiaTemperature(gpu)
                                         : hwmonTemperature(gpu.devicePath);
}

NvidiaSmiReader *GpuMonitor::nvidiaReader() const
{
    return m_nvidia;
}

void GpuMonitor::detectGpus()
{
    m_gpus.clear();
    m_activeIndex = -1;
    // The first refresh after detection has no interval to measure clients over.
    m_drmClients.reset();

    static const QRegularExpression cardPattern(QStringLiteral("^card\\d+$"));
    const QStringList entries =
        QDir(m_root.path(kDrmRoot)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    QSet<QString> takenDevices;
    for (const QString &entry : entries) {
        if (!cardPattern.match(entry).hasMatch())
            continue;
        const QString devicePath = kDrmRoot + QLatin1Char('/') + entry + QStringLiteral("/device");
        const std::optional<QString> id = readTrimmed(devicePath + QStringLiteral("/vendor"));
        if (!id)
            continue;
        const std::optional<GpuInfo::Vendor> vendor = vendorOf(*id);
        if (!vendor)
            continue;
        // Several card entries of one physical device count once.
        const QString target = QFile::symLinkTarget(m_root.path(devicePath));
        if (target.isEmpty() || takenDevices.contains(target))
            continue;
        takenDevices.insert(target);
        m_gpus.append({devicePath, 0.0, *vendor, QFileInfo(target).fileName()});
    }
    qDebug() << "[GpuMonitor] Detected" << m_gpus.size() << "GPU(s)";
}

void GpuMonitor::updateUsage()
{
    if (m_gpus.isEmpty()) {
        m_activeIndex = -1;
        return;
    }
    m_drmClientsSampled = false;
    updateNvidiaReader();
    int bestIndex = -1;
    double bestReading = -1.0;
    for (int i = 0; i < m_gpus.size(); ++i) {
        const std::optional<double> reading = readUsage(i);
        if (!reading)
            continue;
        m_gpus[i].usage = std::clamp(*reading, 0.0, 100.0);
        // Compared unclamped, so ties go to the earlier adapter.
        if (*reading > bestReading) {
            bestIndex = i;
            bestReading = *reading;
        }
    }
    m_activeIndex = bestIndex;
    if (bestIndex != -1) {
        qDebug() << "[GpuMonitor] Active GPU:" << bestIndex << "- Max Usage:" << bestReading << "%";
    }
}

// Nothing when the adapter's query timed out and it sits this refresh out.
std::optional<double> GpuMonitor::readUsage(int index)
{
    switch (m_gpus.at(index).vendor) {
    case GpuInfo::Nvidia:
        return readNvidiaUsage(index);
    case GpuInfo::Amd:
        return readAmdUsage(index);
    case GpuInfo::Intel:
        return readIntelUsage(index);
    }
    return 0.0;
}

void GpuMonitor::updateNvidiaReader()
{
    bool anyNvidia = false;
    bool anyAwake = false;
    for (GpuInfo &gpu : m_gpus) {
        if (gpu.vendor != GpuInfo::Nvidia)
            continue;
        anyNvidia = true;
        const bool suspended = isRuntimeSuspended(gpu.devicePath);
        if (suspended && !gpu.runtimeSuspended)
            qDebug() << "[GpuMonitor] NVIDIA GPU" << gpu.pciAddress << "is suspended";
        gpu.runtimeSuspended = suspended;
        anyAwake = anyAwake || !suspended;
    }
    // No nvidia-smi at all on a machine without an NVIDIA adapter.
    if (!anyNvidia)
        return;
    if (anyAwake)
        m_nvidia->ensureRunning();
    else
        m_nvidia->stop();
}

bool GpuMonitor::isRuntimeSuspended(const QString &devicePath) const
{
    const std::optional<QByteArray> state =
        m_root.readFirstLine(devicePath + QStringLiteral("/power/runtime_status"));
    return state && state->trimmed() == kSuspendedState;
}

// A sleeping adapter reads 0; one without a line from the reader yet sits the choice out.
std::optional<double> GpuMonitor::readNvidiaUsage(int index) const
{
    const GpuInfo &gpu = m_gpus.at(index);
    if (gpu.runtimeSuspended)
        return 0.0;
    const std::optional<NvidiaSmiReader::Reading> reading = m_nvidia->reading(gpu.pciAddress);
    if (!reading) {
        qDebug() << "[GpuMonitor] No nvidia-smi figures yet for GPU" << index;
        return std::nullopt;
    }
    return reading->usage;
}

double GpuMonitor::readAmdUsage(int index)
{
    const QString &devicePath = m_gpus.at(index).devicePath;
    if (const std::optional<double> busy = busyPercent(devicePath, kAmdBusyFiles)) {
        if (*busy > 0)
            qDebug() << "[GpuMonitor] AMD GPU" << index << "- GFX Busy:" << *busy << "%";
        return *busy;
    }
    const QByteArray pciAddress = m_gpus.at(index).pciAddress.toLatin1();
    if (sampledDrmClients().publishesEngine(pciAddress, kAmdGraphicsEngine)) {
        const double load = drmClientLoad(index).value_or(0.0);
        if (load > 0)
            qDebug() << "[GpuMonitor] AMD GPU" << index << "- Engine busy:" << load << "%";
        return load;
    }
    // Without a busy figure, the video memory in use stands in for a small load.
    const std::optional<QString> vram =
        readTrimmed(devicePath + QStringLiteral("/mem_info_vram_used"));
    if (!vram)
        return 0.0;
    bool parsed = false;
    const qint64 bytes = vram->toLongLong(&parsed);
    if (!parsed || bytes < 1)
        return 0.0;
    const double estimate = std::min(double(bytes) / 1024.0 / 1024.0, kAmdVramEstimateCap);
    qDebug() << "[GpuMonitor] AMD GPU" << index << "- VRAM Used:" << bytes
             << "-> Estimated usage:" << estimate << "%";
    return estimate;
}

double GpuMonitor::readIntelUsage(int index)
{
    if (const std::optional<double> busy =
            busyPercent(m_gpus.at(index).devicePath, kIntelBusyFiles)) {
        if (*busy > 0)
            qDebug() << "[GpuMonitor] Intel GPU" << index << "- Busy:" << *busy << "%";
        return *busy;
    }
    const double load = drmClientLoad(index).value_or(0.0);
    if (load > 0)
        qDebug() << "[GpuMonitor] Intel GPU" << index << "- Engine busy:" << load << "%";
    return load;
}

// The first of the device's busy files that exists, parsed (0 when it does not parse).
std::optional<double> GpuMonitor::busyPercent(const QString &devicePath,
                                              std::initializer_list<const char *> names) const
{
    for (const char *name : names) {
        if (const std::optional<QString> text =
                readTrimmed(devicePath + QLatin1Char('/') + QLatin1String(name)))
            return ReadingRules::finiteNumber(*text).value_or(0.0);
    }
    return std::nullopt;
}

std::optional<double> GpuMonitor::drmClientLoad(int index)
{
    return sampledDrmClients().busiestEngineLoad(m_gpus.at(index).pciAddress.toLatin1());
}

const DrmClientUsage &GpuMonitor::sampledDrmClients()
{
    if (!m_drmClientsSampled) {
        m_drmClients.sample(m_clock());
        m_drmClientsSampled = true;
    }
    return m_drmClients;
}

double GpuMonitor::nvidiaTemperature(const GpuInfo &gpu) const
{
    if (gpu.runtimeSuspended)
        return -1.0;
    const std::optional<NvidiaSmiReader::Reading> reading = m_nvidia->reading(gpu.pciAddress);
    return reading ? reading->temperature : -1.0;
}

// hwmon directories carry machine-wide numbers, so an adapter's own sensor is hwmon0 only when
// it registered first; the first one of the adapter that has a reading is taken.
double GpuMonitor::hwmonTemperature(const QString &devicePath) const
{
    const QString hwmonDirectory = devicePath + QStringLiteral("/hwmon/");
    const QStringList entries =
        QDir(m_root.path(hwmonDirectory))
            .entryList({QStringLiteral("hwmon*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const std::optional<QString> text =
            readTrimmed(hwmonDirectory + entry + QStringLiteral("/temp1_input"));
        if (!text)
            continue;
        const double celsius = ReadingRules::finiteNumber(*text).value_or(0.0) / 1000.0;
        return celsius > 0 ? celsius : -1.0;
    }
    return -1.0;
}

std::optional<QString> GpuMonitor::readTrimmed(const QString &absolutePath) const
{
    const std::optional<QByteArray> content = m_root.readAll(absolutePath);
    if (!content)
        return std::nullopt;
    return QString::fromUtf8(content->trimmed());
}
