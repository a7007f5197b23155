// The graphics adapters' /sys files and the DRM clients' /proc/<pid>/fdinfo accounting as the GPU
// monitor reads them, through a fixture root: an AMD and an Intel adapter, two processes with a
// DRM file open each. The input is cut into the adapters' files and the two fdinfo files at a
// first and at a second refresh one second later.
#include "fuzzsupport.h"
#include "monitor/gpumonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

const QString kRoot = QStringLiteral("gpu");
const QString kAmdDevice = QStringLiteral("gpu/sys/devices/pci0000:00/0000:03:00.0");
const QString kIntelDevice = QStringLiteral("gpu/sys/devices/pci0000:00/0000:00:02.0");
constexpr qint64 kSecondNs = 1'000'000'000;

struct DrmFile
{
    const char *descriptor;
    const char *fdinfo;
    const char *device;
};
const DrmFile kDrmFiles[] = {
    {"gpu/proc/100/fd/5", "gpu/proc/100/fdinfo/5", "/dev/dri/renderD128"},
    {"gpu/proc/200/fd/7", "gpu/proc/200/fdinfo/7", "/dev/dri/renderD129"},
};
constexpr int kDrmFileCount = int(std::size(kDrmFiles));

// The parts in input order; the fdinfo files come last, first refresh before second.
enum Part {
    AmdBusy,
    AmdVram,
    AmdTemperature,
    IntelBusy,
    IntelTemperature,
    FirstFdinfo,
    SecondFdinfo = FirstFdinfo + kDrmFileCount,
    PartCount = SecondFdinfo + kDrmFileCount,
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "gpu fuzzer: %s\n", what);
    std::abort();
}

void link(const QString &target, const QString &relative)
{
    const QString path = fuzz::path(relative);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !QFile::link(target, path))
        fail("cannot make the fixture's links");
}

// A card entry per adapter whose "device" link resolves to the PCI device directory, and the
// processes' descriptors on the DRM render nodes.
void makeFixture()
{
    fuzz::writeFile(kAmdDevice + QStringLiteral("/vendor"), "0x1002\n");
    fuzz::writeFile(kIntelDevice + QStringLiteral("/vendor"), "0x8086\n");
    fuzz::writeFile(QStringLiteral("gpu/sys/class/drm/card0/dev"), "226:0\n");
    fuzz::writeFile(QStringLiteral("gpu/sys/class/drm/card1/dev"), "226:1\n");
    link(fuzz::path(kAmdDevice), QStringLiteral("gpu/sys/class/drm/card0/device"));
    link(fuzz::path(kIntelDevice), QStringLiteral("gpu/sys/class/drm/card1/device"));
    for (const DrmFile &file : kDrmFiles) {
        link(QString::fromLatin1(file.device), QString::fromLatin1(file.descriptor));
        QDir().mkpath(QFileInfo(fuzz::path(QString::fromLatin1(file.fdinfo))).absolutePath());
    }
}

// An empty part leaves the file out, so the readers that come after a missing one are reached.
void writeOrRemove(const QString &relative, const QByteArray &content)
{
    if (content.isEmpty())
        QFile::remove(fuzz::path(relative));
    else
        fuzz::writeFile(relative, content);
}

void writeAdapterFiles(const QList<QByteArray> &parts)
{
    writeOrRemove(kAmdDevice + QStringLiteral("/gpu_busy_percent"), parts.at(AmdBusy));
    fuzz::writeFile(kAmdDevice + QStringLiteral("/mem_info_vram_used"), parts.at(AmdVram));
    fuzz::writeFile(kAmdDevice + QStringLiteral("/hwmon/hwmon3/temp1_input"),
                    parts.at(AmdTemperature));
    writeOrRemove(kIntelDevice + QStringLiteral("/busy_percent"), parts.at(IntelBusy));
    fuzz::writeFile(kIntelDevice + QStringLiteral("/hwmon/hwmon1/temp1_input"),
                    parts.at(IntelTemperature));
}

void writeFdinfo(const QList<QByteArray> &parts, int first)
{
    for (int index = 0; index < kDrmFileCount; ++index)
        writeOrRemove(QString::fromLatin1(kDrmFiles[index].fdinfo), parts.at(first + index));
}

bool isPercent(double value)
{
    return value >= 0.0 && value <= 100.0;
}

// What the monitor promises whatever the files say: loads within 0..100, a temperature that is
// -1 or a finite reading above zero.
void checkReadings(const GpuMonitor &monitor)
{
    if (!isPercent(monitor.maxUsage()))
        fail("maximum load outside 0..100");
    for (const GpuInfo &gpu : monitor.gpus()) {
        if (!isPercent(gpu.usage))
            fail("adapter load outside 0..100");
    }
    const double temperature = monitor.gpuTemperature();
    if (temperature != -1.0 && !(std::isfinite(temperature) && temperature > 0.0))
        fail("temperature neither -1 nor a reading");
    if (monitor.activeIndex() < -1 || monitor.activeIndex() >= monitor.gpus().size())
        fail("active adapter out of range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool fixtureMade = [] {
        fuzz::initialise("fuzz_gpu");
        makeFixture();
        return true;
    }();
    Q_UNUSED(fixtureMade);
    const QList<QByteArray> parts = fuzz::split(data, size, PartCount);
    writeAdapterFiles(parts);
    writeFdinfo(parts, FirstFdinfo);

    qint64 now = 1'700'000'000 * kSecondNs;
    GpuMonitor monitor;
    monitor.setRootPrefix(fuzz::path(kRoot));
    monitor.setClock([&now] { return now; });
    monitor.detectGpus();
    if (monitor.gpus().size() != 2)
        fail("the fixture's two adapters were not found");
    monitor.updateUsage();
    checkReadings(monitor);

    now += kSecondNs;
    writeFdinfo(parts, SecondFdinfo);
    monitor.updateUsage();
    checkReadings(monitor);
    return 0;
}
