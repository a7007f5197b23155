/*
 * Checks how DiskMonitor turns two /proc/diskstats readings into read and write rates, and how it
 * reports root file system usage. DiskFixture points the monitor at a fixture tree, gives it a
 * clock that returns a millisecond value the test sets, and replaces its volume query. updateAt
 * writes the stats file and sets the clock before each update, so every rate is the sector change
 * between two updates over the time between them. Rates are bytes per second at 512 bytes a
 * sector; idle, backwards or missing readings keep the last rates.
 */
#include "monitor/diskmonitor.h"

#include <fixturetree.h>

#include <QSignalSpy>
#include <QTest>

namespace {

// One /proc/diskstats line: 14 fields up to the time in queue, then the kernel's later ones.
QByteArray diskLine(const QByteArray &name, quint64 sectorsRead, quint64 sectorsWritten,
                    int extraFields = 4)
{
    // Fields after the name are reads, merged reads, sectors read, time reading, writes, merged
    // writes, sectors written, time writing, in flight, I/O time and weighted I/O time; only the
    // two sector counts vary here.
    QByteArray line = "   8       0 " + name + " 100 0 " + QByteArray::number(sectorsRead) +
                      " 50 200 0 " + QByteArray::number(sectorsWritten) + " 60 0 120 180";
    // The default of four extra zeros gives an 18-field line; zero extra fields gives the bare
    // 14-field form that thirteenFieldLineIsSkipped uses for vda.
    for (int i = 0; i < extraFields; ++i)
        line += " 0";
    return line + '\n';
}

// A monitor on a fixture tree with a clock the test moves.
struct DiskFixture
{
    DiskFixture()
    {
        disk.setRootPrefix(tree.root());
        // The clock returns the fixture's now, so a rate's time base is exactly the gap between
        // two updateAt calls.
        disk.setClock([this] { return now; });
        // An empty volume answer keeps usage where it was (see rootFileSystemUsage), so no rate
        // test reads the host's volume.
        disk.setVolumeQuery([] { return std::optional<DiskMonitor::VolumeSpace>(); });
    }

    // The stats file and the clock are both set before update(), so the monitor samples the new
    // counters at the new time.
    void updateAt(qint64 ms, const QByteArray &diskstats)
    {
        tree.writeFile(QStringLiteral("proc/diskstats"), diskstats);
        now = ms;
        disk.update();
    }

    FixtureTree tree;
    DiskMonitor disk;
    qint64 now = 0;
};

} // namespace

class TestDiskMonitor : public QObject
{
    Q_OBJECT

private slots:
    void countsWholeDisks_data();
    void countsWholeDisks();
    void sumsCountedDevices();
    void thirteenFieldLineIsSkipped();
    void idleOrBackwardsKeepsLastRates_data();
    void idleOrBackwardsKeepsLastRates();
    void sameMillisecondMovesBaselineOnly();
    void rateCeiling_data();
    void rateCeiling();
    void missingDiskstatsKeepsPreviousReading();
    void rootFileSystemUsage_data();
    void rootFileSystemUsage();
};

void TestDiskMonitor::countsWholeDisks_data()
{
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<bool>("counted");

    // Rows expected to count: whole disks of the common naming schemes, and sda1, a partition with
    // no p before its number; the second list is expected to be skipped.
    for (const char *name : {"sda", "nvme0n1", "mmcblk0", "vda", "xvda", "hda", "sda1"})
        QTest::newRow(name) << QByteArray(name) << true;
    for (const char *name : {"nvme0n1p1", "mmcblk0p1", "loop0", "dm-0", "zram0", "sr0", "md0"})
        QTest::newRow(name) << QByteArray(name) << false;
}

void TestDiskMonitor::countsWholeDisks()
{
    QFETCH(QByteArray, device);
    QFETCH(bool, counted);
    DiskFixture fixture;
    QSignalSpy readSpy(&fixture.disk, &DiskMonitor::readSpeedChanged);
    QSignalSpy writeSpy(&fixture.disk, &DiskMonitor::writeSpeedChanged);

    // The first update is only the baseline. 1000 and 2000 sectors over the 1000 ms to the second
    // update give 1000 × 512 = 512000 and 1024000 bytes per second, with one change signal each.
    fixture.updateAt(10000, diskLine(device, 0, 0));
    fixture.updateAt(11000, diskLine(device, 1000, 2000));

    QCOMPARE(fixture.disk.readSpeed(), counted ? 512000.0 : 0.0);
    QCOMPARE(fixture.disk.writeSpeed(), counted ? 1024000.0 : 0.0);
    // An uncounted device leaves both rates at their initial 0, so neither signal fires.
    QCOMPARE(readSpy.count(), counted ? 1 : 0);
    QCOMPARE(writeSpy.count(), counted ? 1 : 0);
}

// A partition without a "p" in its name is counted on top of its disk.
void TestDiskMonitor::sumsCountedDevices()
{
    DiskFixture fixture;
    fixture.updateAt(10000, diskLine("sda", 0, 0) + diskLine("sda1", 0, 0) +
                                diskLine("loop0", 0, 0) + diskLine("nvme0n1", 0, 0));
    // sda, sda1 and nvme0n1 add up to 400 + 400 + 200 = 1000 sectors in 2000 ms, which is 256000
    // bytes per second; loop0's 9000 sectors stay out.
    fixture.updateAt(12000, diskLine("sda", 400, 0) + diskLine("sda1", 400, 0) +
                                diskLine("loop0", 9000, 0) + diskLine("nvme0n1", 200, 0));

    QCOMPARE(fixture.disk.readSpeed(), 1000.0 * 512 / 2);
}

void TestDiskMonitor::thirteenFieldLineIsSkipped()
{
    DiskFixture fixture;
    // The sda line has 13 fields. The fields where a 14-field line keeps its sector counts jump by
    // 4000, and they must not count. vda has 14 fields and moves 2 read sectors in one second:
    // 1024 bytes per second.
    fixture.updateAt(10000, "8 0 sda 1 2 0 4 5 6 0 8 9 10\n" + diskLine("vda", 0, 0, 0));
    fixture.updateAt(11000, "8 0 sda 1 2 4000 4 5 6 4000 8 9 10\n" + diskLine("vda", 2, 0, 0));

    QCOMPARE(fixture.disk.readSpeed(), 1024.0);
    QCOMPARE(fixture.disk.writeSpeed(), 0.0);
}

void TestDiskMonitor::idleOrBackwardsKeepsLastRates_data()
{
    QTest::addColumn<quint64>("thirdRead");
    QTest::addColumn<quint64>("thirdWritten");

    QTest::newRow("idle") << quint64(1000) << quint64(2000);
    QTest::newRow("backwards") << quint64(10) << quint64(20);
}

void TestDiskMonitor::idleOrBackwardsKeepsLastRates()
{
    QFETCH(quint64, thirdRead);
    QFETCH(quint64, thirdWritten);
    DiskFixture fixture;
    fixture.updateAt(10000, diskLine("sda", 0, 0));
    fixture.updateAt(11000, diskLine("sda", 1000, 2000));
    QSignalSpy readSpy(&fixture.disk, &DiskMonitor::readSpeedChanged);
    QSignalSpy writeSpy(&fixture.disk, &DiskMonitor::writeSpeedChanged);

    // The idle row repeats the second counters and the backwards row drops below them; neither may
    // change a rate or emit.
    fixture.updateAt(12000, diskLine("sda", thirdRead, thirdWritten));

    QCOMPARE(fixture.disk.readSpeed(), 512000.0);
    QCOMPARE(fixture.disk.writeSpeed(), 1024000.0);
    QCOMPARE(readSpy.count() + writeSpy.count(), 0);

    // The lower reading is the new baseline.
    fixture.updateAt(13000, diskLine("sda", thirdRead + 1, thirdWritten + 1));
    // In the idle row, 1001 − 1000 sectors in one second also gives 512 bytes per second.
    QCOMPARE(fixture.disk.readSpeed(), 512.0);
    QCOMPARE(fixture.disk.writeSpeed(), 512.0);
}

void TestDiskMonitor::sameMillisecondMovesBaselineOnly()
{
    DiskFixture fixture;
    QSignalSpy readSpy(&fixture.disk, &DiskMonitor::readSpeedChanged);
    fixture.updateAt(10000, diskLine("sda", 0, 0));
    // A second reading at the same millisecond yields no rate and no signal, but its counters
    // still become the baseline: 1001 − 1000 sectors at 11000 ms gives 512.
    fixture.updateAt(10000, diskLine("sda", 1000, 0));
    QCOMPARE(readSpy.count(), 0);

    fixture.updateAt(11000, diskLine("sda", 1001, 0));

    QCOMPARE(fixture.disk.readSpeed(), 512.0);
}

void TestDiskMonitor::rateCeiling_data()
{
    QTest::addColumn<quint64>("sectors");
    QTest::addColumn<qint64>("stepMs");
    QTest::addColumn<double>("expected");

    // 195312499 × 512 = 99999999488 bytes in one second stays under 1e11 and is reported;
    // 195312500 × 512 is exactly 1e11 and is rejected, so the rate stays 0.
    QTest::newRow("just below 1e11") << quint64(195312499) << qint64(1000) << 99999999488.0;
    QTest::newRow("1e11") << quint64(195312500) << qint64(1000) << 0.0;
    // The rate follows the elapsed milliseconds, not whole seconds.
    QTest::newRow("well below, 1.5 s step") << quint64(3000) << qint64(1500) << 1024000.0;
    // 292968750 × 512 / 1.5 s = 1e11, rejected at the same ceiling as the one-second row.
    QTest::newRow("1e11, 1.5 s step") << quint64(292968750) << qint64(1500) << 0.0;
}

void TestDiskMonitor::rateCeiling()
{
    QFETCH(quint64, sectors);
    QFETCH(qint64, stepMs);
    QFETCH(double, expected);
    DiskFixture fixture;
    fixture.updateAt(10000, diskLine("sda", 0, 0));
    fixture.updateAt(10000 + stepMs, diskLine("sda", sectors, 0));

    QCOMPARE(fixture.disk.readSpeed(), expected);
}

void TestDiskMonitor::missingDiskstatsKeepsPreviousReading()
{
    DiskFixture fixture;
    fixture.updateAt(10000, diskLine("sda", 0, 0));
    // The update at 11000 ms runs with no stats file and must not replace the stored reading from
    // 10000 ms, so 1000 × 512 is spread over 2 s.
    QFile::remove(fixture.tree.path(QStringLiteral("proc/diskstats")));
    fixture.now = 11000;
    fixture.disk.update();

    fixture.updateAt(12000, diskLine("sda", 1000, 0));

    // Measured from the reading at 10000 ms.
    QCOMPARE(fixture.disk.readSpeed(), 256000.0);
}

void TestDiskMonitor::rootFileSystemUsage_data()
{
    QTest::addColumn<std::optional<DiskMonitor::VolumeSpace>>("volume");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("emitted");

    using Volume = std::optional<DiskMonitor::VolumeSpace>;
    // Usage is (first − second) / first × 100: {4000, 2000} gives 50, while {400, 100} gives 75
    // again and emits nothing.
    QTest::newRow("half free") << Volume(DiskMonitor::VolumeSpace{4000, 2000}) << 50.0 << 1;
    QTest::newRow("same as before") << Volume(DiskMonitor::VolumeSpace{400, 100}) << 75.0 << 0;
    // An empty answer and a zero size both keep 75 without a signal; the zero row would otherwise
    // divide by zero.
    QTest::newRow("invalid") << Volume() << 75.0 << 0;
    QTest::newRow("zero size") << Volume(DiskMonitor::VolumeSpace{0, 0}) << 75.0 << 0;
}

// Starts from a usage of 75 and applies the second query.
void TestDiskMonitor::rootFileSystemUsage()
{
    QFETCH(std::optional<DiskMonitor::VolumeSpace>, volume);
    QFETCH(double, expected);
    QFETCH(int, emitted);
    DiskFixture fixture;
    std::optional<DiskMonitor::VolumeSpace> current = DiskMonitor::VolumeSpace{100, 25};
    // The query captures current by reference, so reassigning it below changes what the next
    // update() sees.
    fixture.disk.setVolumeQuery([&current] { return current; });
    fixture.disk.update();
    QCOMPARE(fixture.disk.usage(), 75.0);
    // The spy is attached after the first update so that only the second update's signal is
    // counted.
    QSignalSpy spy(&fixture.disk, &DiskMonitor::usageChanged);

    current = volume;
    fixture.disk.update();

    QCOMPARE(fixture.disk.usage(), expected);
    QCOMPARE(spy.count(), emitted);
}

QTEST_GUILESS_MAIN(TestDiskMonitor)
#include "tst_diskmonitor.moc"
