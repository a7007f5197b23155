/*
 * Tests for CpuMonitor that feed it fake proc and sys files from a FixtureTree, whose root each
 * test hands over through setRootPrefix before the first update. Each test writes files, calls
 * update() one or more times, and checks the exposed values and, through QSignalSpy, how often
 * each change signal fired. Usage is a difference between two stat samples, so the usage tests
 * take a baseline update first and attach spies only where they want to count later emissions. The
 * temperature tests pin down the order in which sensor sources are preferred and the fallbacks
 * when a source reads zero, cannot be parsed or disappears.
 */
#include "monitor/cpumonitor.h"

#include <fixturetree.h>

#include <QSignalSpy>
#include <QTest>

namespace {

// Relative file name in the fixture tree and its content.
using Files = QMap<QString, QByteArray>;

// Builds a stat file whose aggregate line has ten numbers after "cpu": user, nice (always 0),
// system, idle, iowait, irq and four zero columns. The cpu0 and intr lines that follow make the
// parser take the aggregate line, not just any line that holds numbers.
QByteArray statLine(quint64 user, quint64 system, quint64 idle, quint64 iowait, quint64 irq = 0)
{
    return QByteArrayLiteral("cpu  ") + QByteArray::number(user) + " 0 " +
           QByteArray::number(system) + ' ' + QByteArray::number(idle) + ' ' +
           QByteArray::number(iowait) + ' ' + QByteArray::number(irq) +
           " 0 0 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345\n";
}

// An Intel desktop: the ACPI zone first, a Wi-Fi sensor, the package zone last; hwmon0 is ACPI.
Files intelDesktopWithoutCoretemp()
{
    return {
        {QStringLiteral("sys/class/thermal/thermal_zone0/type"), "acpitz\n"},
        {QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "27800\n"},
        {QStringLiteral("sys/class/thermal/thermal_zone1/type"), "iwlwifi_1\n"},
        {QStringLiteral("sys/class/thermal/thermal_zone1/temp"), "41000\n"},
        {QStringLiteral("sys/class/thermal/thermal_zone2/type"), "x86_pkg_temp\n"},
        {QStringLiteral("sys/class/thermal/thermal_zone2/temp"), "61000\n"},
        {QStringLiteral("sys/class/hwmon/hwmon0/name"), "acpitz\n"},
        {QStringLiteral("sys/class/hwmon/hwmon0/temp1_input"), "27800\n"},
    };
}

// Adds a coretemp hwmon whose "Package id 0" input (63 °C) must beat the x86_pkg_temp zone (61
// °C), the hotter "Core 8" (99 °C) and the Wi-Fi sensor. QMap::insert merges these keys, none of
// which clash with the base set.
Files intelDesktop()
{
    Files files = intelDesktopWithoutCoretemp();
    files.insert({
        {QStringLiteral("sys/class/hwmon/hwmon1/name"), "iwlwifi_1\n"},
        {QStringLiteral("sys/class/hwmon/hwmon1/temp1_input"), "41000\n"},
        {QStringLiteral("sys/class/hwmon/hwmon4/name"), "coretemp\n"},
        {QStringLiteral("sys/class/hwmon/hwmon4/temp1_label"), "Package id 0\n"},
        {QStringLiteral("sys/class/hwmon/hwmon4/temp1_input"), "63000\n"},
        {QStringLiteral("sys/class/hwmon/hwmon4/temp2_label"), "Core 0\n"},
        {QStringLiteral("sys/class/hwmon/hwmon4/temp2_input"), "58000\n"},
        // Sorts before temp1 by name.
        {QStringLiteral("sys/class/hwmon/hwmon4/temp10_label"), "Core 8\n"},
        {QStringLiteral("sys/class/hwmon/hwmon4/temp10_input"), "99000\n"},
    });
    return files;
}

// An AMD desktop whose k10temp reports Tctl only, next to an NVMe drive's sensor.
Files amdTctlOnly()
{
    // The expected reading is Tctl (54.25 °C). The hotter Tccd1 and the NVMe Composite sensor must
    // both be ignored.
    return {
        {QStringLiteral("sys/class/thermal/thermal_zone0/type"), "acpitz\n"},
        {QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "16800\n"},
        {QStringLiteral("sys/class/hwmon/hwmon0/name"), "nvme\n"},
        {QStringLiteral("sys/class/hwmon/hwmon0/temp1_label"), "Composite\n"},
        {QStringLiteral("sys/class/hwmon/hwmon0/temp1_input"), "38850\n"},
        {QStringLiteral("sys/class/hwmon/hwmon2/name"), "k10temp\n"},
        {QStringLiteral("sys/class/hwmon/hwmon2/temp1_label"), "Tctl\n"},
        {QStringLiteral("sys/class/hwmon/hwmon2/temp1_input"), "54250\n"},
        {QStringLiteral("sys/class/hwmon/hwmon2/temp3_label"), "Tccd1\n"},
        {QStringLiteral("sys/class/hwmon/hwmon2/temp3_input"), "70000\n"},
    };
}

} // namespace

class TestCpuMonitor : public QObject
{
    Q_OBJECT

private slots:
    void firstSampleOnlyTakesTheBaseline();
    void secondSampleGivesUsageAndHistory();
    void unchangedSampleKeepsUsageButGrowsHistory();
    void historyKeepsTheNewestSixty();
    void usageStaysAPercentage_data();
    void usageStaysAPercentage();
    void malformedStatChangesNothing_data();
    void malformedStatChangesNothing();
    void modelAndFrequency_data();
    void modelAndFrequency();
    void frequencyWithoutClockKeepsPreviousText();
    void temperatureSource_data();
    void temperatureSource();
    void temperatureSignalsOnlyOnChange();
    void vanishedProcessorSensorFallsBack();
};

// A single sample has no earlier one to subtract from, so usage stays 0, history stays empty and
// neither signal fires.
void TestCpuMonitor::firstSampleOnlyTakesTheBaseline()
{
    FixtureTree tree;
    tree.writeFile(QStringLiteral("proc/stat"), statLine(100, 100, 700, 100));
    CpuMonitor cpu;
    cpu.setRootPrefix(tree.root());
    QSignalSpy usageSpy(&cpu, &CpuMonitor::usageChanged);
    QSignalSpy historySpy(&cpu, &CpuMonitor::usageHistoryChanged);

    cpu.update();

    QCOMPARE(cpu.usage(), 0.0);
    QVERIFY(cpu.usageHistory().isEmpty());
    QCOMPARE(usageSpy.count(), 0);
    QCOMPARE(historySpy.count(), 0);
}

// The spies attach after the baseline update, so they count only what the second sample emits.
void TestCpuMonitor::secondSampleGivesUsageAndHistory()
{
    FixtureTree tree;
    tree.writeFile(QStringLiteral("proc/stat"), statLine(100, 100, 700, 100, 50));
    CpuMonitor cpu;
    cpu.setRootPrefix(tree.root());
    cpu.update();
    QSignalSpy usageSpy(&cpu, &CpuMonitor::usageChanged);
    QSignalSpy historySpy(&cpu, &CpuMonitor::usageHistoryChanged);

    // 1000 jiffies pass, 800 of them idle or waiting; the irq column's growth is not counted.
    tree.writeFile(QStringLiteral("proc/stat"), statLine(200, 200, 1300, 300, 5000));
    cpu.update();

    QCOMPARE(cpu.usage(), 20.0);
    QCOMPARE(usageSpy.count(), 1);
    QCOMPARE(historySpy.count(), 1);
    QCOMPARE(cpu.usageHistory(), QList<qreal>{20.0});
}

// The second sample adds 300 busy and 300 idle jiffies, giving 300 / 600 = 50%. The third update
// rereads the same file, an interval of zero jiffies. Usage keeps 50 without signalling, and
// history still gains another 50 and signals.
void TestCpuMonitor::unchangedSampleKeepsUsageButGrowsHistory()
{
    FixtureTree tree;
    CpuMonitor cpu;
    cpu.setRootPrefix(tree.root());
    tree.writeFile(QStringLiteral("proc/stat"), statLine(100, 100, 700, 100));
    cpu.update();
    tree.writeFile(QStringLiteral("proc/stat"), statLine(400, 100, 1000, 100));
    cpu.update();
    QCOMPARE(cpu.usage(), 50.0);
    QSignalSpy usageSpy(&cpu, &CpuMonitor::usageChanged);
    QSignalSpy historySpy(&cpu, &CpuMonitor::usageHistoryChanged);

    cpu.update();

    QCOMPARE(cpu.usage(), 50.0);
    QCOMPARE(usageSpy.count(), 0);
    QCOMPARE(historySpy.count(), 1);
    QCOMPARE(cpu.usageHistory(), (QList<qreal>{50.0, 50.0}));
}

// After the baseline, 62 samples of 1% to 62% follow. History holds 60, so the oldest two (1 and
// 2) drop out, leaving 3 first and 62 last.
void TestCpuMonitor::historyKeepsTheNewestSixty()
{
    FixtureTree tree;
    CpuMonitor cpu;
    cpu.setRootPrefix(tree.root());
    quint64 busy = 0;
    quint64 idle = 0;
    tree.writeFile(QStringLiteral("proc/stat"), statLine(busy, 0, idle, 0));
    cpu.update();
    // Sample n is n percent busy: n busy and 100 - n idle jiffies out of 100.
    for (int n = 1; n <= 62; ++n) {
        busy += n;
        idle += 100 - n;
        tree.writeFile(QStringLiteral("proc/stat"), statLine(busy, 0, idle, 0));
        cpu.update();
    }

    const QList<qreal> history = cpu.usageHistory();
    QCOMPARE(history.size(), 60);
    QCOMPARE(history.first(), 3.0);
    QCOMPARE(history.last(), 62.0);
}

// Both rows start from the 100/100/700/100 baseline. In the first, busy rises by 10 while iowait
// falls by 2, so 8 total jiffies pass against 10 busy and the expected usage is capped at 100. In
// the second, busy falls by 10 and idle rises by 20, and the expected value is 0, not a negative
// or wrapped figure.
void TestCpuMonitor::usageStaysAPercentage_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<double>("usage");

    // The kernel's iowait sum may go down between samples, leaving fewer total than busy jiffies.
    QTest::newRow("iowait went backwards") << statLine(110, 100, 700, 98) << 100.0;
    QTest::newRow("busy went backwards") << statLine(90, 100, 720, 100) << 0.0;
}

// The clamped value must reach both the current usage and the single history entry.
void TestCpuMonitor::usageStaysAPercentage()
{
    QFETCH(QByteArray, second);
    QFETCH(double, usage);
    FixtureTree tree;
    CpuMonitor cpu;
    cpu.setRootPrefix(tree.root());
    tree.writeFile(QStringLiteral("proc/stat"), statLine(100, 100, 700, 100));
    cpu.update();

    tree.writeFile(QStringLiteral("proc/stat"), second);
    cpu.update();

    QCOMPARE(cpu.usage(), usage);
    QCOMPARE(cpu.usageHistory(), QList<qreal>{usage});
}

// "seven parts" has fewer columns than the eleven parts statLine writes. The missing-file row
// skips writing proc/stat altogether.
void TestCpuMonitor::malformedStatChangesNothing_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<bool>("exists");

    QTest::newRow("seven parts") << QByteArray("cpu 1 2 3 4 5 6\n") << true;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("missing file") << QByteArray() << false;
}

// A bad sample neither changes the figures nor counts as the first sample.
void TestCpuMonitor::malformedStatChangesNothing()
{
    QFETCH(QByteArray, stat);
    QFETCH(bool, exists);
    FixtureTree tree;
    CpuMonitor cpu;
    cpu.setRootPrefix(tree.root());
    if (exists)
        tree.writeFile(QStringLiteral("proc/stat"), stat);
    QSignalSpy historySpy(&cpu, &CpuMonitor::usageHistoryChanged);

    cpu.update();
    // A valid stat written after the bad one becomes the first usable sample. It only sets the
    // baseline, which proves the bad update was not taken as one.
    tree.writeFile(QStringLiteral("proc/stat"), statLine(100, 100, 700, 100));
    cpu.update();

    QCOMPARE(cpu.usage(), 0.0);
    QCOMPARE(historySpy.count(), 0);
    QVERIFY(cpu.usageHistory().isEmpty());
}

// Only the first processor block counts, and the model's trailing spaces are trimmed. MHz becomes
// GHz with two decimals: 3600 gives 3.60, and 799.998 gives 0.799998, which rounds to 0.80. A
// missing field leaves its value empty.
void TestCpuMonitor::modelAndFrequency_data()
{
    QTest::addColumn<QByteArray>("cpuinfo");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("frequency");

    const QByteArray twoProcessors = "processor\t: 0\nmodel name\t: AMD Ryzen 7 5800X  \n"
                                     "cpu MHz\t\t: 3600.000\n\nprocessor\t: 1\n"
                                     "model name\t: Other\ncpu MHz\t\t: 2200.000\n";
    QTest::newRow("first processor")
        << twoProcessors << QStringLiteral("AMD Ryzen 7 5800X") << QStringLiteral("3.60 GHz");
    QTest::newRow("rounds up") << QByteArray("model name : X\ncpu MHz : 799.998\n")
                               << QStringLiteral("X") << QStringLiteral("0.80 GHz");
    QTest::newRow("no clock") << QByteArray("model name : ARM Cortex\n")
                              << QStringLiteral("ARM Cortex") << QString();
    QTest::newRow("no model") << QByteArray("cpu MHz : 1000\n") << QString()
                              << QStringLiteral("1.00 GHz");
}

// Two updates read the same file, yet each signal may fire at most once. A non-empty value signals
// on its first read only, and an empty value never signals because it matches the starting state.
void TestCpuMonitor::modelAndFrequency()
{
    QFETCH(QByteArray, cpuinfo);
    QFETCH(QString, model);
    QFETCH(QString, frequency);
    FixtureTree tree;
    tree.writeFile(QStringLiteral("proc/cpuinfo"), cpuinfo);
    CpuMonitor cpu;
    cpu.setRootPrefix(tree.root());
    QSignalSpy modelSpy(&cpu, &CpuMonitor::modelChanged);
    QSignalSpy frequencySpy(&cpu, &CpuMonitor::frequencyChanged);

    cpu.update();
    cpu.update();

    QCOMPARE(cpu.model(), model);
    QCOMPARE(cpu.frequency(), frequency);
    QCOMPARE(modelSpy.count(), model.isEmpty() ? 0 : 1);
    QCOMPARE(frequencySpy.count(), frequency.isEmpty() ? 0 : 1);
}

// The first read shows 2600 MHz as "2.60 GHz". The second read finds no clock line, keeps that
// text and emits nothing.
void TestCpuMonitor::frequencyWithoutClockKeepsPreviousText()
{
    FixtureTree tree;
    CpuMonitor cpu;
    cpu.setRootPrefix(tree.root());
    tree.writeFile(QStringLiteral("proc/cpuinfo"), "model name : X\ncpu MHz : 2600.000\n");
    cpu.update();
    tree.writeFile(QStringLiteral("proc/cpuinfo"), "model name : X\n");
    QSignalSpy frequencySpy(&cpu, &CpuMonitor::frequencyChanged);

    cpu.update();

    QCOMPARE(cpu.frequency(), QStringLiteral("2.60 GHz"));
    QCOMPARE(frequencySpy.count(), 0);
}

// Readings are millidegrees divided by 1000, so 54250 gives 54.25, and -1 stands for no reading.
void TestCpuMonitor::temperatureSource_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<double>("expected");

    QTest::newRow("intel coretemp package") << intelDesktop() << 63.0;
    QTest::newRow("intel package thermal zone") << intelDesktopWithoutCoretemp() << 61.0;
    QTest::newRow("amd k10temp tctl only") << amdTctlOnly() << 54.25;
    // Here Tctl reads 74.25 °C and a Tdie label reads 54.25 °C. Tdie wins even though Tctl has the
    // lower temp index.
    Files amdWithTdie = amdTctlOnly();
    amdWithTdie.insert(QStringLiteral("sys/class/hwmon/hwmon2/temp1_input"), "74250\n");
    amdWithTdie.insert(QStringLiteral("sys/class/hwmon/hwmon2/temp2_label"), "Tdie\n");
    amdWithTdie.insert(QStringLiteral("sys/class/hwmon/hwmon2/temp2_input"), "54250\n");
    QTest::newRow("amd k10temp tdie over tctl") << amdWithTdie << 54.25;
    QTest::newRow("amd zenpower") << Files{
        {QStringLiteral("sys/class/hwmon/hwmon3/name"), "zenpower\n"},
        {QStringLiteral("sys/class/hwmon/hwmon3/temp1_label"), "Tdie\n"},
        {QStringLiteral("sys/class/hwmon/hwmon3/temp1_input"), "47125\n"},
    } << 47.125;
    // The coretemp hwmon has a "Core 0" input but no package label. The expected value is the
    // x86_pkg_temp zone's 61 °C, not the core's 90 °C.
    Files coretempWithoutPackage = intelDesktopWithoutCoretemp();
    coretempWithoutPackage.insert(QStringLiteral("sys/class/hwmon/hwmon2/name"), "coretemp\n");
    coretempWithoutPackage.insert(QStringLiteral("sys/class/hwmon/hwmon2/temp2_label"), "Core 0\n");
    coretempWithoutPackage.insert(QStringLiteral("sys/class/hwmon/hwmon2/temp2_input"), "90000\n");
    QTest::newRow("coretemp without package label") << coretempWithoutPackage << 61.0;
    QTest::newRow("only thermal zone 0") << Files{
        {QStringLiteral("sys/class/thermal/thermal_zone0/type"), "acpitz\n"},
        {QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "42000\n"},
    } << 42.0;
    // A zero reading counts as no reading: zone 0 at 0 gives way to hwmon0, and in the next row a
    // package sensor at 0 gives way to zone 0.
    QTest::newRow("zone 0 at zero falls back to hwmon0") << Files{
        {QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "0\n"},
        {QStringLiteral("sys/class/hwmon/hwmon0/temp1_input"), "45000\n"},
    } << 45.0;
    QTest::newRow("processor sensor at zero falls back") << Files{
        {QStringLiteral("sys/class/hwmon/hwmon1/name"), "coretemp\n"},
        {QStringLiteral("sys/class/hwmon/hwmon1/temp1_label"), "Package id 0\n"},
        {QStringLiteral("sys/class/hwmon/hwmon1/temp1_input"), "0\n"},
        {QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "33000\n"},
    } << 33.0;
    // Text that does not parse as a number also yields -1 instead of a fallback or a zero.
    QTest::newRow("unparsable zone 0") << Files{
        {QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "n/a\n"},
    } << -1.0;
    QTest::newRow("nothing") << Files{} << -1.0;
}

// QVERIFY on each write fails the row early if the fixture could not be built, so a wrong
// temperature cannot come from a missing file.
void TestCpuMonitor::temperatureSource()
{
    QFETCH(Files, files);
    QFETCH(double, expected);
    FixtureTree tree;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QVERIFY(tree.writeFile(it.key(), it.value()));
    CpuMonitor cpu;
    cpu.setRootPrefix(tree.root());

    cpu.update();

    QCOMPARE(cpu.temperature(), expected);
}

// With no sensor files the first update does not signal. A reading of 50 °C signals once across
// two identical updates, and removing the file drops the value to -1, which signals like any other
// change.
void TestCpuMonitor::temperatureSignalsOnlyOnChange()
{
    FixtureTree tree;
    CpuMonitor cpu;
    cpu.setRootPrefix(tree.root());
    QSignalSpy spy(&cpu, &CpuMonitor::temperatureChanged);

    cpu.update();
    QCOMPARE(spy.count(), 0);

    tree.writeFile(QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "50000\n");
    cpu.update();
    cpu.update();
    QCOMPARE(spy.count(), 1);

    QFile::remove(tree.path(QStringLiteral("sys/class/thermal/thermal_zone0/temp")));
    cpu.update();
    QCOMPARE(cpu.temperature(), -1.0);
    QCOMPARE(spy.count(), 2);
}

void TestCpuMonitor::vanishedProcessorSensorFallsBack()
{
    FixtureTree tree;
    const Files files = intelDesktop();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        tree.writeFile(it.key(), it.value());
    CpuMonitor cpu;
    cpu.setRootPrefix(tree.root());
    // The first update picks hwmon4's package input. The second update must search again and must
    // not keep reading from the removed directory.
    cpu.update();
    QCOMPARE(cpu.temperature(), 63.0);

    // The driver was unloaded: the package zone is the next best source.
    QVERIFY(QDir(tree.path(QStringLiteral("sys/class/hwmon/hwmon4"))).removeRecursively());
    cpu.update();

    QCOMPARE(cpu.temperature(), 61.0);
}

// Runs the tests under a QCoreApplication. The moc include is needed because the Q_OBJECT test
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCpuMonitor)
#include "tst_cpumonitor.moc"
