// The real plugin, loaded the way the dock loads it, seen only through its meta-object: what the
// QML side binds to.
#include "machinefixture.h"

#include <appletloader.h>

#include <QHostAddress>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QNetworkInterface>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The same id names the applet for the loader, forms the plugin's file name in the metadata check,
// and must equal the applet's "pluginId" property.
const QString kPluginId = QStringLiteral("org.deepin.ds.dock.gaugelet");

// Every signal the applet class declares itself, in declaration order, compared as a whole list. A
// new signal must be added here at the position where it is declared, or declaresTheSignalsInOrder
// fails.
const QStringList kSignalOrder = {
    QStringLiteral("cpuUsageChanged()"),
    QStringLiteral("memUsageChanged()"),
    QStringLiteral("memTotalChanged()"),
    QStringLiteral("memAvailableChanged()"),
    QStringLiteral("gpuUsageChanged()"),
    QStringLiteral("networkDownChanged()"),
    QStringLiteral("networkUpChanged()"),
    QStringLiteral("networkIpChanged()"),
    QStringLiteral("diskUsageChanged()"),
    QStringLiteral("diskReadChanged()"),
    QStringLiteral("diskWriteChanged()"),
    QStringLiteral("cpuTempChanged()"),
    QStringLiteral("cpuModelChanged()"),
    QStringLiteral("cpuFreqChanged()"),
    QStringLiteral("gpuTempChanged()"),
    QStringLiteral("animationSpeedChanged()"),
    QStringLiteral("isMonitoringChanged()"),
    QStringLiteral("uptimeChanged()"),
    QStringLiteral("cpuUsageHistoryChanged()"),
    QStringLiteral("expandedPanelRequested()"),
    QStringLiteral("expandedPanelDismissed()"),
    QStringLiteral("currentAnimationTypeChanged(int)"),
    QStringLiteral("currentAnimationFrameChanged(QUrl)"),
    QStringLiteral("animationEnabledChanged(bool)"),
    QStringLiteral("pillWidthChanged(int)"),
    QStringLiteral("dockPositionChanged(int)"),
    QStringLiteral("borderRadiusChanged(int)"),
    QStringLiteral("speedInvertedChanged(bool)"),
    QStringLiteral("customBackgroundEnabledChanged(bool)"),
    QStringLiteral("backgroundImagePathChanged(QString)"),
    QStringLiteral("backgroundBlurEnabledChanged(bool)"),
    QStringLiteral("backgroundBlurRadiusChanged(int)"),
    QStringLiteral("enableTransparencyChanged(bool)"),
    QStringLiteral("transparencyStrengthChanged(int)"),
    QStringLiteral("backgroundOffsetXChanged(int)"),
    QStringLiteral("backgroundOffsetYChanged(int)"),
    QStringLiteral("idleThresholdChanged(int)"),
    QStringLiteral("systemMonitorCommandChanged(QString)"),
    QStringLiteral("showPluginInDockChanged()"),
    QStringLiteral("dismissedChanged()"),
    QStringLiteral("animationIdsChanged()"),
    QStringLiteral("currentAnimationIdChanged()"),
    QStringLiteral("settingsReset()"),
    QStringLiteral("todayTrafficMBChanged()"),
    QStringLiteral("uptimeSecondsChanged()"),
};

// Every Q_INVOKABLE method the applet class declares itself, in order. Each signature moc records
// counts as its own entry, so both getConfigValue entries must stay listed. declaresEveryProperty
// also looks up each writable property's setter here by its full signature.
const QStringList kInvokableOrder = {
    QStringLiteral("setCurrentAnimationType(int)"),
    QStringLiteral("setAnimationEnabled(bool)"),
    QStringLiteral("setPillWidth(int)"),
    QStringLiteral("setDockPosition(int)"),
    QStringLiteral("setBorderRadius(int)"),
    QStringLiteral("setSpeedInverted(bool)"),
    QStringLiteral("setCustomBackgroundEnabled(bool)"),
    QStringLiteral("setBackgroundImagePath(QString)"),
    QStringLiteral("setBackgroundBlurEnabled(bool)"),
    QStringLiteral("setBackgroundBlurRadius(int)"),
    QStringLiteral("setEnableTransparency(bool)"),
    QStringLiteral("setTransparencyStrength(int)"),
    QStringLiteral("setBackgroundOffsetX(int)"),
    QStringLiteral("setBackgroundOffsetY(int)"),
    QStringLiteral("setIdleThreshold(int)"),
    QStringLiteral("setSystemMonitorCommand(QString)"),
    QStringLiteral("selectAnimation(QString)"),
    QStringLiteral("refreshState()"),
    QStringLiteral("openSystemMonitor()"),
    QStringLiteral("showExpandedPanel()"),
    QStringLiteral("hideExpandedPanel()"),
    QStringLiteral("exit()"),
    QStringLiteral("resetSettings()"),
    QStringLiteral("setConfigValue(QString,QVariant)"),
    QStringLiteral("getConfigValue(QString,QVariant)"),
    QStringLiteral("getConfigValue(QString)"),
};

// The methods of one kind that the class itself declares, in declaration order.
QStringList ownMethods(const QMetaObject *meta, QMetaMethod::MethodType type)
{
    // Starting at methodOffset skips everything inherited from the base classes and QObject, so
    // methods added upstream do not change these lists.
    QStringList signatures;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Within one method type, moc assigns indices in declaration order, so filtering by type
        // keeps that order.
        if (method.methodType() == type)
            signatures << QString::fromLatin1(method.methodSignature());
    }
    return signatures;
}

} // namespace

// QTest runs the private slots in declaration order and calls init before each test function and
// cleanup after it, but not around initTestCase.
class TestGaugeletPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsThroughTheHostsSteps();
    void declaresEveryProperty_data();
    void declaresEveryProperty();
    void declaresTheSignalsInOrder();
    void declaresTheInvokablesInOrder();
    void readsTheFixtureByPropertyName();
    void writesSettingsByPropertyName_data();
    void writesSettingsByPropertyName();
    void runsOnTheRealMachine();

private:
    // Loads the applet from the build tree through the host's own loader and parents it to
    // m_owner; returns null on failure.
    QObject *loadApplet();

    // Holds the fixture tree and the environment overrides set in init; a new one is made for each
    // case.
    std::unique_ptr<MachineFixture> m_machine;
    // Owner passed to every load. cleanup resets it before the fixture, so the case's applets go
    // before the tree they read from.
    std::unique_ptr<QObject> m_owner;
    // The applet class's meta-object, which lives as long as the plugin stays loaded.
    const QMetaObject *m_meta = nullptr;
};

// Loads one applet only to capture its meta-object for the cases that inspect declarations without
// loading their own. init and cleanup are called by hand because QTest does not run them around
// initTestCase.
void TestGaugeletPlugin::initTestCase()
{
    init();
    QObject *applet = loadApplet();
    QVERIFY(applet);
    // The pointer stays usable after cleanup deletes the applet, because the meta-object belongs
    // to the still-loaded plugin, not to the instance.
    m_meta = applet->metaObject();
    cleanup();
}

void TestGaugeletPlugin::init()
{
    m_machine = std::make_unique<MachineFixture>();
    FixtureTree &tree = m_machine->tree;
    // DOCK_BINARY_DIR is a string literal joined at compile time, so the host finds the freshly
    // built plugin and packages instead of installed ones.
    tree.setEnv("DDE_SHELL_PLUGIN_PATH", QByteArray(DOCK_BINARY_DIR "/dde-shell/plugins"));
    tree.setEnv("DDE_SHELL_PACKAGE_PATH", QByteArray(DOCK_BINARY_DIR "/dde-shell/packages"));
    // Points the applet's file reads at the fixture root, which is what makes the values checked
    // in readsTheFixtureByPropertyName predictable.
    tree.setEnv("GAUGELET_ROOT_PREFIX", tree.root().toLocal8Bit());
    m_owner = std::make_unique<QObject>();
}

void TestGaugeletPlugin::cleanup()
{
    // Owner first: its applets are destroyed while the fixture they read is still in place.
    m_owner.reset();
    m_machine.reset();
}

QObject *TestGaugeletPlugin::loadApplet()
{
    AppletLoader loader;
    QObject *applet = loader.load(kPluginId, m_owner.get());
    // The error is logged here, so a failing QVERIFY(applet) in a case still shows why the load
    // failed.
    if (!applet)
        qWarning().noquote() << loader.errorString();
    return applet;
}

// Checks the applet as the dock sees it: concrete class, direct base class, identity properties,
// and that monitoring is already on right after loading.
void TestGaugeletPlugin::loadsThroughTheHostsSteps()
{
    QObject *applet = loadApplet();
    QVERIFY(applet);
    QCOMPARE(applet->metaObject()->className(), "ds::dock::GaugeletApplet");
    QCOMPARE(applet->metaObject()->superClass()->className(), "ds::DAppletDock");
    QCOMPARE(applet->property("pluginId").toString(), kPluginId);
    QCOMPARE(applet->property("supported").toBool(), true);
    QCOMPARE(applet->property("isMonitoring").toBool(), true);

    // What the host reads before it runs any of the plugin's code.
    const QJsonObject metaData =
        QPluginLoader(QStringLiteral(DOCK_BINARY_DIR "/dde-shell/plugins/") + kPluginId +
                      QStringLiteral(".so"))
            .metaData();
    QCOMPARE(metaData.value(QStringLiteral("IID")).toString(),
             QStringLiteral("org.deepin.ds.applet-factory"));
    QCOMPARE(metaData.value(QStringLiteral("className")).toString(),
             QStringLiteral("GaugeletAppletAppletFactory"));
}

// Each row's tag is the property name; declaresEveryProperty looks the property up by
// currentDataTag, so a tag must match the name exactly.
void TestGaugeletPlugin::declaresEveryProperty_data()
{
    QTest::addColumn<int>("typeId");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("notify");

    const auto readOnly = [](const char *name, int typeId, const char *notify) {
        QTest::newRow(name) << typeId << false << QString::fromLatin1(notify);
    };
    const auto writable = [](const char *name, int typeId, const char *notify) {
        QTest::newRow(name) << typeId << true << QString::fromLatin1(notify);
    };
    // Short aliases for the QMetaType ids the rows compare against property.metaType().id().
    const int real = QMetaType::Double;
    const int text = QMetaType::QString;
    const int whole = QMetaType::Int;
    const int flag = QMetaType::Bool;
    readOnly("cpuUsage", real, "cpuUsageChanged()");
    readOnly("memUsage", real, "memUsageChanged()");
    readOnly("memTotal", real, "memTotalChanged()");
    readOnly("memAvailable", real, "memAvailableChanged()");
    readOnly("gpuUsage", real, "gpuUsageChanged()");
    readOnly("networkDown", real, "networkDownChanged()");
    readOnly("networkUp", real, "networkUpChanged()");
    readOnly("networkIp", text, "networkIpChanged()");
    readOnly("diskUsage", real, "diskUsageChanged()");
    readOnly("diskRead", real, "diskReadChanged()");
    readOnly("diskWrite", real, "diskWriteChanged()");
    readOnly("cpuTemp", real, "cpuTempChanged()");
    readOnly("cpuModel", text, "cpuModelChanged()");
    readOnly("cpuFreq", text, "cpuFreqChanged()");
    readOnly("gpuTemp", real, "gpuTempChanged()");
    readOnly("animationSpeed", whole, "animationSpeedChanged()");
    readOnly("isMonitoring", flag, "isMonitoringChanged()");
    readOnly("showPluginInDock", flag, "showPluginInDockChanged()");
    readOnly("dismissed", flag, "dismissedChanged()");
    readOnly("uptime", text, "uptimeChanged()");
    // QList<qreal> has no fixed QMetaType enumerator, so its id is taken from the registered type.
    readOnly("cpuUsageHistory", QMetaType::fromType<QList<qreal>>().id(),
             "cpuUsageHistoryChanged()");
    writable("currentAnimationType", whole, "currentAnimationTypeChanged(int)");
    readOnly("currentAnimationFrame", QMetaType::QUrl, "currentAnimationFrameChanged(QUrl)");
    writable("animationEnabled", flag, "animationEnabledChanged(bool)");
    writable("pillWidth", whole, "pillWidthChanged(int)");
    writable("dockPosition", whole, "dockPositionChanged(int)");
    writable("borderRadius", whole, "borderRadiusChanged(int)");
    writable("speedInverted", flag, "speedInvertedChanged(bool)");
    writable("customBackgroundEnabled", flag, "customBackgroundEnabledChanged(bool)");
    writable("backgroundImagePath", text, "backgroundImagePathChanged(QString)");
    writable("backgroundBlurEnabled", flag, "backgroundBlurEnabledChanged(bool)");
    writable("backgroundBlurRadius", whole, "backgroundBlurRadiusChanged(int)");
    writable("enableTransparency", flag, "enableTransparencyChanged(bool)");
    writable("transparencyStrength", whole, "transparencyStrengthChanged(int)");
    writable("backgroundOffsetX", whole, "backgroundOffsetXChanged(int)");
    writable("backgroundOffsetY", whole, "backgroundOffsetYChanged(int)");
    writable("idleThreshold", whole, "idleThresholdChanged(int)");
    writable("systemMonitorCommand", text, "systemMonitorCommandChanged(QString)");
    readOnly("animationIds", QMetaType::QStringList, "animationIdsChanged()");
    readOnly("currentAnimationId", text, "currentAnimationIdChanged()");
    readOnly("todayTrafficMB", real, "todayTrafficMBChanged()");
    readOnly("uptimeSeconds", whole, "uptimeSecondsChanged()");
}

// Every property must be FINAL, readable, not CONSTANT and have a notify signal with exactly the
// listed signature, so QML bindings update. Writable ones must also have an invokable setter.
void TestGaugeletPlugin::declaresEveryProperty()
{
    QFETCH(int, typeId);
    QFETCH(bool, writable);
    QFETCH(QString, notify);

    const QMetaObject *meta = m_meta;
    const int index = meta->indexOfProperty(QTest::currentDataTag());
    // indexOfProperty returns -1 for an unknown name, which is below any offset, so both a missing
    // and an inherited property fail here.
    QVERIFY2(index >= meta->propertyOffset(), "not declared by the applet class");
    const QMetaProperty property = meta->property(index);
    QCOMPARE(property.metaType().id(), typeId);
    QCOMPARE(property.isWritable(), writable);
    QVERIFY(property.isFinal());
    QVERIFY(property.isReadable());
    QVERIFY(!property.isConstant());
    QVERIFY(property.hasNotifySignal());
    QCOMPARE(QString::fromLatin1(property.notifySignal().methodSignature()), notify);
    // Setters are invokable from QML under the name the settings page calls.
    if (writable) {
        // Builds the setter signature from the tag. For "pillWidth", with metaType name "int",
        // this gives "setPillWidth(int)", which must be in kInvokableOrder.
        const QByteArray setter = "set" + QByteArray(QTest::currentDataTag()).left(1).toUpper() +
                                  QByteArray(QTest::currentDataTag()).mid(1);
        QVERIFY(kInvokableOrder.contains(QString::fromLatin1(setter) + QLatin1Char('(') +
                                         QString::fromLatin1(property.metaType().name()) +
                                         QLatin1Char(')')));
    }
}

void TestGaugeletPlugin::declaresTheSignalsInOrder()
{
    QCOMPARE(ownMethods(m_meta, QMetaMethod::Signal), kSignalOrder);
}

void TestGaugeletPlugin::declaresTheInvokablesInOrder()
{
    // Both lists are compared exactly, so an extra invokable or a change of order fails too.
    QCOMPARE(ownMethods(m_meta, QMetaMethod::Method), kInvokableOrder);
    // The timer targets are private slots, not invokables of the QML interface.
    const QStringList timerSlots = ownMethods(m_meta, QMetaMethod::Slot);
    // Exactly these two slots may exist, and each must be private, so QML cannot call them as part
    // of the applet's interface.
    QCOMPARE(timerSlots, (QStringList{QStringLiteral("updateMetrics()"),
                                      QStringLiteral("checkSystemMonitorProcess()")}));
    for (const QString &slot : timerSlots) {
        const QMetaMethod method =
            m_meta->method(m_meta->indexOfMethod(slot.toLatin1().constData()));
        QCOMPARE(method.access(), QMetaMethod::Private);
    }
}

// Values come from the fixture tree under GAUGELET_ROOT_PREFIX. For example memUsage is (8 − 6) /
// 8 = 25 %, and 3725 uptime seconds is 1 h 2 min 5 s, of which the uptime text shows hours and
// minutes only.
void TestGaugeletPlugin::readsTheFixtureByPropertyName()
{
    QObject *applet = loadApplet();
    QVERIFY(applet);
    QCOMPARE(applet->property("cpuModel").toString(), QStringLiteral("Fixture CPU 3000"));
    QCOMPARE(applet->property("memTotal").toDouble(), 8.0);
    QCOMPARE(applet->property("memAvailable").toDouble(), 6.0);
    QCOMPARE(applet->property("memUsage").toDouble(), 25.0);
    QCOMPARE(applet->property("uptime").toString(), QStringLiteral("1小时2分钟"));
    QCOMPARE(applet->property("uptimeSeconds").toInt(), 3725);
    QCOMPARE(applet->property("animationSpeed").toInt(), 1000);
    QCOMPARE(applet->property("gpuUsage").toDouble(), 0.0);
    QCOMPARE(applet->property("gpuTemp").toDouble(), -1.0);
    QCOMPARE(applet->property("networkIp").toString(), QString());
    QCOMPARE(applet->property("diskUsage").toDouble(), 0.0);
    QCOMPARE(applet->property("dismissed").toBool(), false);
    QCOMPARE(applet->property("showPluginInDock").toBool(), true);
    QCOMPARE(applet->property("systemMonitorCommand").toString(), QString());
    // The sprite packages staged beside the plugin's metadata.
    QCOMPARE(
        applet->property("animationIds").toStringList(),
        (QStringList{QStringLiteral("fan"), QStringLiteral("heart"), QStringLiteral("runner")}));
    QCOMPARE(applet->property("currentAnimationId").toString(), QStringLiteral("fan"));
    // No frame URL is set straight after loading, so the property reads as an empty QUrl.
    QCOMPARE(applet->property("currentAnimationFrame").toUrl(), QUrl());
}

// A tag is a property name, optionally followed by a space and a case label; the label lets one
// property appear in several rows. The "clamped" row writes 1000 and expects 400 back.
void TestGaugeletPlugin::writesSettingsByPropertyName_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("readBack");

    QTest::newRow("pillWidth") << QVariant(300) << QVariant(300);
    QTest::newRow("pillWidth clamped") << QVariant(1000) << QVariant(400);
    QTest::newRow("speedInverted") << QVariant(true) << QVariant(true);
    QTest::newRow("backgroundImagePath")
        << QVariant(QStringLiteral("/tmp/b.png")) << QVariant(QStringLiteral("/tmp/b.png"));
    QTest::newRow("currentAnimationType") << QVariant(2) << QVariant(2);
}

// A write by name must store the value, emit the notify signal exactly once, and pass the stored
// (possibly clamped) value as the signal's argument.
void TestGaugeletPlugin::writesSettingsByPropertyName()
{
    QFETCH(QVariant, written);
    QFETCH(QVariant, readBack);

    QObject *applet = loadApplet();
    QVERIFY(applet);
    // Drops the case label: "pillWidth clamped" becomes "pillWidth".
    const QByteArray name = QByteArray(QTest::currentDataTag()).split(' ').first();
    const QMetaProperty property =
        applet->metaObject()->property(applet->metaObject()->indexOfProperty(name));
    // Spy on the signal the property itself names as its notifier, so the check stays tied to the
    // declaration.
    QSignalSpy changed(applet, property.notifySignal());
    QVERIFY(applet->setProperty(name.constData(), written));
    QCOMPARE(applet->property(name.constData()), readBack);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first(), readBack);
}

// The one run on this machine's own /proc, volume and interfaces: only ranges are checked.
void TestGaugeletPlugin::runsOnTheRealMachine()
{
    m_machine->tree.setEnv("GAUGELET_ROOT_PREFIX", QByteArray());
    QObject *applet = loadApplet();
    QVERIFY(applet);
    // Loads are percentages, so each must lie in [0, 100] whatever the machine; the property name
    // is the failure message.
    for (const char *load : {"cpuUsage", "memUsage", "diskUsage", "gpuUsage"}) {
        const double value = applet->property(load).toDouble();
        QVERIFY2(value >= 0.0 && value <= 100.0, load);
    }
    QVERIFY(applet->property("memTotal").toDouble() > 0.0);
    QVERIFY(applet->property("uptimeSeconds").toInt() > 0);
    const QString ip = applet->property("networkIp").toString();
    // An empty address is accepted. A non-empty one must be IPv4, and it may be loopback only when
    // no interface other than loopback is up and running with an IPv4 address.
    if (!ip.isEmpty()) {
        const QHostAddress address(ip);
        QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
        bool otherInterfaceUp = false;
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface &candidate : interfaces) {
            const auto flags = candidate.flags();
            if (flags.testFlag(QNetworkInterface::IsUp) &&
                flags.testFlag(QNetworkInterface::IsRunning) &&
                !flags.testFlag(QNetworkInterface::IsLoopBack)) {
                for (const QNetworkAddressEntry &entry : candidate.addressEntries())
                    otherInterfaceUp |= entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
            }
        }
        if (otherInterfaceUp)
            QVERIFY(!address.isLoopback());
    }
}

// Uses a QCoreApplication, so the plugin is loaded without a GUI application.
QTEST_GUILESS_MAIN(TestGaugeletPlugin)
#include "tst_gaugeletplugin.moc"
