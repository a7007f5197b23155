/*
 * Checks how GpuMonitor finds adapters under /sys/class/drm, reads each adapter's load and
 * temperature, and picks the active adapter. GpuFixture builds a fixture tree with PCI device
 * directories, card links, /proc fd and fdinfo entries for DRM clients and a scripted nvidia-smi,
 * and gives the monitor a nanosecond clock that the tests advance. Each test calls detectGpus to
 * build the records and updateUsage to refresh them, then reads activeIndex, maxUsage, gpus and
 * gpuTemperature. NVIDIA figures come from a long-running reader process, so those tests poll with
 * deadlines; sysfs and fdinfo loads are read during updateUsage itself.
 */
#include "monitor/gpumonitor.h"
#include "nvidiasmistandin.h"

#include <fixturetree.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Vendor file contents in the kernel's lower-case hex form; noKnownAdapter shows that an
// upper-case id is not recognised.
const QByteArray kNvidia = "0x10de";
const QByteArray kAmd = "0x1002";
const QByteArray kIntel = "0x8086";

// The nvidia-smi lines name the adapter at kNvidiaSlot with an eight-digit domain,
// 00000000:01:00.0, and nvidiaReading expects that form to match this slot.
const QString kIntelSlot = QStringLiteral("0000:00:02.0");
const QString kNvidiaSlot = QStringLiteral("0000:01:00.0");
const QString kOtherSlot = QStringLiteral("0000:03:00.0");
// The monitor's clock counts nanoseconds, so i915 busy nanoseconds over one kSecondNs step give
// the load fraction directly.
constexpr qint64 kSecondNs = 1000000000;

// One open DRM file of a process: its fd link and the engine counters its fdinfo shows at the
// first and at the second refresh (empty: the file is not open then).
struct DrmFile
{
    int pid = 0;
    int fd = 0;
    // Written as drm-pdev; a client counts toward an adapter only when this is that adapter's PCI
    // slot.
    QString pdev;
    // Files that share a client id count once, even when reached through several descriptors or
    // processes.
    int clientId = 0;
    QByteArray before;
    QByteArray after;
    // Where the fd link points; a target such as /dev/null makes the monitor skip the descriptor.
    QByteArray target = "/dev/dri/renderD128";
};
using DrmFiles = QList<DrmFile>;

// An i915 or amdgpu engine counter: busy nanoseconds.
QByteArray engineNs(const char *engine, qint64 ns)
{
    // The i915 and amdgpu form: drm-engine-<engine>, a tab, the busy count and an ns suffix.
    return "drm-engine-" + QByteArray(engine) + ":\t" + QByteArray::number(ns) + " ns\n";
}

// An xe engine counter: busy GPU cycles and the GPU clock's cycles at the same moment.
QByteArray engineCycles(const char *engine, qint64 busy, qint64 total)
{
    // Two lines per engine; without the total-cycles line the xe load is 0 (see the row "xe,
    // cycles without a clock").
    return "drm-cycles-" + QByteArray(engine) + ":\t" + QByteArray::number(busy) +
           "\ndrm-total-cycles-" + QByteArray(engine) + ":\t" + QByteArray::number(total) + '\n';
}

// A /sys tree with DRM card entries linked to PCI devices, and a stand-in nvidia-smi.
struct GpuFixture
{
    GpuFixture()
    {
        // Every /sys and /proc path the monitor reads then resolves inside the fixture tree.
        gpu.setRootPrefix(tree.root());
        gpu.setClock([this] { return now; });
    }

    QString devicePath(const QString &slot) const
    {
        // Tree-relative with no leading slash, the form writeFile and makeDir take.
        return QStringLiteral("sys/devices/pci0000:00/") + slot;
    }

    void addDevice(const QString &slot, const QByteArray &vendor)
    {
        tree.writeFile(devicePath(slot) + QStringLiteral("/vendor"), vendor + '\n');
    }

    // A card entry the way the kernel links it: /sys/class/drm/<entry> points into the PCI
    // device's drm directory, whose "device" points back up at the device.
    void addCardEntry(const QString &entry, const QString &slot)
    {
        // The relative targets resolve from sys/class/drm/<entry> to
        // devices/pci0000:00/<slot>/drm/<entry>, and from its device link three levels up to the
        // slot directory, so the monitor reaches the vendor and load files through card/device.
        const QString drmEntry = devicePath(slot) + QStringLiteral("/drm/") + entry;
        tree.makeDir(drmEntry);
        tree.makeSymlink(QStringLiteral("../../../") + slot, drmEntry + QStringLiteral("/device"));
        tree.makeSymlink(QStringLiteral("../../devices/pci0000:00/") + slot +
                             QStringLiteral("/drm/") + entry,
                         QStringLiteral("sys/class/drm/") + entry);
    }

    void addCard(const QString &card, const QString &slot, const QByteArray &vendor)
    {
        addDevice(slot, vendor);
        addCardEntry(card, slot);
    }

    void writeDeviceFile(const QString &slot, const QString &name, const QByteArray &content)
    {
        tree.writeFile(devicePath(slot) + QLatin1Char('/') + name, content);
    }

    // Writes the device file of whichever slot became record i.
    void writeRecordFile(int index, const QString &name, const QByteArray &content)
    {
        // The monitor sets record order, not the order cards were added, so files are placed by
        // record. devicePath is absolute without the root prefix; mid(1) drops its slash, and the
        // write passes through the card links.
        const QString path = gpu.gpus().at(index).devicePath;
        tree.writeFile(path.mid(1) + QLatin1Char('/') + name, content);
    }

    void useNvidiaSmi(const QByteArray &lines)
    {
        // A new tool replaces any earlier one; setLines gives the CSV lines it prints, and tests
        // change them later to watch the figures follow.
        nvidiaSmi = std::make_unique<NvidiaSmiStandIn>(tree);
        nvidiaSmi->setLines(lines);
    }

    // Refreshes until the NVIDIA reader's first lines made an adapter active.
    bool refreshUntilActive()
    {
        // The reader delivers asynchronously, so each pass refreshes and then runs the event loop
        // for 20 ms through qWait, for up to 5 s.
        QDeadlineTimer deadline(5000);
        for (gpu.updateUsage(); gpu.activeIndex() < 0 && !deadline.hasExpired(); gpu.updateUsage())
            QTest::qWait(20);
        return gpu.activeIndex() >= 0;
    }

    bool refreshUntilUsage(int index, double usage)
    {
        QDeadlineTimer deadline(5000);
        // An exact comparison works because the expected loads are whole numbers parsed from the
        // tool's lines.
        for (gpu.updateUsage(); gpu.gpus().at(index).usage != usage && !deadline.hasExpired();
             gpu.updateUsage())
            QTest::qWait(20);
        return gpu.gpus().at(index).usage == usage;
    }

    QString procFile(int pid, const char *directory, int fd) const
    {
        // Gives proc/<pid>/fd/<fd> or proc/<pid>/fdinfo/<fd>, the pair the monitor reads for each
        // descriptor.
        return QStringLiteral("proc/%1/%2/%3").arg(pid).arg(QLatin1String(directory)).arg(fd);
    }

    void openDrmFile(const QByteArray &driver, const DrmFile &file, const QByteArray &engines)
    {
        const QString link = procFile(file.pid, "fd", file.fd);
        // Any earlier link at this descriptor is removed so the new one, possibly with another
        // target, can be made.
        QFile::remove(tree.path(link));
        tree.makeDir(QStringLiteral("proc/%1/fd").arg(file.pid));
        tree.makeSymlink(QString::fromLatin1(file.target), link);
        // The fdinfo starts with the generic pos, flags, mnt_id and ino lines, then drm-driver,
        // drm-client-id and drm-pdev, then the engine counters passed in.
        tree.writeFile(procFile(file.pid, "fdinfo", file.fd),
                       "pos:\t0\nflags:\t02100002\nmnt_id:\t26\nino:\t1053\n"
                       "drm-driver:\t" +
                           driver + "\ndrm-client-id:\t" + QByteArray::number(file.clientId) +
                           "\ndrm-pdev:\t" + file.pdev.toLatin1() + '\n' + engines);
    }

    void closeDrmFile(const DrmFile &file)
    {
        QFile::remove(tree.path(procFile(file.pid, "fd", file.fd)));
        QFile::remove(tree.path(procFile(file.pid, "fdinfo", file.fd)));
    }

    // The files as they are at the first (false) or the second (true) refresh.
    void showDrmFiles(const QByteArray &driver, const DrmFiles &files, bool second)
    {
        for (const DrmFile &file : files) {
            const QByteArray &engines = second ? file.after : file.before;
            // Empty counter text means the file is not open at this refresh, so its fd link and
            // fdinfo are removed.
            if (engines.isEmpty())
                closeDrmFile(file);
            else
                openDrmFile(driver, file, engines);
        }
    }

    // A process whose descriptors cannot be listed, though its fdinfo would read.
    void makeUnlistable(int pid)
    {
        // Replacing the fd directory with a plain file makes listing fail while fdinfo stays
        // readable; the unlistable row in intelClientLoad expects that process's load to be left
        // out.
        QDir(tree.path(QStringLiteral("proc/%1/fd").arg(pid))).removeRecursively();
        tree.writeFile(QStringLiteral("proc/%1/fd").arg(pid), "not a directory\n");
    }

    // The load at the second of two refreshes one second apart.
    double loadOverOneSecond(const QByteArray &driver, const DrmFiles &files)
    {
        // detectGpus must come before the first refresh, which only records baselines; the second
        // refresh, one second later, turns the counter changes into load.
        showDrmFiles(driver, files, false);
        gpu.detectGpus();
        gpu.updateUsage();
        now += kSecondNs;
        showDrmFiles(driver, files, true);
        gpu.updateUsage();
        return gpu.maxUsage();
    }

    FixtureTree tree;
    std::unique_ptr<NvidiaSmiStandIn> nvidiaSmi;
    qint64 now = 0;
    // Declared last, so it is destroyed first: the monitor, and with it the reader process (see
    // destroyedMonitorLeavesNoChild), goes before the tool and the tree.
    GpuMonitor gpu;
};

} // namespace

// DrmFiles is used as a QTest data column, which needs a registered metatype.
Q_DECLARE_METATYPE(DrmFiles)

class TestGpuMonitor : public QObject
{
    Q_OBJECT

private slots:
    void noKnownAdapter_data();
    void noKnownAdapter();
    void oneRecordPerDevice();
    void nvidiaReading_data();
    void nvidiaReading();
    void nvidiaFiguresFollowLines();
    void readsNeverStartAProcess();
    void nvidiaWithoutFiguresSitsOut();
    void missingNvidiaSmiSkipsRecord();
    void crashingNvidiaSmiSitsOut();
    void nvidiaTemperature_data();
    void nvidiaTemperature();
    void nvidiaFailureGivesNoTemperature();
    void suspendedAdapterSpawnsNothing();
    void suspendStopsReaderAndWakeRestartsIt();
    void machineWithoutNvidiaSpawnsNothing();
    void destroyedMonitorLeavesNoChild();
    void amdReading_data();
    void amdReading();
    void intelReading_data();
    void intelReading();
    void intelClientLoad_data();
    void intelClientLoad();
    void intelBusyFileWinsOverClients();
    void newClientProcessFoundWithinFiveRefreshes();
    void amdClientLoad_data();
    void amdClientLoad();
    void tieGoesToEarlierRecord();
    void unclampedReadingWins();
    void temperature_data();
    void temperature();
};

void TestGpuMonitor::noKnownAdapter_data()
{
    QTest::addColumn<QByteArray>("vendor");
    QTest::addColumn<QString>("entry");

    // Every row must give no record: no drm directory, an unknown vendor, an upper-case vendor id,
    // a connector entry, a render node, and a device without a vendor file.
    QTest::newRow("no drm directory") << QByteArray() << QString();
    QTest::newRow("virtio adapter") << QByteArray("0x1af4") << QStringLiteral("card0");
    QTest::newRow("upper-case nvidia id") << QByteArray("0x10DE") << QStringLiteral("card0");
    QTest::newRow("connector entry") << kNvidia << QStringLiteral("card0-HDMI-A-1");
    QTest::newRow("render node") << kAmd << QStringLiteral("renderD128");
    QTest::newRow("no vendor file") << QByteArray("-") << QStringLiteral("card0");
}

void TestGpuMonitor::noKnownAdapter()
{
    QFETCH(QByteArray, vendor);
    QFETCH(QString, entry);
    GpuFixture fixture;
    if (!entry.isEmpty()) {
        if (vendor != "-")
            fixture.addDevice(QStringLiteral("0000:01:00.0"), vendor);
        fixture.tree.makeDir(fixture.devicePath(QStringLiteral("0000:01:00.0")));
        fixture.addCardEntry(entry, QStringLiteral("0000:01:00.0"));
    }

    fixture.gpu.detectGpus();
    fixture.gpu.updateUsage();

    // With no record the monitor gives its empty answers: activeIndex -1, maxUsage 0 and
    // temperature -1.
    QVERIFY(fixture.gpu.gpus().isEmpty());
    QCOMPARE(fixture.gpu.activeIndex(), -1);
    QCOMPARE(fixture.gpu.maxUsage(), 0.0);
    QCOMPARE(fixture.gpu.gpuTemperature(), -1.0);
}

void TestGpuMonitor::oneRecordPerDevice()
{
    GpuFixture fixture;
    // card0 and card1 are two entries of one AMD device at 03:00.0. Detection must make one record
    // of them, and the second detectGpus must not add duplicates.
    fixture.addCard(QStringLiteral("card0"), QStringLiteral("0000:03:00.0"), kAmd);
    fixture.addCardEntry(QStringLiteral("card1"), QStringLiteral("0000:03:00.0"));
    fixture.addCard(QStringLiteral("card2"), QStringLiteral("0000:00:02.0"), kIntel);

    fixture.gpu.detectGpus();
    fixture.gpu.detectGpus();

    const QList<GpuInfo> gpus = fixture.gpu.gpus();
    QCOMPARE(gpus.size(), 2);
    QList<int> vendors;
    for (const GpuInfo &gpu : gpus) {
        QVERIFY2(gpu.devicePath.startsWith(QStringLiteral("/sys/class/drm/card")) &&
                     gpu.devicePath.endsWith(QStringLiteral("/device")),
                 qPrintable(gpu.devicePath));
        QCOMPARE(gpu.usage, 0.0);
        vendors.append(gpu.vendor);
    }
    // Record order is not asserted, so the vendors are compared after sorting.
    std::sort(vendors.begin(), vendors.end());
    QCOMPARE(vendors, (QList<int>{GpuInfo::Amd, GpuInfo::Intel}));
}

void TestGpuMonitor::nvidiaReading_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<double>("usage");

    // Columns follow the query in readsNeverStartAProcess: index, bus id, GPU and memory
    // utilisation, memory used and total, temperature. The rows expect the larger utilisation,
    // clamped to 100, and 5 for an idle adapter that holds memory.
    QTest::newRow("idle, memory held")
        << QByteArray("0, 00000000:01:00.0, 0, 0, 512, 8192, 40\n") << 5.0;
    QTest::newRow("busy") << QByteArray("0, 00000000:01:00.0, 37, 12, 2048, 8192, 40\n") << 37.0;
    QTest::newRow("memory busier")
        << QByteArray("0, 00000000:01:00.0, 12, 48, 2048, 8192, 40\n") << 48.0;
    QTest::newRow("over 100") << QByteArray("0, 00000000:01:00.0, 150, 0, 1, 1, 40\n") << 100.0;
    // Every adapter reads its own line, found by its PCI address.
    QTest::newRow("own line of several")
        << QByteArray("0, 00000000:02:00.0, 5, 1, 1, 2, 40\n"
                      "1, 00000000:01:00.0, 37, 12, 2048, 8192, 40\n")
        << 37.0;
    // No line carries 01:00.0, so the line whose index column is 0 is used, although it comes
    // second.
    QTest::newRow("first adapter's line without a match")
        << QByteArray("1, 00000000:03:00.0, 5, 1, 1, 2, 40\n"
                      "0, 00000000:02:00.0, 37, 12, 2048, 8192, 40\n")
        << 37.0;
}

void TestGpuMonitor::nvidiaReading()
{
    QFETCH(QByteArray, lines);
    QFETCH(double, usage);
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kNvidiaSlot, kNvidia);
    fixture.useNvidiaSmi(lines);
    fixture.gpu.detectGpus();

    // NVIDIA loads come only from the reader's output, so the test polls until the record turns
    // active.
    QVERIFY(fixture.refreshUntilActive());

    QCOMPARE(fixture.gpu.activeIndex(), 0);
    QCOMPARE(fixture.gpu.gpus().at(0).usage, usage);
    QCOMPARE(fixture.gpu.maxUsage(), usage);
}

void TestGpuMonitor::nvidiaFiguresFollowLines()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kNvidiaSlot, kNvidia);
    fixture.useNvidiaSmi("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    fixture.gpu.detectGpus();
    QVERIFY(fixture.refreshUntilActive());
    QCOMPARE(fixture.gpu.maxUsage(), 37.0);
    QCOMPARE(fixture.gpu.gpuTemperature(), 64.0);

    fixture.nvidiaSmi->setLines("0, 00000000:01:00.0, 81, 12, 2048, 8192, 77\n");

    // The comma expression refreshes before each maxUsage read, so QTRY_COMPARE keeps refreshing
    // until the new line has been taken in.
    QTRY_COMPARE((fixture.gpu.updateUsage(), fixture.gpu.maxUsage()), 81.0);
    QTRY_COMPARE(fixture.gpu.gpuTemperature(), 77.0);
}

// One reader for every refresh and every read of the figures: none starts a process.
void TestGpuMonitor::readsNeverStartAProcess()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kNvidiaSlot, kNvidia);
    fixture.useNvidiaSmi("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    fixture.gpu.detectGpus();
    // detectGpus alone starts no reader.
    QVERIFY(fixture.nvidiaSmi->calls().isEmpty());
    QVERIFY(fixture.refreshUntilActive());

    for (int i = 0; i < 5; ++i) {
        fixture.gpu.updateUsage();
        for (int j = 0; j < 10; ++j)
            QCOMPARE(fixture.gpu.gpuTemperature(), 64.0);
    }

    // The tool's recorded calls must be this one looping query, repeated by -lms 1000, after five
    // refreshes and fifty temperature reads.
    QCOMPARE(fixture.nvidiaSmi->calls(),
             QByteArray("--query-gpu=index,pci.bus_id,utilization.gpu,utilization.memory,"
                        "memory.used,memory.total,temperature.gpu "
                        "--format=csv,noheader,nounits -lms 1000\n"));
}

// A tool that prints nothing yet costs no wait; the record sits the choice out.
void TestGpuMonitor::nvidiaWithoutFiguresSitsOut()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kNvidiaSlot, kNvidia);
    fixture.addCard(QStringLiteral("card1"), kIntelSlot, kIntel);
    fixture.writeDeviceFile(kIntelSlot, QStringLiteral("busy_percent"), "20\n");
    fixture.useNvidiaSmi("0, 00000000:01:00.0, 30, 0, 1, 100, 50\n");
    // hang makes the tool print nothing, so the NVIDIA record has no figures yet.
    fixture.nvidiaSmi->setMode("hang");
    fixture.gpu.detectGpus();
    // Record order is not fixed, so the NVIDIA index is looked up.
    const int nvidia = fixture.gpu.gpus().at(0).vendor == GpuInfo::Nvidia ? 0 : 1;
    QElapsedTimer timer;
    timer.start();

    fixture.gpu.updateUsage();

    // updateUsage must not wait for the silent tool, and the Intel busy_percent of 20 decides the
    // active record.
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(fixture.gpu.activeIndex(), 1 - nvidia);
    QCOMPARE(fixture.gpu.maxUsage(), 20.0);
    QCOMPARE(fixture.gpu.gpus().at(nvidia).usage, 0.0);
    // The reader keeps running while it is silent.
    QVERIFY(fixture.gpu.nvidiaReader()->isRunning());

    fixture.nvidiaSmi->setMode({});
    // Once the tool prints, its 30 beats the Intel 20 and the NVIDIA record becomes active.
    QVERIFY(fixture.refreshUntilUsage(nvidia, 30.0));
    QCOMPARE(fixture.gpu.activeIndex(), nvidia);
}

void TestGpuMonitor::missingNvidiaSmiSkipsRecord()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kNvidiaSlot, kNvidia);
    fixture.tree.makeDir(QStringLiteral("emptybin"));
    // PATH holds only an empty directory, so nvidia-smi cannot be found; the monitor must log
    // exactly this warning and schedule a restart.
    fixture.tree.setEnv("PATH", fixture.tree.path(QStringLiteral("emptybin")).toLocal8Bit());
    fixture.gpu.detectGpus();
    QSignalSpy restarts(fixture.gpu.nvidiaReader(), &NvidiaSmiReader::restartScheduled);
    QTest::ignoreMessage(QtWarningMsg,
                         "[GpuMonitor] nvidia-smi could not be started - restarting in 1000 ms");

    fixture.gpu.updateUsage();
    // The signal may already have fired inside updateUsage, so the count is checked before
    // waiting.
    QVERIFY(restarts.count() == 1 || restarts.wait(5000));
    fixture.gpu.updateUsage();

    // Unlike a suspended adapter, a record whose tool cannot start is not active at all.
    QCOMPARE(fixture.gpu.activeIndex(), -1);
    QCOMPARE(fixture.gpu.maxUsage(), 0.0);
    QCOMPARE(fixture.gpu.gpuTemperature(), -1.0);
}

// A crash drops the tool's figures: the record keeps its last load and sits out until the
// restarted tool delivers.
void TestGpuMonitor::crashingNvidiaSmiSitsOut()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kNvidiaSlot, kNvidia);
    fixture.useNvidiaSmi("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    fixture.gpu.detectGpus();
    QVERIFY(fixture.refreshUntilActive());
    QSignalSpy restarts(fixture.gpu.nvidiaReader(), &NvidiaSmiReader::restartScheduled);
    QTest::ignoreMessage(QtWarningMsg, "[GpuMonitor] nvidia-smi crashed - restarting in 1000 ms");

    // crash makes the tool die while running; the crash warning and a scheduled restart are
    // expected.
    fixture.nvidiaSmi->setMode("crash");
    QVERIFY(restarts.wait(5000));
    fixture.gpu.updateUsage();

    QCOMPARE(fixture.gpu.activeIndex(), -1);
    // The record keeps the 37 it had before the crash but is not chosen, so maxUsage is 0.
    QCOMPARE(fixture.gpu.gpus().at(0).usage, 37.0);
    QCOMPARE(fixture.gpu.maxUsage(), 0.0);
    QCOMPARE(fixture.gpu.gpuTemperature(), -1.0);
}

void TestGpuMonitor::nvidiaTemperature_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<double>("expected");

    QTest::newRow("nvidia") << QByteArray("0, 00000000:01:00.0, 10, 0, 100, 1000, 65\n") << 65.0;
    // With two lines the adapter reads the temperature of its own bus id, 65, not the other
    // adapter's 70.
    QTest::newRow("nvidia, two adapters")
        << QByteArray("0, 00000000:01:00.0, 10, 0, 100, 1000, 65\n"
                      "1, 00000000:02:00.0, 10, 0, 100, 1000, 70\n")
        << 65.0;
    // A temperature of zero or [N/A] means no reading: -1.
    QTest::newRow("nvidia zero") << QByteArray("0, 00000000:01:00.0, 10, 0, 100, 1000, 0\n")
                                 << -1.0;
    QTest::newRow("nvidia without a sensor")
        << QByteArray("0, 00000000:01:00.0, 10, 0, 100, 1000, [N/A]\n") << -1.0;
}

void TestGpuMonitor::nvidiaTemperature()
{
    QFETCH(QByteArray, lines);
    QFETCH(double, expected);
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kNvidiaSlot, kNvidia);
    fixture.useNvidiaSmi(lines);
    fixture.gpu.detectGpus();
    // Before any refresh there is no NVIDIA figure, so the temperature is -1.
    QCOMPARE(fixture.gpu.gpuTemperature(), -1.0);

    QVERIFY(fixture.refreshUntilActive());

    QCOMPARE(fixture.gpu.gpuTemperature(), expected);
}

void TestGpuMonitor::nvidiaFailureGivesNoTemperature()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kNvidiaSlot, kNvidia);
    fixture.useNvidiaSmi("0, 00000000:01:00.0, 10, 0, 100, 1000, 65\n");
    // exit 3 makes the tool end with that code, which the warning must name.
    fixture.nvidiaSmi->setMode("exit 3");
    fixture.gpu.detectGpus();
    QSignalSpy restarts(fixture.gpu.nvidiaReader(), &NvidiaSmiReader::restartScheduled);
    QTest::ignoreMessage(QtWarningMsg,
                         "[GpuMonitor] nvidia-smi exited with code 3 - restarting in 1000 ms");

    fixture.gpu.updateUsage();
    QVERIFY(restarts.wait(5000));
    fixture.gpu.updateUsage();

    // After the failure no temperature remains.
    QCOMPARE(fixture.gpu.gpuTemperature(), -1.0);
}

// A sleeping discrete adapter is never queried: that would wake it.
void TestGpuMonitor::suspendedAdapterSpawnsNothing()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kNvidiaSlot, kNvidia);
    fixture.useNvidiaSmi("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    // The runtime status is suspended before detection. The record still counts as active with 0
    // load, and no reader may start.
    fixture.writeDeviceFile(kNvidiaSlot, QStringLiteral("power/runtime_status"), "suspended\n");
    fixture.gpu.detectGpus();

    for (int i = 0; i < 3; ++i)
        fixture.gpu.updateUsage();

    QCOMPARE(fixture.gpu.activeIndex(), 0);
    QCOMPARE(fixture.gpu.maxUsage(), 0.0);
    QCOMPARE(fixture.gpu.gpuTemperature(), -1.0);
    QVERIFY(!fixture.gpu.nvidiaReader()->isRunning());
    // Waiting 200 ms gives a late start time to show up in calls().
    QTest::qWait(200);
    QVERIFY(fixture.nvidiaSmi->calls().isEmpty());
}

void TestGpuMonitor::suspendStopsReaderAndWakeRestartsIt()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kNvidiaSlot, kNvidia);
    fixture.useNvidiaSmi("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    fixture.writeDeviceFile(kNvidiaSlot, QStringLiteral("power/runtime_status"), "active\n");
    fixture.gpu.detectGpus();
    QVERIFY(fixture.refreshUntilActive());
    // pids() lists the tool processes started so far; the first is the reader that runs before the
    // suspend.
    const qint64 firstReader = fixture.nvidiaSmi->pids().constFirst();

    // A suspend during the run must stop the reader at the next refresh and end its process.
    fixture.writeDeviceFile(kNvidiaSlot, QStringLiteral("power/runtime_status"), "suspended\n");
    fixture.gpu.updateUsage();

    QVERIFY(!fixture.gpu.nvidiaReader()->isRunning());
    QCOMPARE(fixture.gpu.activeIndex(), 0);
    QCOMPARE(fixture.gpu.maxUsage(), 0.0);
    QCOMPARE(fixture.gpu.gpuTemperature(), -1.0);
    QTRY_VERIFY(processIsGone(firstReader));

    fixture.writeDeviceFile(kNvidiaSlot, QStringLiteral("power/runtime_status"), "active\n");
    QVERIFY(fixture.refreshUntilUsage(0, 37.0));
    QCOMPARE(fixture.gpu.gpuTemperature(), 64.0);
    // Waking starts a second process; the first is not reused.
    QCOMPARE(fixture.nvidiaSmi->pids().size(), 2);
}

void TestGpuMonitor::machineWithoutNvidiaSpawnsNothing()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), QStringLiteral("0000:03:00.0"), kAmd);
    fixture.addCard(QStringLiteral("card1"), kIntelSlot, kIntel);
    // Lines are available, yet with no NVIDIA card no refresh or temperature read may start the
    // tool.
    fixture.useNvidiaSmi("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    fixture.gpu.detectGpus();

    for (int i = 0; i < 3; ++i) {
        fixture.gpu.updateUsage();
        fixture.gpu.gpuTemperature();
    }

    QVERIFY(!fixture.gpu.nvidiaReader()->isRunning());
    QTest::qWait(200);
    QVERIFY(fixture.nvidiaSmi->calls().isEmpty());
}

void TestGpuMonitor::destroyedMonitorLeavesNoChild()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kNvidiaSlot, kNvidia);
    fixture.useNvidiaSmi("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    // Built apart from the fixture's monitor so it can be destroyed while the tool still runs; it
    // gets no test clock.
    auto monitor = std::make_unique<GpuMonitor>();
    monitor->setRootPrefix(fixture.tree.root());
    monitor->detectGpus();
    QTRY_COMPARE((monitor->updateUsage(), monitor->maxUsage()), 37.0);
    const qint64 pid = fixture.nvidiaSmi->pids().constFirst();

    // Destroying the monitor must end the reader process it started.
    monitor.reset();

    QTRY_VERIFY(processIsGone(pid));
}

void TestGpuMonitor::amdReading_data()
{
    QTest::addColumn<QByteArray>("gpuBusy");
    QTest::addColumn<QByteArray>("busy");
    QTest::addColumn<QByteArray>("vram");
    QTest::addColumn<double>("usage");

    const QByteArray none;
    // Precedence these rows require: gpu_busy_percent, then gfx_busy_percent, then a VRAM
    // estimate, and a busy file reading 0 still wins over VRAM. 100 MiB of VRAM reads 10 and 5 MiB
    // reads 5.
    QTest::newRow("busy percent") << none << QByteArray("63\n") << QByteArray("104857600\n")
                                  << 63.0;
    QTest::newRow("busy zero, vram ignored")
        << none << QByteArray("0\n") << QByteArray("104857600\n") << 0.0;
    // An unparsable busy file with no VRAM file gives 0.
    QTest::newRow("busy unparsable") << none << QByteArray("busy\n") << none << 0.0;
    QTest::newRow("100 MiB of vram") << none << none << QByteArray("104857600\n") << 10.0;
    QTest::newRow("5 MiB of vram") << none << none << QByteArray("5242880\n") << 5.0;
    QTest::newRow("no vram used") << none << none << QByteArray("0\n") << 0.0;
    QTest::newRow("vram unparsable") << none << none << QByteArray("lots\n") << 0.0;
    QTest::newRow("neither file") << none << none << none << 0.0;
    // amdgpu's own name for the file.
    QTest::newRow("gpu busy percent")
        << QByteArray("71\n") << none << QByteArray("104857600\n") << 71.0;
    QTest::newRow("gpu busy percent first")
        << QByteArray("71\n") << QByteArray("63\n") << none << 71.0;
    QTest::newRow("gpu busy zero") << QByteArray("0\n") << none << QByteArray("104857600\n") << 0.0;
    // Not a number is no load, and never wins over a real one.
    QTest::newRow("gpu busy nan") << QByteArray("nan\n") << none << none << 0.0;
    QTest::newRow("gpu busy inf") << QByteArray("inf\n") << none << none << 0.0;
}

void TestGpuMonitor::amdReading()
{
    QFETCH(QByteArray, gpuBusy);
    QFETCH(QByteArray, busy);
    QFETCH(QByteArray, vram);
    QFETCH(double, usage);
    GpuFixture fixture;
    const QString slot = QStringLiteral("0000:03:00.0");
    fixture.addCard(QStringLiteral("card0"), slot, kAmd);
    // A file is written only when its column is non-empty, so an empty column means the file is
    // missing.
    if (!busy.isEmpty())
        fixture.writeDeviceFile(slot, QStringLiteral("gfx_busy_percent"), busy);
    if (!gpuBusy.isEmpty())
        fixture.writeDeviceFile(slot, QStringLiteral("gpu_busy_percent"), gpuBusy);
    if (!vram.isEmpty())
        fixture.writeDeviceFile(slot, QStringLiteral("mem_info_vram_used"), vram);
    fixture.gpu.detectGpus();

    fixture.gpu.updateUsage();

    QCOMPARE(fixture.gpu.activeIndex(), 0);
    QCOMPARE(fixture.gpu.maxUsage(), usage);
}

void TestGpuMonitor::intelReading_data()
{
    QTest::addColumn<QByteArray>("busy");
    QTest::addColumn<double>("usage");

    // busy_percent is read as it stands. Unparsable, NaN, -inf or a missing file give 0, and this
    // tree has no DRM clients to fall back on.
    QTest::newRow("busy percent") << QByteArray("25\n") << 25.0;
    QTest::newRow("unparsable") << QByteArray("n/a\n") << 0.0;
    QTest::newRow("nan") << QByteArray("nan\n") << 0.0;
    QTest::newRow("negative inf") << QByteArray("-inf\n") << 0.0;
    QTest::newRow("no file") << QByteArray() << 0.0;
}

void TestGpuMonitor::intelReading()
{
    QFETCH(QByteArray, busy);
    QFETCH(double, usage);
    GpuFixture fixture;
    const QString slot = QStringLiteral("0000:00:02.0");
    fixture.addCard(QStringLiteral("card0"), slot, kIntel);
    if (!busy.isEmpty())
        fixture.writeDeviceFile(slot, QStringLiteral("busy_percent"), busy);
    fixture.gpu.detectGpus();

    fixture.gpu.updateUsage();

    QCOMPARE(fixture.gpu.activeIndex(), 0);
    QCOMPARE(fixture.gpu.maxUsage(), usage);
}

void TestGpuMonitor::intelClientLoad_data()
{
    QTest::addColumn<QByteArray>("driver");
    QTest::addColumn<DrmFiles>("files");
    QTest::addColumn<QList<int>>("unlistable");
    QTest::addColumn<double>("load");

    const QString own = kIntelSlot;
    // One millisecond in nanoseconds, so the i915 counters below are written in milliseconds of
    // busy time.
    const qint64 ms = 1000000;
    // Per driver, the same cases: i915 counts busy nanoseconds against the wall clock, xe busy
    // cycles against the GPU clock (1000 cycles in the interval here).
    struct Counters
    {
        QByteArray driver;
        // Returns one engine's counter text for busyMs at the given second. i915 ignores the
        // second; xe uses it for the GPU clock.
        std::function<QByteArray(const char *engine, qint64 busyMs, qint64 atSecond)> counter;
        const char *render;
        const char *copy;
    };
    const QList<Counters> drivers = {
        {"i915",
         [ms](const char *engine, qint64 busyMs, qint64) { return engineNs(engine, busyMs * ms); },
         "render", "copy"},
        {"xe",
         [](const char *engine, qint64 busyMs, qint64 atSecond) {
             // Total cycles go from 50000 to 51000 between seconds 0 and 1, so busyMs counts
             // cycles out of 1000 and gives the same percentage as i915's milliseconds out of a
             // second.
             return engineCycles(engine, busyMs, 50000 + atSecond * 1000);
         },
         "rcs", "bcs"},
    };
    // Worked rows over one second: busy 2000→2500 ms gives 50; two clients on one engine add 200 +
    // 300 = 500, giving 50; the busier of render 100 + 300 and copy 700 gives 70; a vanished
    // client or one with no first reading adds nothing; three fds of client id 1 count 400 once,
    // giving 40; another pdev, an unlistable process or a non-DRM target is dropped, giving 10; a
    // falling counter gives 0; 800 + 700 clamps to 100.
    for (const Counters &d : drivers) {
        const auto at = [&d](const char *engine, qint64 busyMs, qint64 second) {
            return d.counter(engine, busyMs, second);
        };
        // addRow returns a reference, so the lambda hands back its address and each row is
        // streamed into through *row(...).
        const auto row = [&d](const char *name) {
            return &QTest::addRow("%s, %s", d.driver.constData(), name);
        };
        *row("idle") << d.driver
                     << DrmFiles{{100, 5, own, 1, at(d.render, 0, 0), at(d.render, 0, 1)}}
                     << QList<int>() << 0.0;
        *row("one client busy half the interval")
            << d.driver << DrmFiles{{100, 5, own, 1, at(d.render, 2000, 0), at(d.render, 2500, 1)}}
            << QList<int>() << 50.0;
        *row("two clients on the same engine")
            << d.driver
            << DrmFiles{{100, 5, own, 1, at(d.render, 0, 0), at(d.render, 200, 1)},
                        {200, 9, own, 2, at(d.render, 100, 0), at(d.render, 400, 1)}}
            << QList<int>() << 50.0;
        *row("busiest engine") << d.driver
                               << DrmFiles{{100, 5, own, 1, at(d.render, 0, 0) + at(d.copy, 0, 0),
                                            at(d.render, 100, 1) + at(d.copy, 700, 1)},
                                           {200, 9, own, 2, at(d.render, 0, 0),
                                            at(d.render, 300, 1)}}
                               << QList<int>() << 70.0;
        *row("a client that vanishes")
            << d.driver
            << DrmFiles{{100, 5, own, 1, at(d.render, 0, 0), at(d.render, 300, 1)},
                        {200, 9, own, 2, at(d.render, 0, 0), {}}}
            << QList<int>() << 30.0;
        *row("a client that appears")
            << d.driver
            << DrmFiles{{100, 5, own, 1, at(d.render, 0, 0), at(d.render, 300, 1)},
                        {100, 6, own, 3, {}, at(d.render, 900, 1)}}
            << QList<int>() << 30.0;
        *row("one client id through two fds")
            << d.driver
            << DrmFiles{{100, 5, own, 1, at(d.render, 0, 0), at(d.render, 400, 1)},
                        {100, 8, own, 1, at(d.render, 0, 0), at(d.render, 400, 1)},
                        {300, 4, own, 1, at(d.render, 0, 0), at(d.render, 400, 1)}}
            << QList<int>() << 40.0;
        *row("a client of another adapter")
            << d.driver
            << DrmFiles{{100, 5, own, 1, at(d.render, 0, 0), at(d.render, 100, 1)},
                        {200, 9, kOtherSlot, 2, at(d.render, 0, 0), at(d.render, 900, 1)}}
            << QList<int>() << 10.0;
        *row("an unlistable process")
            << d.driver
            << DrmFiles{{100, 5, own, 1, at(d.render, 0, 0), at(d.render, 100, 1)},
                        {200, 9, own, 2, at(d.render, 0, 0), at(d.render, 900, 1)}}
            << QList<int>{200} << 10.0;
        // Same counters as a real client, but the fd link points at /dev/null, so its 900 ms must
        // not count.
        DrmFile notDrm{200, 9, own, 2, at(d.render, 0, 0), at(d.render, 900, 1)};
        notDrm.target = "/dev/null";
        *row("a descriptor that is no DRM device")
            << d.driver
            << DrmFiles{{100, 5, own, 1, at(d.render, 0, 0), at(d.render, 100, 1)}, notDrm}
            << QList<int>() << 10.0;
        *row("counter went backwards")
            << d.driver << DrmFiles{{100, 5, own, 1, at(d.render, 900, 0), at(d.render, 100, 1)}}
            << QList<int>() << 0.0;
        *row("clamped to 100")
            << d.driver
            << DrmFiles{{100, 5, own, 1, at(d.render, 0, 0), at(d.render, 800, 1)},
                        {200, 9, own, 2, at(d.render, 0, 0), at(d.render, 700, 1)}}
            << QList<int>() << 100.0;
    }
    // An engine class of two engines busy for the whole interval on one of them.
    QTest::newRow("i915, engine class of two")
        << QByteArray("i915")
        << DrmFiles{{100, 5, own, 1, engineNs("video", 0) + "drm-engine-capacity-video:\t2\n",
                     engineNs("video", 1000 * ms) + "drm-engine-capacity-video:\t2\n"}}
        << QList<int>() << 50.0;
    // Without drm-total-cycles there is nothing to divide the busy cycles by, so the xe load is 0.
    QTest::newRow("xe, cycles without a clock")
        << QByteArray("xe")
        << DrmFiles{{100, 5, own, 1, "drm-cycles-rcs:\t0\n", "drm-cycles-rcs:\t900\n"}}
        << QList<int>() << 0.0;
    // A client whose driver is nouveau is not counted toward the Intel card, even though its
    // counters show 500 ms: 0.
    QTest::newRow("driver of another vendor")
        << QByteArray("nouveau")
        << DrmFiles{{100, 5, own, 1, engineNs("gr", 0), engineNs("gr", 500 * ms)}} << QList<int>()
        << 0.0;
}

void TestGpuMonitor::intelClientLoad()
{
    QFETCH(QByteArray, driver);
    QFETCH(DrmFiles, files);
    QFETCH(QList<int>, unlistable);
    QFETCH(double, load);
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kIntelSlot, kIntel);
    fixture.showDrmFiles(driver, files, false);
    for (const int pid : unlistable)
        fixture.makeUnlistable(pid);
    fixture.gpu.detectGpus();
    fixture.gpu.updateUsage();
    // The first refresh only stores counters, so the load is 0 before the clock moves.
    QCOMPARE(fixture.gpu.maxUsage(), 0.0);

    fixture.now += kSecondNs;
    fixture.showDrmFiles(driver, files, true);
    // showDrmFiles recreates the fd entries, so unlistable processes are broken again before the
    // second refresh.
    for (const int pid : unlistable)
        fixture.makeUnlistable(pid);
    fixture.gpu.updateUsage();

    QCOMPARE(fixture.gpu.activeIndex(), 0);
    QCOMPARE(fixture.gpu.maxUsage(), load);
}

void TestGpuMonitor::intelBusyFileWinsOverClients()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kIntelSlot, kIntel);
    fixture.writeDeviceFile(kIntelSlot, QStringLiteral("busy_percent"), "25\n");

    // The busy_percent of 25 is taken over the 90% that the client counters show.
    const double load = fixture.loadOverOneSecond(
        "i915", {{100, 5, kIntelSlot, 1, engineNs("render", 0), engineNs("render", 900000000)}});

    QCOMPARE(load, 25.0);
}

// Between full listings only processes known to hold DRM files are read again.
void TestGpuMonitor::newClientProcessFoundWithinFiveRefreshes()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kIntelSlot, kIntel);
    // 600 ms of busy time per second, so once it is counted the new client reads 60.
    const qint64 busyPerSecond = 600000000;
    // pid 100 holds a DRM file from the start, so it is among the processes read between full
    // listings; its counter never moves.
    const DrmFile known{100, 5, kIntelSlot, 1, engineNs("render", 0), {}};
    fixture.openDrmFile("i915", known, engineNs("render", 0));
    fixture.gpu.detectGpus();
    fixture.gpu.updateUsage();

    QList<double> loads;
    for (int second = 1; second <= 6; ++second) {
        fixture.now += kSecondNs;
        // pid 200 opens its file only after the first refresh, with a counter that grows each
        // second.
        fixture.openDrmFile("i915", {200, 7, kIntelSlot, 2, {}, {}},
                            engineNs("render", second * busyPerSecond));
        fixture.gpu.updateUsage();
        loads.append(fixture.gpu.maxUsage());
    }

    // Found at the fifth refresh's listing; its load counts from the sixth.
    QCOMPARE(loads, (QList<double>{0.0, 0.0, 0.0, 0.0, 0.0, 60.0}));
}

void TestGpuMonitor::amdClientLoad_data()
{
    QTest::addColumn<QByteArray>("gpuBusy");
    QTest::addColumn<DrmFiles>("files");
    QTest::addColumn<double>("load");

    const qint64 ms = 1000000;
    // Client loads reach the AMD card through a drm-pdev of kOtherSlot; a gfx engine busy for 350
    // ms in one second gives 35.
    QTest::newRow("clients publish gfx")
        << QByteArray()
        << DrmFiles{{100, 5, kOtherSlot, 1, engineNs("gfx", 0), engineNs("gfx", 350 * ms)}} << 35.0;
    // Clients with only other engines, such as enc, do not count, and the 100 MiB VRAM estimate of
    // 10 is used.
    QTest::newRow("clients without gfx: vram estimate")
        << QByteArray()
        << DrmFiles{{100, 5, kOtherSlot, 1, engineNs("enc", 0), engineNs("enc", 350 * ms)}} << 10.0;
    QTest::newRow("no clients: vram estimate") << QByteArray() << DrmFiles() << 10.0;
    // gpu_busy_percent wins over both the client counters and VRAM.
    QTest::newRow("busy file wins")
        << QByteArray("12\n")
        << DrmFiles{{100, 5, kOtherSlot, 1, engineNs("gfx", 0), engineNs("gfx", 350 * ms)}} << 12.0;
}

void TestGpuMonitor::amdClientLoad()
{
    QFETCH(QByteArray, gpuBusy);
    QFETCH(DrmFiles, files);
    QFETCH(double, load);
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), kOtherSlot, kAmd);
    // 100 MiB of VRAM is present in every row and gives the fallback estimate of 10.
    fixture.writeDeviceFile(kOtherSlot, QStringLiteral("mem_info_vram_used"), "104857600\n");
    if (!gpuBusy.isEmpty())
        fixture.writeDeviceFile(kOtherSlot, QStringLiteral("gpu_busy_percent"), gpuBusy);
    fixture.showDrmFiles("amdgpu", files, false);
    fixture.gpu.detectGpus();
    fixture.gpu.updateUsage();
    fixture.now += kSecondNs;
    fixture.showDrmFiles("amdgpu", files, true);

    fixture.gpu.updateUsage();

    QCOMPARE(fixture.gpu.maxUsage(), load);
}

void TestGpuMonitor::tieGoesToEarlierRecord()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), QStringLiteral("0000:03:00.0"), kAmd);
    fixture.addCard(QStringLiteral("card1"), QStringLiteral("0000:04:00.0"), kAmd);
    fixture.gpu.detectGpus();
    // Files go by record index because detection decides the order; with equal loads the earlier
    // record stays active.
    fixture.writeRecordFile(0, QStringLiteral("gfx_busy_percent"), "40\n");
    fixture.writeRecordFile(1, QStringLiteral("gfx_busy_percent"), "40\n");

    fixture.gpu.updateUsage();

    QCOMPARE(fixture.gpu.activeIndex(), 0);
    QCOMPARE(fixture.gpu.maxUsage(), 40.0);
}

void TestGpuMonitor::unclampedReadingWins()
{
    GpuFixture fixture;
    fixture.addCard(QStringLiteral("card0"), QStringLiteral("0000:03:00.0"), kAmd);
    fixture.addCard(QStringLiteral("card1"), QStringLiteral("0000:04:00.0"), kAmd);
    fixture.gpu.detectGpus();
    // Both readings clamp to 100 as usage, but the raw 150 makes record 1 active.
    fixture.writeRecordFile(0, QStringLiteral("gfx_busy_percent"), "120\n");
    fixture.writeRecordFile(1, QStringLiteral("gfx_busy_percent"), "150\n");

    fixture.gpu.updateUsage();

    QCOMPARE(fixture.gpu.activeIndex(), 1);
    QCOMPARE(fixture.gpu.gpus().at(0).usage, 100.0);
    QCOMPARE(fixture.gpu.gpus().at(1).usage, 100.0);
    QCOMPARE(fixture.gpu.maxUsage(), 100.0);
}

void TestGpuMonitor::temperature_data()
{
    QTest::addColumn<QByteArray>("vendor");
    QTest::addColumn<QString>("hwmon");
    QTest::addColumn<QByteArray>("reading");
    QTest::addColumn<double>("expected");

    const QString hwmon0 = QStringLiteral("hwmon0");
    // temp1_input holds millidegrees: 48000 is 48 and 51500 is 51.5.
    QTest::newRow("amd hwmon") << kAmd << hwmon0 << QByteArray("48000\n") << 48.0;
    QTest::newRow("intel hwmon") << kIntel << hwmon0 << QByteArray("51500\n") << 51.5;
    // The kernel numbers hwmon devices across the machine: the GPU's is rarely the first.
    QTest::newRow("amd hwmon5") << kAmd << QStringLiteral("hwmon5") << QByteArray("52000\n")
                                << 52.0;
    // Zero, unparsable, infinite, NaN or missing readings all give -1.
    QTest::newRow("hwmon zero") << kAmd << hwmon0 << QByteArray("0\n") << -1.0;
    QTest::newRow("hwmon unparsable") << kAmd << hwmon0 << QByteArray("hot\n") << -1.0;
    QTest::newRow("hwmon inf") << kIntel << hwmon0 << QByteArray("inf\n") << -1.0;
    QTest::newRow("hwmon nan") << kAmd << hwmon0 << QByteArray("nan\n") << -1.0;
    QTest::newRow("hwmon missing") << kIntel << hwmon0 << QByteArray() << -1.0;
}

void TestGpuMonitor::temperature()
{
    QFETCH(QByteArray, vendor);
    QFETCH(QString, hwmon);
    QFETCH(QByteArray, reading);
    QFETCH(double, expected);
    GpuFixture fixture;
    const QString slot = QStringLiteral("0000:01:00.0");
    fixture.addCard(QStringLiteral("card0"), slot, vendor);
    if (!reading.isEmpty())
        fixture.writeDeviceFile(
            slot, QStringLiteral("hwmon/") + hwmon + QStringLiteral("/temp1_input"), reading);
    fixture.gpu.detectGpus();
    // The temperature is taken at refresh, so before updateUsage it is -1.
    QCOMPARE(fixture.gpu.gpuTemperature(), -1.0);
    fixture.gpu.updateUsage();

    QCOMPARE(fixture.gpu.gpuTemperature(), expected);
}

QTEST_GUILESS_MAIN(TestGpuMonitor)
#include "tst_gpumonitor.moc"
