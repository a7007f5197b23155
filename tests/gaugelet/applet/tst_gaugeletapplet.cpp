// The monitor applet on a fixture machine with a clock of the test's own.
#include "gaugeletapplet.h"

#include "animation/animationregistry.h"
#include "appletrules.h"
#include "machinefixture.h"
#include "recordingprovider.h"

#include <testenvironment.h>

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using ds::dock::GaugeletApplet;

namespace {

// The clock value, in milliseconds, that each fixture starts at; tests only add or subtract
// offsets from it.
constexpr qint64 kStartMs = 1'700'000'000'000;

// Path of the applet package's metadata.json, looked up through TestEnvironment::binaryPath; each
// fixture passes it to setMetaData.
QString stagedMetadata()
{
    return TestEnvironment::binaryPath(
        QStringLiteral("dde-shell/packages/org.deepin.ds.dock.gaugelet/metadata.json"));
}

} // namespace

// One applet on one fixture machine; the clock moves only when the test moves it.
struct AppletFixture
{
    // The applet reads its files below the fixture's root and asks these lambdas for disk space,
    // interfaces and the time. The lambdas capture this. applet is declared last, so it is
    // destroyed first, before the values the lambdas read.
    AppletFixture()
    {
        applet = std::make_unique<GaugeletApplet>();
        SystemAccess access;
        access.root = machine.root();
        // Read at every call, so changing volume changes the next reading; 1000 total with 250
        // left shows as 75 % disk usage.
        access.volumeQuery = [this] {
            return volume;
        };
        // One interface, eth0, holding the address the tests expect as networkIp.
        access.interfaceList = [] {
            return QList<NetworkMonitor::Interface>{{QStringLiteral("eth0"),
                                                     true,
                                                     true,
                                                     false,
                                                     {QHostAddress(QStringLiteral("10.1.2.3"))}}};
        };
        // Returns now, so time passes only when a test changes now; the rates divide by the gap
        // between two readings.
        access.clock = [this] {
            return now;
        };
        // Access is handed over before init, so the first reading already uses the fixture.
        applet->setSystemAccess(access);
        applet->setMetaData(ds::DPluginMetaData::fromJsonFile(stagedMetadata()));
    }

    // Runs the metrics timer's slot at the clock's time.
    void tick() { QMetaObject::invokeMethod(applet.get(), "updateMetrics"); }
    // invokeMethod by name finds the slot only while it keeps this name. Its false result is not
    // checked, so a renamed slot shows up only as failed expectations.
    void checkProcesses() { QMetaObject::invokeMethod(applet.get(), "checkSystemMonitorProcess"); }
    // The first AnimationRegistry child of the applet, or null if it has none.
    AnimationRegistry *registry() const { return applet->findChild<AnimationRegistry *>(); }

    // Registers a recording animation and makes it the current one.
    RecordingProvider *useRecordingAnimation()
    {
        auto *provider = new RecordingProvider(QStringLiteral("recorder"));
        registry()->registerAnimation(provider);
        applet->selectAnimation(QStringLiteral("recorder"));
        // Cleared after selecting, so that only calls made by the test's own steps remain.
        provider->calls.clear();
        return provider;
    }

    MachineFixture machine;
    qint64 now = kStartMs;
    std::optional<DiskMonitor::VolumeSpace> volume = DiskMonitor::VolumeSpace{1000, 250};
    std::unique_ptr<GaugeletApplet> applet;
};

class TestGaugeletApplet : public QObject
{
    Q_OBJECT

private slots:
    void startsIdleUntilInit();
    void initStartsMonitoring();
    void publishesFiguresThatChangeBetweenRefreshes();
    void countsTodaysTrafficFromTheStart();
    void refreshesAtMostOncePerSecond();
    void refreshesAfterTheClockWasSetBack();
    void announcesBothGpuFiguresOnTheFirstRefresh();
    // Each _data function fills the rows for which QtTest runs the slot of the same name once.
    void mapsTheLoadToASpeed_data();
    void mapsTheLoadToASpeed();
    void combinesLoadsThatAreNoNumber_data();
    void combinesLoadsThatAreNoNumber();
    void formatsTheUptime_data();
    void formatsTheUptime();
    void keepsTheUptimeWhenUnreadable();
    void dispatchesEverySetting_data();
    void dispatchesEverySetting();
    void passesSettingsToTheAnimations();
    void passesStoredSettingsToTheAnimationsAtInit();
    void drivesTheCurrentAnimation();
    void showsNoFrameUnlessTheSpriteIsChosen();
    void exitAnnouncesEveryTime();
    void undismissesWhenTheMonitorRuns_data();
    void undismissesWhenTheMonitorRuns();
    void detectsASystemMonitorAtInit_data();
    void detectsASystemMonitorAtInit();
    void opensTheSystemMonitor_data();
    void opensTheSystemMonitor();
    void warnsWithoutAMonitorOrTerminal_data();
    void warnsWithoutAMonitorOrTerminal();
    void describesItselfAsADockItem();
};

void TestGaugeletApplet::startsIdleUntilInit()
{
    AppletFixture fixture;
    QCOMPARE(fixture.applet->isMonitoring(), false);
    // 1000 is the speed for no load, as the 40 row of mapsTheLoadToASpeed also expects.
    QCOMPARE(fixture.applet->animationSpeed(), 1000);
    QCOMPARE(fixture.applet->uptime(), QString());
    QCOMPARE(fixture.applet->uptimeSeconds(), 0);
    QCOMPARE(fixture.applet->memTotal(), 0.0);
    QCOMPARE(fixture.applet->animationIds(), QStringList());
    // No timer of the applet or of any of its children runs before init.
    for (const QTimer *timer : fixture.applet->findChildren<QTimer *>())
        QVERIFY(!timer->isActive());
}

void TestGaugeletApplet::initStartsMonitoring()
{
    AppletFixture fixture;
    QSignalSpy monitoring(fixture.applet.get(), &GaugeletApplet::isMonitoringChanged);
    QVERIFY(fixture.applet->init());
    // init announces the monitoring state exactly once.
    QCOMPARE(monitoring.size(), 1);
    // The metrics every two seconds, the process check every three.
    QList<int> intervals;
    // Direct children only, so timers owned by deeper objects are not counted; sorting makes the
    // creation order irrelevant.
    for (const QTimer *timer : fixture.applet->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) {
        if (timer->isActive())
            intervals << timer->interval();
    }
    std::sort(intervals.begin(), intervals.end());
    QCOMPARE(intervals, (QList<int>{2000, 3000}));
    QCOMPARE(fixture.applet->isMonitoring(), true);
    QCOMPARE(fixture.applet->isSupported(), true);
    // (8 GiB − 6 GiB available) / 8 GiB = 25 %.
    QCOMPARE(fixture.applet->memUsage(), 25.0);
    // From the fixture's volume: 750 of 1000 used.
    QCOMPARE(fixture.applet->diskUsage(), 75.0);
    QCOMPARE(fixture.applet->networkIp(), QStringLiteral("10.1.2.3"));
    // 3725.5 s: 3600 s make one hour, and the remaining 125 s make two whole minutes; leftover
    // seconds and fractions are dropped.
    QCOMPARE(fixture.applet->uptime(), QStringLiteral("1小时2分钟"));
    // The packaged animations, in the order animationIds gives them.
    QCOMPARE(
        fixture.applet->animationIds(),
        (QStringList{QStringLiteral("fan"), QStringLiteral("heart"), QStringLiteral("runner")}));
}

void TestGaugeletApplet::publishesFiguresThatChangeBetweenRefreshes()
{
    AppletFixture fixture;
    GaugeletApplet *applet = fixture.applet.get();
    QVERIFY(applet->init());

    // The spies start after init, so only the refresh below counts.
    QSignalSpy cpu(applet, &GaugeletApplet::cpuUsageChanged);
    QSignalSpy history(applet, &GaugeletApplet::cpuUsageHistoryChanged);
    QSignalSpy memory(applet, &GaugeletApplet::memUsageChanged);
    QSignalSpy down(applet, &GaugeletApplet::networkDownChanged);
    QSignalSpy diskRead(applet, &GaugeletApplet::diskReadChanged);
    QSignalSpy traffic(applet, &GaugeletApplet::todayTrafficMBChanged);
    QSignalSpy uptime(applet, &GaugeletApplet::uptimeSecondsChanged);

    // Busy +300 and idle +100 jiffies: 300 of 400 is 75 %.
    fixture.machine.writeCpu(100 + 300, 900 + 100);
    // 2 GiB of 8 GiB available leaves 75 % in use.
    fixture.machine.writeMemory(8 * 1024 * 1024, 2 * 1024 * 1024);
    // 2 MiB more received over the 2 s step gives 1 MiB per second down, and 2 MB of traffic since
    // the first reading.
    fixture.machine.writeNetwork(1000 + 2 * 1024 * 1024, 500);
    // 4 sectors × 512 bytes / 2 s = 1024 bytes per second read.
    fixture.machine.writeDisk(100 + 4, 50);
    // 3727.9 truncates to 3727 seconds.
    fixture.machine.writeUptime("3727.9 7000\n");
    fixture.now += 2000;
    fixture.tick();

    QCOMPARE(cpu.size(), 1);
    QCOMPARE(applet->cpuUsage(), 75.0);
    QCOMPARE(history.size(), 1);
    QCOMPARE(applet->cpuUsageHistory().last(), 75.0);
    QCOMPARE(memory.size(), 1);
    QCOMPARE(applet->memUsage(), 75.0);
    QCOMPARE(down.size(), 1);
    QCOMPARE(applet->networkDown(), 1024.0 * 1024.0);
    QCOMPARE(diskRead.size(), 1);
    QCOMPARE(applet->diskRead(), 4 * 512 / 2.0);
    QCOMPARE(traffic.size(), 1);
    QCOMPARE(applet->todayTrafficMB(), 2.0);
    QCOMPARE(uptime.size(), 1);
    QCOMPARE(applet->uptimeSeconds(), 3727);
    // A combined load of 75 falls in the band that maps to 500.
    QCOMPARE(applet->animationSpeed(), 500);
}

// Both totals of the first reading are the baseline: what was sent before the start is not
// today's traffic of this run.
void TestGaugeletApplet::countsTodaysTrafficFromTheStart()
{
    AppletFixture fixture;
    GaugeletApplet *applet = fixture.applet.get();
    // Both totals are far above zero before init; only what is added after init counts.
    fixture.machine.writeNetwork(5'000'000'000, 3'000'000'000);
    QVERIFY(applet->init());
    QCOMPARE(applet->todayTrafficMB(), 0.0);

    QSignalSpy traffic(applet, &GaugeletApplet::todayTrafficMBChanged);
    // 1 MiB more sent and nothing more received gives 1.0 MB, so sent bytes count toward the
    // traffic too.
    fixture.machine.writeNetwork(5'000'000'000, 3'000'000'000 + 1024 * 1024);
    fixture.now += 2000;
    fixture.tick();
    QCOMPARE(traffic.size(), 1);
    QCOMPARE(applet->todayTrafficMB(), 1.0);
}

void TestGaugeletApplet::refreshesAtMostOncePerSecond()
{
    AppletFixture fixture;
    GaugeletApplet *applet = fixture.applet.get();
    QVERIFY(applet->init());
    QSignalSpy speed(applet, &GaugeletApplet::animationSpeedChanged);
    QSignalSpy memory(applet, &GaugeletApplet::memUsageChanged);
    fixture.machine.writeMemory(1000, 100);

    // 999 ms after init's reading is still inside the one-second window, so the refresh logs but
    // publishes nothing.
    fixture.now += 999;
    // ignoreMessage also fails the test if this line is never printed, so every call must log it,
    // even a skipped one.
    QTest::ignoreMessage(QtInfoMsg, "Refreshing hardware state...");
    applet->refreshState();
    QCOMPARE(speed.size(), 0);
    QCOMPARE(memory.size(), 0);

    // Exactly 1000 ms after the last reading is enough for a new refresh.
    fixture.now += 1;
    QTest::ignoreMessage(QtInfoMsg, "Refreshing hardware state...");
    applet->refreshState();
    QCOMPARE(speed.size(), 1);
    QCOMPARE(memory.size(), 1);

    // The same clock value again, so this refresh is skipped and no new speed is announced.
    QTest::ignoreMessage(QtInfoMsg, "Refreshing hardware state...");
    applet->refreshState();
    QCOMPARE(speed.size(), 1);
}

void TestGaugeletApplet::refreshesAfterTheClockWasSetBack()
{
    AppletFixture fixture;
    QVERIFY(fixture.applet->init());
    QSignalSpy speed(fixture.applet.get(), &GaugeletApplet::animationSpeedChanged);
    // An hour back from the last reading: a negative gap does not block the refresh.
    fixture.now -= 3600 * 1000;
    fixture.tick();
    QCOMPARE(speed.size(), 1);
}

void TestGaugeletApplet::announcesBothGpuFiguresOnTheFirstRefresh()
{
    AppletFixture fixture;
    FixtureTree &tree = fixture.machine.tree;
    // A PCI device directory with the vendor, busy-percent and hwmon temperature files the GPU
    // reading uses. It is linked from sys/class/drm/card0 by relative symlinks, as sysfs does.
    const QString device = QStringLiteral("sys/devices/pci0000:00/0000:03:00.0");
    tree.writeFile(device + QStringLiteral("/vendor"), "0x1002\n");
    tree.writeFile(device + QStringLiteral("/gfx_busy_percent"), "30\n");
    // 45000 millidegrees read as 45.0 °C.
    tree.writeFile(device + QStringLiteral("/hwmon/hwmon2/temp1_input"), "45000\n");
    tree.makeDir(device + QStringLiteral("/drm/card0"));
    // From drm/card0, three levels up is pci0000:00, whose 0000:03:00.0 is the device directory
    // itself.
    tree.makeSymlink(QStringLiteral("../../../0000:03:00.0"),
                     device + QStringLiteral("/drm/card0/device"));
    tree.makeSymlink(QStringLiteral("../../devices/pci0000:00/0000:03:00.0/drm/card0"),
                     QStringLiteral("sys/class/drm/card0"));

    // The spies are set before init, because the first refresh at init announces both figures.
    QSignalSpy usage(fixture.applet.get(), &GaugeletApplet::gpuUsageChanged);
    QSignalSpy temperature(fixture.applet.get(), &GaugeletApplet::gpuTempChanged);
    QVERIFY(fixture.applet->init());
    QCOMPARE(usage.size(), 1);
    QCOMPARE(temperature.size(), 1);
    QCOMPARE(fixture.applet->gpuUsage(), 30.0);
    QCOMPARE(fixture.applet->gpuTemp(), 45.0);

    // Unchanged figures are not announced again; a changed one is.
    fixture.now += 2000;
    // Only the usage changes, so only gpuUsageChanged fires again.
    tree.writeFile(device + QStringLiteral("/gfx_busy_percent"), "31\n");
    fixture.tick();
    QCOMPARE(usage.size(), 2);
    QCOMPARE(temperature.size(), 1);
}

void TestGaugeletApplet::mapsTheLoadToASpeed_data()
{
    QTest::addColumn<QByteArray>("memoryAvailableKb");
    QTest::addColumn<QByteArray>("gpuBusy");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("speed");

    // Memory of 1000 kB: the load is 100 minus the available kB / 10.
    QTest::newRow("80") << QByteArray("200") << QByteArray() << false << 500;
    // 80 and 80.5 sit on either side of the 300 band's lower edge; 40 and 41 sit on either side of
    // the 1000 band's upper edge.
    QTest::newRow("80.5") << QByteArray("195") << QByteArray() << false << 300;
    QTest::newRow("60.5") << QByteArray("395") << QByteArray() << false << 500;
    QTest::newRow("41") << QByteArray("590") << QByteArray() << false << 800;
    QTest::newRow("40") << QByteArray("600") << QByteArray() << false << 1000;
    // Inverted, a memory load of 10 gets 300, the speed the 80.5 row gets when not inverted.
    QTest::newRow("10 inverted") << QByteArray("900") << QByteArray() << true << 300;
    // Memory load 10 with GPU 90: the larger load decides the speed.
    QTest::newRow("gpu 90 above memory") << QByteArray("900") << QByteArray("90") << false << 300;
}

void TestGaugeletApplet::mapsTheLoadToASpeed()
{
    QFETCH(QByteArray, memoryAvailableKb);
    QFETCH(QByteArray, gpuBusy);
    QFETCH(bool, inverted);
    QFETCH(int, speed);

    AppletFixture fixture;
    // A bare meminfo with only the two keys the load needs.
    fixture.machine.tree.writeFile(QStringLiteral("proc/meminfo"),
                                   "MemTotal: 1000 kB\nMemAvailable: " + memoryAvailableKb +
                                       " kB\n");
    // An empty gpuBusy leaves the drm class directory empty, so no GPU load enters.
    if (!gpuBusy.isEmpty()) {
        FixtureTree &tree = fixture.machine.tree;
        const QString device = QStringLiteral("sys/devices/pci0000:00/0000:03:00.0");
        tree.writeFile(device + QStringLiteral("/vendor"), "0x1002\n");
        tree.writeFile(device + QStringLiteral("/gfx_busy_percent"), gpuBusy + '\n');
        tree.makeDir(device + QStringLiteral("/drm/card0"));
        tree.makeSymlink(QStringLiteral("../../../0000:03:00.0"),
                         device + QStringLiteral("/drm/card0/device"));
        tree.makeSymlink(QStringLiteral("../../devices/pci0000:00/0000:03:00.0/drm/card0"),
                         QStringLiteral("sys/class/drm/card0"));
    }
    // Set before init, so the first refresh already uses it.
    fixture.applet->setSpeedInverted(inverted);
    QSignalSpy announced(fixture.applet.get(), &GaugeletApplet::animationSpeedChanged);
    QVERIFY(fixture.applet->init());
    QCOMPARE(fixture.applet->animationSpeed(), speed);
    // Announced once at init even when the speed matches the 1000 it had before, as in the 40 row.
    QCOMPARE(announced.size(), 1);
}

void TestGaugeletApplet::combinesLoadsThatAreNoNumber_data()
{
    QTest::addColumn<double>("cpu");
    QTest::addColumn<double>("memory");
    QTest::addColumn<double>("gpu");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("speed");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With every load NaN the speed is 1000, inverted or not. Otherwise the rows expect NaN
    // entries to be passed over and the largest remaining load to set the speed.
    QTest::newRow("all not a number") << nan << nan << nan << false << 1000;
    QTest::newRow("all not a number, inverted") << nan << nan << nan << true << 1000;
    QTest::newRow("cpu not a number, memory busy") << nan << 85.0 << 0.0 << false << 300;
    QTest::newRow("gpu not a number, cpu busy") << 65.0 << 10.0 << nan << false << 500;
    QTest::newRow("gpu not a number, all idle") << 5.0 << 10.0 << nan << false << 1000;
}

void TestGaugeletApplet::combinesLoadsThatAreNoNumber()
{
    QFETCH(double, cpu);
    QFETCH(double, memory);
    QFETCH(double, gpu);
    QFETCH(bool, inverted);
    QFETCH(int, speed);

    // A pure rule, so no fixture or applet is needed.
    QCOMPARE(AppletRules::animationSpeed(AppletRules::combinedLoad({cpu, memory, gpu}), inverted),
             speed);
}

void TestGaugeletApplet::formatsTheUptime_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");

    // 59.99 s truncates to 59 and shows as zero minutes; under an hour, only minutes appear.
    QTest::newRow("59 s") << QByteArray("59.99 100.00\n") << QStringLiteral("0分钟") << 59;
    QTest::newRow("3599 s") << QByteArray("3599.00 100.00\n") << QStringLiteral("59分钟") << 3599;
    QTest::newRow("3600 s") << QByteArray("3600.00 100.00\n") << QStringLiteral("1小时0分钟")
                            << 3600;
    // 180000 s is 50 hours; hours are not folded into days.
    QTest::newRow("two days") << QByteArray("180000.5 1.0\n") << QStringLiteral("50小时0分钟")
                              << 180000;
    // Unparseable, empty and negative content all give 0.
    QTest::newRow("not a number") << QByteArray("soon 1.0\n") << QStringLiteral("0分钟") << 0;
    QTest::newRow("empty") << QByteArray("") << QStringLiteral("0分钟") << 0;
    // 1e300 is clamped to the int maximum 2147483647. 596523 h × 3600 = 2147482800, leaving 847 s,
    // which is 14 whole minutes.
    QTest::newRow("beyond an int")
        << QByteArray("1e300 1\n") << QStringLiteral("596523小时14分钟") << 2147483647;
    QTest::newRow("negative") << QByteArray("-120 1\n") << QStringLiteral("0分钟") << 0;
}

void TestGaugeletApplet::formatsTheUptime()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(int, seconds);

    AppletFixture fixture;
    fixture.machine.writeUptime(content);
    QSignalSpy textChanged(fixture.applet.get(), &GaugeletApplet::uptimeChanged);
    QVERIFY(fixture.applet->init());
    QCOMPARE(fixture.applet->uptime(), text);
    QCOMPARE(fixture.applet->uptimeSeconds(), seconds);
    // One announcement at init, also for the zero rows, because the text was empty before.
    QCOMPARE(textChanged.size(), 1);
}

void TestGaugeletApplet::keepsTheUptimeWhenUnreadable()
{
    AppletFixture fixture;
    QVERIFY(fixture.applet->init());
    QSignalSpy text(fixture.applet.get(), &GaugeletApplet::uptimeChanged);
    QSignalSpy seconds(fixture.applet.get(), &GaugeletApplet::uptimeSecondsChanged);
    // A missing file, unlike the unparseable content above, keeps the last reading: 3725 s and its
    // text stay, and nothing is announced.
    QFile::remove(fixture.machine.tree.path(QStringLiteral("proc/uptime")));
    fixture.now += 2000;
    fixture.tick();
    QCOMPARE(fixture.applet->uptime(), QStringLiteral("1小时2分钟"));
    QCOMPARE(fixture.applet->uptimeSeconds(), 3725);
    QCOMPARE(text.size(), 0);
    QCOMPARE(seconds.size(), 0);
}

void TestGaugeletApplet::dispatchesEverySetting_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QByteArray>("property");

    // The row name doubles as the setting key and as the property name.
    const auto row = [](const char *key, const QVariant &value, const char *signal,
                        const QVariant &argument) {
        QTest::newRow(key) << value << QByteArray(signal) << argument << QByteArray(key);
    };
    row("pillWidth", 250, "pillWidthChanged(int)", 250);
    row("dockPosition", 2, "dockPositionChanged(int)", 2);
    row("borderRadius", 20, "borderRadiusChanged(int)", 20);
    row("backgroundBlurRadius", 10, "backgroundBlurRadiusChanged(int)", 10);
    row("transparencyStrength", 30, "transparencyStrengthChanged(int)", 30);
    row("backgroundOffsetX", -20, "backgroundOffsetXChanged(int)", -20);
    row("backgroundOffsetY", 40, "backgroundOffsetYChanged(int)", 40);
    row("currentAnimationType", 1, "currentAnimationTypeChanged(int)", 1);
    row("animationEnabled", false, "animationEnabledChanged(bool)", false);
    row("idleThreshold", 35, "idleThresholdChanged(int)", 35);
    row("speedInverted", true, "speedInvertedChanged(bool)", true);
    row("customBackgroundEnabled", true, "customBackgroundEnabledChanged(bool)", true);
    row("backgroundBlurEnabled", true, "backgroundBlurEnabledChanged(bool)", true);
    row("enableTransparency", true, "enableTransparencyChanged(bool)", true);
    row("backgroundImagePath", QStringLiteral("/home/u/b.png"),
        "backgroundImagePathChanged(QString)", QStringLiteral("/home/u/b.png"));
    row("systemMonitorCommand", QStringLiteral("htop -d 5"), "systemMonitorCommandChanged(QString)",
        QStringLiteral("htop -d 5"));
    // Its change signal carries no argument, so the row gives an invalid QVariant, and the check
    // compares the property with the value instead.
    row("showPluginInDock", false, "showPluginInDockChanged()", QVariant());
    // A number the store reads back as a 64-bit integer still reaches QML as an int.
    QTest::newRow("pillWidth as qlonglong")
        << QVariant(qlonglong(260)) << QByteArray("pillWidthChanged(int)") << QVariant(260)
        << QByteArray("pillWidth");
}

void TestGaugeletApplet::dispatchesEverySetting()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, signal);
    QFETCH(QVariant, argument);
    QFETCH(QByteArray, property);

    AppletFixture fixture;
    GaugeletApplet *applet = fixture.applet.get();
    QVERIFY(applet->init());
    // indexOfSignal needs the normalized signature. An unknown one gives -1, and method(-1) is
    // invalid, which the next check catches.
    const QMetaMethod method =
        applet->metaObject()->method(applet->metaObject()->indexOfSignal(signal.constData()));
    QVERIFY(method.isValid());
    QSignalSpy spy(applet, method);
    QSignalSpy reset(applet, &GaugeletApplet::settingsReset);

    applet->setConfigValue(QString::fromLatin1(property), value);
    QCOMPARE(spy.size(), 1);
    if (argument.isValid()) {
        QCOMPARE(spy.first().size(), 1);
        // The type must match too: a qlonglong value has to arrive as an int.
        QCOMPARE(spy.first().first().metaType(), argument.metaType());
        QCOMPARE(spy.first().first(), argument);
        QCOMPARE(applet->property(property.constData()), argument);
    } else {
        QCOMPARE(spy.first().size(), 0);
        QCOMPARE(applet->property(property.constData()), value);
    }
    // Compared as strings, so qlonglong 260 and int 260 agree.
    QCOMPARE(applet->getConfigValue(QString::fromLatin1(property)).toString(), value.toString());

    // Writing the same value again changes nothing and announces nothing.
    applet->setConfigValue(QString::fromLatin1(property), value);
    QCOMPARE(spy.size(), 1);

    // Back to the default through a reset: announced once more, and the reset itself.
    applet->resetSettings();
    // Resetting systemMonitorCommand does not announce it again; every other key announces once
    // more.
    const int expected = property == "systemMonitorCommand" ? 1 : 2;
    QCOMPARE(spy.size(), expected);
    QCOMPARE(reset.size(), 1);
}

void TestGaugeletApplet::passesSettingsToTheAnimations()
{
    AppletFixture fixture;
    QVERIFY(fixture.applet->init());
    RecordingProvider *provider = fixture.useRecordingAnimation();

    // Only the idle threshold and the inversion reach the animation, in the order they are set.
    // The pill width and reading an unknown key with a default make no call.
    fixture.applet->setIdleThreshold(35);
    fixture.applet->setSpeedInverted(true);
    fixture.applet->setPillWidth(300);
    fixture.applet->getConfigValue(QStringLiteral("unknownKey"), 5);
    QCOMPARE(provider->calls, (QStringList{QStringLiteral("setIdleThreshold 35"),
                                           QStringLiteral("setSpeedInverted true")}));
}

// A speed inversion stored in an earlier session must reach the sprite without being changed.
void TestGaugeletApplet::passesStoredSettingsToTheAnimationsAtInit()
{
    AppletFixture fixture;
    // Both are set before init and before the recorder is registered, so only init can pass them
    // on.
    fixture.applet->setSpeedInverted(true);
    fixture.applet->setIdleThreshold(35);
    auto *provider = new RecordingProvider(QStringLiteral("recorder"));
    fixture.registry()->registerAnimation(provider);
    // Cleared so that only calls from init are checked.
    provider->calls.clear();

    QVERIFY(fixture.applet->init());

    // QVERIFY2 prints the whole log when the entry is missing; other calls from init are allowed.
    QVERIFY2(provider->calls.contains(QStringLiteral("setSpeedInverted true")),
             qPrintable(provider->calls.join(QLatin1Char(','))));
    QVERIFY(provider->calls.contains(QStringLiteral("setIdleThreshold 35")));
    fixture.applet->resetSettings();
}

void TestGaugeletApplet::drivesTheCurrentAnimation()
{
    AppletFixture fixture;
    GaugeletApplet *applet = fixture.applet.get();
    QVERIFY(applet->init());
    RecordingProvider *provider = fixture.useRecordingAnimation();
    // This call is logged and then cleared; the type change below must pass the threshold again.
    applet->setIdleThreshold(20);
    provider->calls.clear();

    // Type 1 starts the current animation, then passes it the threshold and the CPU load, which is
    // 0 right after init.
    applet->setCurrentAnimationType(1);
    QCOMPARE(provider->calls,
             (QStringList{QStringLiteral("start"), QStringLiteral("setIdleThreshold 20"),
                          QStringLiteral("updateData 0")}));
    QCOMPARE(applet->currentAnimationFrame(), provider->currentFrameUrl());

    // Every refresh that does work passes the CPU load on.
    provider->calls.clear();
    // Busy +50 and idle +50 jiffies: 50 %.
    fixture.machine.writeCpu(100 + 50, 900 + 50);
    fixture.now += 2000;
    fixture.tick();
    QCOMPARE(provider->calls, QStringList{QStringLiteral("updateData 50")});

    provider->calls.clear();
    // Disabling stops the animation, and later refreshes pass it no more data.
    applet->setAnimationEnabled(false);
    QCOMPARE(provider->calls, QStringList{QStringLiteral("stop")});
    fixture.now += 2000;
    fixture.tick();
    QCOMPARE(provider->calls, QStringList{QStringLiteral("stop")});
}

void TestGaugeletApplet::showsNoFrameUnlessTheSpriteIsChosen()
{
    AppletFixture fixture;
    GaugeletApplet *applet = fixture.applet.get();
    // Chosen before init, so init starts the sprite.
    applet->setCurrentAnimationType(1);
    QVERIFY(applet->init());
    AnimationProvider *sprite = fixture.registry()->currentAnimation();
    QVERIFY(sprite);
    QVERIFY(sprite->isRunning());
    QVERIFY(!applet->currentAnimationFrame().isEmpty());
    QCOMPARE(applet->currentAnimationFrame(), fixture.registry()->currentFrameUrl());

    QSignalSpy frames(applet, &GaugeletApplet::currentAnimationFrameChanged);
    // Type 0 stops the sprite. The registry still has a frame, but the applet exposes an empty
    // URL.
    applet->setCurrentAnimationType(0);
    QVERIFY(!sprite->isRunning());
    QVERIFY(!fixture.registry()->currentFrameUrl().isEmpty());
    QCOMPARE(applet->currentAnimationFrame(), QUrl());

    // Choosing another package announces its id.
    QSignalSpy id(applet, &GaugeletApplet::currentAnimationIdChanged);
    // Selecting while type 0 is chosen leaves the new animation stopped.
    applet->selectAnimation(QStringLiteral("heart"));
    QCOMPARE(id.size(), 1);
    QCOMPARE(applet->currentAnimationId(), QStringLiteral("heart"));
    QVERIFY(!fixture.registry()->currentAnimation()->isRunning());
}

void TestGaugeletApplet::exitAnnouncesEveryTime()
{
    AppletFixture fixture;
    QSignalSpy dismissed(fixture.applet.get(), &GaugeletApplet::dismissedChanged);
    // Calling exit twice announces twice, although the value stays true.
    fixture.applet->exit();
    fixture.applet->exit();
    QCOMPARE(dismissed.size(), 2);
    QCOMPARE(fixture.applet->dismissed(), true);

    QSignalSpy requested(fixture.applet.get(), &GaugeletApplet::expandedPanelRequested);
    QSignalSpy closed(fixture.applet.get(), &GaugeletApplet::expandedPanelDismissed);
    // Each panel request emits its own signal once.
    fixture.applet->showExpandedPanel();
    fixture.applet->hideExpandedPanel();
    QCOMPARE(requested.size(), 1);
    QCOMPARE(closed.size(), 1);
}

struct FixtureProcess
{
    QByteArray pid;
    QByteArray cmdline;
    QByteArray comm;
};

void TestGaugeletApplet::undismissesWhenTheMonitorRuns_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("showInDock");
    QTest::addColumn<bool>("dismissed");
    QTest::addColumn<QList<QByteArray>>("processes");
    QTest::addColumn<QString>("matchedBy");

    const QByteArray none;
    // pid|cmdline|comm; "-" leaves a file out, "@" makes it a dangling link (cannot be opened).
    QTest::newRow("full path, cmdline of the same file name")
        << QStringLiteral("/usr/bin/gnome-system-monitor") << true << true
        << QList<QByteArray>{"17|/usr/bin/bash|bash",
                             QByteArrayLiteral("23|/opt/gnome/gnome-system-monitor\0--tab|x")}
        << QStringLiteral("cmdline");
    // comm keeps only the first 15 characters of a name, so the cut name must still match; the
    // empty cmdline file leaves the match to comm.
    QTest::newRow("long name cut in comm")
        << QStringLiteral("gnome-system-monitor") << true << true
        << QList<QByteArray>{"31||gnome-system-mo"} << QStringLiteral("comm");
    QTest::newRow("short name in comm") << QStringLiteral("htop") << true << true
                                        << QList<QByteArray>{"31|-|htop"} << QStringLiteral("comm");
    // 'self', a name with letters, and a number one past the 32-bit unsigned range are not taken
    // as process directories.
    QTest::newRow("entries that are no process ids")
        << QStringLiteral("htop") << true << true
        << QList<QByteArray>{"self|htop|htop", "12ab|htop|htop", "4294967296|htop|htop"}
        << QString();
    // Process 40 has neither file readable; process 41's comm still matches.
    QTest::newRow("unreadable entries are skipped")
        << QStringLiteral("htop") << true << true << QList<QByteArray>{"40|@|@", "41|@|htop"}
        << QStringLiteral("comm");
    // Only the first word of the command is compared, against argv[0] of cmdline.
    QTest::newRow("command with arguments")
        << QStringLiteral("htop -d 10") << true << true
        << QList<QByteArray>{QByteArrayLiteral("77|htop\0-d\00010|x")} << QStringLiteral("cmdline");
    // Neither a different name nor a longer one starting with the command matches.
    QTest::newRow("other programs only")
        << QStringLiteral("htop") << true << true
        << QList<QByteArray>{"5|/usr/bin/top|top", "6|htopx|htopx"} << QString();
    // The last three rows meet every condition but one and must not undismiss.
    QTest::newRow("not shown in the dock")
        << QStringLiteral("htop") << false << true << QList<QByteArray>{"5|htop|htop"} << QString();
    QTest::newRow("not dismissed")
        << QStringLiteral("htop") << true << false << QList<QByteArray>{"5|htop|htop"} << QString();
    QTest::newRow("no command") << QString() << true << true << QList<QByteArray>{"5|htop|htop"}
                                << QString();
}

void TestGaugeletApplet::undismissesWhenTheMonitorRuns()
{
    QFETCH(QString, command);
    QFETCH(bool, showInDock);
    QFETCH(bool, dismissed);
    QFETCH(QList<QByteArray>, processes);
    QFETCH(QString, matchedBy);

    AppletFixture fixture;
    FixtureTree &tree = fixture.machine.tree;
    for (const QByteArray &process : processes) {
        // Fields are split on '|'; cmdline keeps its zero bytes because the rows are built as
        // byte-array literals.
        const QList<QByteArray> fields = process.split('|');
        const QString directory = QStringLiteral("proc/") + QString::fromLatin1(fields.at(0));
        tree.makeDir(directory);
        const QStringList names{QStringLiteral("/cmdline"), QStringLiteral("/comm")};
        // comm gets a trailing newline, as the kernel writes it; cmdline is written as given.
        for (int i = 0; i < 2; ++i) {
            const QByteArray content = fields.at(i + 1);
            if (content == "-")
                continue;
            // A link to a path that does not exist, so opening the file fails.
            if (content == "@")
                tree.makeSymlink(tree.path(QStringLiteral("missing")), directory + names.at(i));
            else
                tree.writeFile(directory + names.at(i), content + (i == 1 ? "\n" : ""));
        }
    }
    GaugeletApplet *applet = fixture.applet.get();
    applet->setSystemMonitorCommand(command);
    applet->setConfigValue(QStringLiteral("showPluginInDock"), showInDock);
    if (dismissed)
        applet->exit();

    // The spy starts after exit, so only the check's undismissing counts.
    QSignalSpy changed(applet, &GaugeletApplet::dismissedChanged);
    // The log names the bare program, taken as the first word's last path component: '/usr/bin/x
    // -a' gives 'x'.
    const QString name = command.split(QLatin1Char(' ')).first().section(QLatin1Char('/'), -1);
    if (!matchedBy.isEmpty()) {
        // ignoreMessage requires this exact line, so a match must also log how it was found.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("System monitor detected via %1, "
                                                                  "undismissing: \"%2\"")
                                                       .arg(matchedBy, name)));
    }
    fixture.checkProcesses();
    QCOMPARE(changed.size(), matchedBy.isEmpty() ? 0 : 1);
    // The applet stays dismissed only when it was dismissed and nothing matched.
    QCOMPARE(applet->dismissed(), dismissed && matchedBy.isEmpty());
}

void TestGaugeletApplet::detectsASystemMonitorAtInit_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("stored");

    // The rows fix a preference order that does not follow the order of installation. A program
    // outside the candidate list, like the one in 'none installed', is never stored.
    QTest::newRow("first candidate wins")
        << QStringList{QStringLiteral("htop"), QStringLiteral("gnome-system-monitor"),
                       QStringLiteral("xfce4-taskmanager")}
        << QString() << QStringLiteral("gnome-system-monitor");
    QTest::newRow("deepin first") << QStringList{QStringLiteral("plasma-systemmonitor"),
                                                 QStringLiteral("deepin-system-monitor")}
                                  << QString() << QStringLiteral("deepin-system-monitor");
    QTest::newRow("htop last") << QStringList{QStringLiteral("htop"), QStringLiteral("top")}
                               << QString() << QStringLiteral("htop");
    QTest::newRow("none installed") << QStringList{QStringLiteral("top")} << QString() << QString();
    QTest::newRow("configured stays")
        << QStringList{QStringLiteral("htop")} << QStringLiteral("my-monitor --all")
        << QStringLiteral("my-monitor --all");
}

void TestGaugeletApplet::detectsASystemMonitorAtInit()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, configured);
    QFETCH(QString, stored);

    AppletFixture fixture;
    // Each program becomes an executable in the fixture's bin, which is the only PATH entry.
    for (const QString &program : installed)
        fixture.machine.addRecordingProgram(program);
    // An empty command means none is configured, so init looks for one; a configured command is
    // kept.
    fixture.applet->setSystemMonitorCommand(configured);
    QVERIFY(fixture.applet->init());
    // The bare name, not the path where it was found.
    QCOMPARE(fixture.applet->systemMonitorCommand(), stored);
}

void TestGaugeletApplet::opensTheSystemMonitor_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QByteArray>("terminalVariable");
    QTest::addColumn<QString>("recorder");
    QTest::addColumn<QString>("arguments");

    const QStringList monitor{QStringLiteral("my-monitor")};
    // The recorder logs each argument on its own line and ends with '--', so a run with no
    // arguments gives just '--\n'.
    QTest::newRow("plain") << QStringLiteral("my-monitor") << monitor << QByteArray()
                           << QStringLiteral("my-monitor") << QStringLiteral("--\n");
    // The quoted words arrive as one argument, so the command is split like a shell line.
    QTest::newRow("with arguments")
        << QStringLiteral("my-monitor -r --tab \"two words\"") << monitor << QByteArray()
        << QStringLiteral("my-monitor") << QStringLiteral("-r\n--tab\ntwo words\n--\n");
    // When a program has the whole command as its name, spaces do not split it.
    QTest::newRow("name with a space is one program")
        << QStringLiteral("my monitor") << QStringList{QStringLiteral("my monitor")} << QByteArray()
        << QStringLiteral("my monitor") << QStringLiteral("--\n");
    // A program that needs a terminal is started through one, with -e before the program and its
    // own arguments. This row expects the generic terminal alias to win over $TERMINAL.
    QTest::newRow("terminal program in x-terminal-emulator")
        << QStringLiteral("htop -d 10")
        << QStringList{QStringLiteral("htop"), QStringLiteral("x-terminal-emulator"),
                       QStringLiteral("xterm")}
        << QByteArray("xterm") << QStringLiteral("x-terminal-emulator")
        << QStringLiteral("-e\nhtop\n-d\n10\n--\n");
    // Without the alias, $TERMINAL is used, with its own arguments coming before -e.
    QTest::newRow("terminal program in $TERMINAL")
        << QStringLiteral("btop")
        << QStringList{QStringLiteral("btop"), QStringLiteral("my-term"), QStringLiteral("xterm")}
        << QByteArray("my-term --hold") << QStringLiteral("my-term")
        << QStringLiteral("--hold\n-e\nbtop\n--\n");
    // When $TERMINAL names nothing installed, a common terminal on PATH is used.
    QTest::newRow("terminal program in a common terminal")
        << QStringLiteral("top") << QStringList{QStringLiteral("top"), QStringLiteral("xterm")}
        << QByteArray("not-installed-term") << QStringLiteral("xterm")
        << QStringLiteral("-e\ntop\n--\n");
}

void TestGaugeletApplet::opensTheSystemMonitor()
{
    QFETCH(QString, command);
    QFETCH(QStringList, programs);
    QFETCH(QByteArray, terminalVariable);
    QFETCH(QString, recorder);
    QFETCH(QString, arguments);

    AppletFixture fixture;
    for (const QString &program : programs)
        fixture.machine.addRecordingProgram(program);
    // Replaces the empty TERMINAL that the machine fixture sets.
    fixture.machine.tree.setEnv("TERMINAL", terminalVariable);
    fixture.applet->setSystemMonitorCommand(command);
    fixture.applet->openSystemMonitor();
    // QTRY_COMPARE polls, by default for up to five seconds, because the file appears only after
    // the started program has run.
    QTRY_COMPARE(fixture.machine.recordedArguments(recorder), arguments);
    // Nothing else was started, and the terminal program not without its terminal.
    for (const QString &program : programs) {
        if (program != recorder)
            QCOMPARE(fixture.machine.recordedArguments(program), QString());
    }
}

void TestGaugeletApplet::warnsWithoutAMonitorOrTerminal_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("warning");

    QTest::newRow("none configured") << QString() << QStringLiteral("No system monitor configured");
    // A command of only spaces counts as no command.
    QTest::newRow("blank") << QStringLiteral("   ")
                           << QStringLiteral("No system monitor configured");
    // The program exists but no terminal does, since TERMINAL is empty and none is on PATH.
    QTest::newRow("no terminal") << QStringLiteral("htop")
                                 << QStringLiteral(
                                        "No terminal found to run the system monitor \"htop\"");
}

void TestGaugeletApplet::warnsWithoutAMonitorOrTerminal()
{
    QFETCH(QString, command);
    QFETCH(QString, warning);

    AppletFixture fixture;
    fixture.machine.addRecordingProgram(QStringLiteral("htop"));
    fixture.applet->setSystemMonitorCommand(command);
    // The expected warning must be printed, or the test fails.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    fixture.applet->openSystemMonitor();
    // Read at once, without polling: nothing was started.
    QCOMPARE(fixture.machine.recordedArguments(QStringLiteral("htop")), QString());
}

void TestGaugeletApplet::describesItselfAsADockItem()
{
    AppletFixture fixture;
    DockItemInfo info = fixture.applet->dockItemInfo();
    QCOMPARE(info.name, QStringLiteral("gaugelet"));
    QCOMPARE(info.displayName, QStringLiteral("Gaugelet"));
    QCOMPARE(info.itemKey, QStringLiteral("gaugelet"));
    QCOMPARE(info.settingKey, QStringLiteral("gaugelet"));
    QCOMPARE(info.dcc_icon, QStringLiteral(":/icons/dcc-setting/dcc-gaugelet.svg"));
    QCOMPARE(info.visible, true);
    // visible follows setVisible.
    fixture.applet->setVisible(false);
    QCOMPARE(fixture.applet->dockItemInfo().visible, false);
}

// A QCoreApplication main, since the test needs no GUI.
QTEST_GUILESS_MAIN(TestGaugeletApplet)
#include "tst_gaugeletapplet.moc"
