/*
 * Tests ConfigManager both with no DConfig descriptor, where it falls back to an in-memory store,
 * and with the staged descriptor, where it reads and writes through DConfig. Each case gets a
 * fresh FixtureTree used as home, so stored settings never carry from one case to the next.
 * useNoDescriptor hides the descriptor by pointing both data-dir variables at an empty directory;
 * backed cases instead require it to be found through DSG_DATA_DIRS. defaults() is the single list
 * of expected defaults, checked against the manager, the descriptor file and DConfig. Backed cases
 * seed or change values through a second DConfig object and wait for the manager's notifications
 * with QTRY macros.
 */
#include "config/configmanager.h"

#include "fixturetree.h"
#include "testenvironment.h"

#include <DConfig>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <limits>
#include <memory>

using Dtk::Core::DConfig;

namespace {

// Backed cases seed through openConfig and expect ConfigManager to see the values, so these must
// name the same configuration the manager opens.
const char *const AppId = "org.deepin.dde.shell";
const char *const ConfigName = "org.deepin.ds.dock.gaugelet";

// With no parent the caller owns the result; every use here holds it in a QScopedPointer.
DConfig *openConfig(QObject *parent = nullptr)
{
    return DConfig::create(QLatin1String(AppId), QLatin1String(ConfigName), QString(), parent);
}

// The built-in defaults, the one place the test states them.
QList<QPair<QString, QVariant>> defaults()
{
    // _configVersion is not listed here; cases that need it add it on their own, and the
    // descriptor is expected to hold exactly these keys plus that one.
    return {
        {QStringLiteral("pillWidth"), 200},
        {QStringLiteral("dockPosition"), 0},
        {QStringLiteral("borderRadius"), 14},
        {QStringLiteral("currentAnimationType"), 0},
        {QStringLiteral("animationEnabled"), true},
        {QStringLiteral("idleThreshold"), 0},
        {QStringLiteral("speedInverted"), false},
        {QStringLiteral("customBackgroundEnabled"), false},
        {QStringLiteral("backgroundImagePath"), QString()},
        {QStringLiteral("backgroundBlurEnabled"), false},
        {QStringLiteral("backgroundBlurRadius"), 32},
        {QStringLiteral("enableTransparency"), false},
        {QStringLiteral("transparencyStrength"), 60},
        {QStringLiteral("backgroundOffsetX"), 0},
        {QStringLiteral("backgroundOffsetY"), 0},
        {QStringLiteral("systemMonitorCommand"), QString()},
        {QStringLiteral("showPluginInDock"), true},
    };
}

// isValid is false when DConfig cannot find the descriptor; both REQUIRE_BACKED_CONFIG and
// useNoDescriptor rely on this check.
bool descriptorIsFound()
{
    QScopedPointer<DConfig> probe(openConfig());
    return probe->isValid();
}

// Categories of the "[ConfigManager]" messages logged while it lives, in order.
class CategoryLog
{
public:
    // The handler is a plain function pointer with no context, so the log lives in static members
    // and only one CategoryLog may exist at a time.
    CategoryLog() { s_previous = qInstallMessageHandler(&CategoryLog::record); }
    ~CategoryLog()
    {
        qInstallMessageHandler(s_previous);
        // Cleared here so the next instance starts with an empty list.
        s_categories.clear();
    }

    QStringList categories() const { return s_categories; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The prefix includes the trailing space. Every message is still passed on below, so
        // QTest's own handler keeps applying ignoreMessage and printing output.
        if (message.startsWith(QLatin1String("[ConfigManager] ")))
            s_categories.append(QString::fromLatin1(context.category));
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_categories;
};

// Collects the key, the first signal argument, of each recorded emission in emission order.
QStringList changedKeys(const QSignalSpy &spy)
{
    QStringList keys;
    for (const QList<QVariant> &arguments : spy)
        keys.append(arguments.at(0).toString());
    return keys;
}

// A data table of every listed key with its built-in default.
void addDefaultRows()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    for (const auto &[key, value] : defaults())
        QTest::newRow(qPrintable(key)) << key << value;
}

} // namespace

// The staged descriptor must be found through DSG_DATA_DIRS for the backed cases.
#define REQUIRE_BACKED_CONFIG()                                                                    \
    QVERIFY2(descriptorIsFound(), "the staged descriptor was not found through DSG_DATA_DIRS")

// The first group of cases runs without a descriptor; the second, from descriptorDeclaresDefaults
// on, needs the staged one.
class TestGaugeletConfigManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void inMemoryStartsAtDefaults_data();
    void inMemoryStartsAtDefaults();
    void writesAreClamped_data();
    void writesAreClamped();
    void unchangedWriteEmitsNothing();
    void unknownKeyIsRejected_data();
    void unknownKeyIsRejected();
    void resetAllSignalsEveryKeyInOrderAndKeepsCommand();
    void inMemoryChangesDieWithTheObject();
    void messagesGoToTheDefaultCategory();

    void descriptorDeclaresDefaults_data();
    void descriptorDeclaresDefaults();
    void backedWritesPersist();
    void storedVersionOneIsMigrated();
    void storedVersionThreeIsKept();
    void outsideChangeIsReportedUnclamped();
    void wideIntegersAreConverted_data();
    void wideIntegersAreConverted();
    void ownWriteSignalsOnce();
    void backedResetSignalsEachKeyOnceAndPersists();

private:
    // Hides the staged descriptor, so DConfig cannot be opened.
    bool useNoDescriptor();

    std::unique_ptr<FixtureTree> m_tree;
};

void TestGaugeletConfigManager::init()
{
    m_tree = std::make_unique<FixtureTree>();
    QVERIFY(m_tree->isValid());
    // Each case stores its settings in a home of its own.
    m_tree->useAsHome();
}

void TestGaugeletConfigManager::cleanup()
{
    m_tree.reset();
}

bool TestGaugeletConfigManager::useNoDescriptor()
{
    if (!m_tree->makeDir(QStringLiteral("empty")))
        return false;
    const QByteArray empty = m_tree->path(QStringLiteral("empty")).toLocal8Bit();
    m_tree->setEnv("DSG_DATA_DIRS", empty);
    m_tree->setEnv("XDG_DATA_DIRS", empty);
    return !descriptorIsFound();
}

// The extra row expects version 2 after construction: the fallback store starts unversioned and is
// reset and stamped with the current version.
void TestGaugeletConfigManager::inMemoryStartsAtDefaults_data()
{
    addDefaultRows();
    QTest::newRow("version recorded") << QStringLiteral("_configVersion") << QVariant(2);
}

// The debug line shows the fallback store being read as version 0, reset to defaults and stamped
// 2. The type id check catches, for example, a default stored as qlonglong where int is expected.
void TestGaugeletConfigManager::inMemoryStartsAtDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QVERIFY(useNoDescriptor());

    QTest::ignoreMessage(QtWarningMsg,
                         "[ConfigManager] DConfig not available, using in-memory fallback");
    QTest::ignoreMessage(
        QtDebugMsg,
        "[ConfigManager] Config version mismatch (stored: 0 current: 2 ), resetting to defaults");
    ConfigManager config;

    QCOMPARE(config.value(key), expected);
    QCOMPARE(config.value(key).typeId(), expected.typeId());
}

// Shown ranges: pillWidth 150–400, borderRadius up to 32, dockPosition up to 2, offsets −50 to 50,
// blur up to 64, transparency and idle threshold 0–100. Text numbers are parsed; non-numeric,
// invalid and NaN input becomes the minimum. Out-of-range doubles and 64-bit values clamp without
// wrapping, so −9000000000 gives 150. A valid start value is written first.
void TestGaugeletConfigManager::writesAreClamped_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("start");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<int>("stored");

    const QString pill = QStringLiteral("pillWidth");
    QTest::newRow("pillWidth above") << pill << QVariant() << QVariant(1000) << 400;
    QTest::newRow("pillWidth below") << pill << QVariant() << QVariant(100) << 150;
    QTest::newRow("pillWidth in range") << pill << QVariant() << QVariant(321) << 321;
    QTest::newRow("pillWidth text number")
        << pill << QVariant() << QVariant(QStringLiteral("300")) << 300;
    QTest::newRow("pillWidth non-numeric")
        << pill << QVariant() << QVariant(QStringLiteral("wide")) << 150;
    QTest::newRow("pillWidth invalid") << pill << QVariant() << QVariant() << 150;
    QTest::newRow("pillWidth huge double") << pill << QVariant() << QVariant(1e300) << 400;
    QTest::newRow("pillWidth not a number") << pill << QVariant() << QVariant(qQNaN()) << 150;
    QTest::newRow("pillWidth huge integer")
        << pill << QVariant() << QVariant(Q_INT64_C(-9000000000)) << 150;
    QTest::newRow("borderRadius at maximum")
        << QStringLiteral("borderRadius") << QVariant() << QVariant(32) << 32;
    QTest::newRow("borderRadius above")
        << QStringLiteral("borderRadius") << QVariant() << QVariant(33) << 32;
    QTest::newRow("borderRadius non-numeric")
        << QStringLiteral("borderRadius") << QVariant() << QVariant(QStringLiteral("x")) << 0;
    QTest::newRow("dockPosition above")
        << QStringLiteral("dockPosition") << QVariant() << QVariant(5) << 2;
    QTest::newRow("backgroundOffsetX below")
        << QStringLiteral("backgroundOffsetX") << QVariant() << QVariant(-80) << -50;
    QTest::newRow("backgroundOffsetY above")
        << QStringLiteral("backgroundOffsetY") << QVariant() << QVariant(80) << 50;
    QTest::newRow("backgroundBlurRadius above")
        << QStringLiteral("backgroundBlurRadius") << QVariant() << QVariant(100) << 64;
    QTest::newRow("transparencyStrength above")
        << QStringLiteral("transparencyStrength") << QVariant() << QVariant(101) << 100;
    QTest::newRow("idleThreshold at maximum")
        << QStringLiteral("idleThreshold") << QVariant() << QVariant(100) << 100;
    QTest::newRow("idleThreshold above")
        << QStringLiteral("idleThreshold") << QVariant() << QVariant(101) << 100;
    // idleThreshold defaults to 0, so the rows that expect 0 start at 40; otherwise the clamped
    // write would equal the stored value and emit nothing.
    QTest::newRow("idleThreshold below")
        << QStringLiteral("idleThreshold") << QVariant(40) << QVariant(-5) << 0;
    QTest::newRow("idleThreshold non-numeric")
        << QStringLiteral("idleThreshold") << QVariant(40) << QVariant(QStringLiteral("?")) << 0;
    QTest::newRow("currentAnimationType has no range")
        << QStringLiteral("currentAnimationType") << QVariant() << QVariant(7) << 7;
}

// After the optional start write, exactly one change must be emitted, carrying the clamped value
// as an int, and value() must return that same value.
void TestGaugeletConfigManager::writesAreClamped()
{
    QFETCH(QString, key);
    QFETCH(QVariant, start);
    QFETCH(QVariant, written);
    QFETCH(int, stored);
    QVERIFY(useNoDescriptor());
    QTest::ignoreMessage(QtWarningMsg,
                         "[ConfigManager] DConfig not available, using in-memory fallback");
    ConfigManager config;
    if (start.isValid())
        config.setValue(key, start);
    QSignalSpy changed(&config, &ConfigManager::configChanged);

    config.setValue(key, written);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), key);
    QCOMPARE(changed.at(0).at(1), QVariant(stored));
    QCOMPARE(changed.at(0).at(1).typeId(), QMetaType::Int);
    QCOMPARE(config.value(key), QVariant(stored));
}

// A write emits only when the value after clamping differs from the stored one. Here 100 clamps to
// 64, and 500 clamps to the same 64, so that second write emits nothing.
void TestGaugeletConfigManager::unchangedWriteEmitsNothing()
{
    QVERIFY(useNoDescriptor());
    QTest::ignoreMessage(QtWarningMsg,
                         "[ConfigManager] DConfig not available, using in-memory fallback");
    ConfigManager config;
    QSignalSpy changed(&config, &ConfigManager::configChanged);

    config.setValue(QStringLiteral("pillWidth"), 300);
    config.setValue(QStringLiteral("pillWidth"), 300);
    config.setValue(QStringLiteral("backgroundBlurRadius"), 100);
    // Clamps to what is already stored.
    config.setValue(QStringLiteral("backgroundBlurRadius"), 500);
    config.setValue(QStringLiteral("backgroundImagePath"), QStringLiteral("/a.png"));
    config.setValue(QStringLiteral("backgroundImagePath"), QStringLiteral("/a.png"));

    QCOMPARE(changedKeys(changed),
             (QStringList{QStringLiteral("pillWidth"), QStringLiteral("backgroundBlurRadius"),
                          QStringLiteral("backgroundImagePath")}));
}

void TestGaugeletConfigManager::unknownKeyIsRejected_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("unknown") << QStringLiteral("noSuchKey");
    QTest::newRow("wrong case") << QStringLiteral("PillWidth");
}

// Keys are matched case-sensitively. An unknown key is logged with the key in quotes, emits
// nothing and stores nothing, so value() returns the caller's fallback and the real settings are
// untouched.
void TestGaugeletConfigManager::unknownKeyIsRejected()
{
    QFETCH(QString, key);
    QVERIFY(useNoDescriptor());
    QTest::ignoreMessage(QtWarningMsg,
                         "[ConfigManager] DConfig not available, using in-memory fallback");
    ConfigManager config;
    QSignalSpy changed(&config, &ConfigManager::configChanged);

    const QByteArray warning = "[ConfigManager] Unknown config key: \"" + key.toUtf8() + '"';
    QTest::ignoreMessage(QtWarningMsg, warning.constData());
    config.setValue(key, 5);

    QCOMPARE(changed.count(), 0);
    QCOMPARE(config.value(key, QStringLiteral("fallback")), QVariant(QStringLiteral("fallback")));
    QCOMPARE(config.value(QStringLiteral("pillWidth")), QVariant(200));
}

// resetAll signals every key except systemMonitorCommand, whether or not its value changed, in
// alphabetical key order, and then emits settingsReset once. Each emitted value equals the value
// after the reset, the command survives, and the version stays 2.
void TestGaugeletConfigManager::resetAllSignalsEveryKeyInOrderAndKeepsCommand()
{
    QVERIFY(useNoDescriptor());
    QTest::ignoreMessage(QtWarningMsg,
                         "[ConfigManager] DConfig not available, using in-memory fallback");
    ConfigManager config;
    config.setValue(QStringLiteral("pillWidth"), 300);
    config.setValue(QStringLiteral("speedInverted"), true);
    config.setValue(QStringLiteral("systemMonitorCommand"), QStringLiteral("htop"));

    QStringList events;
    connect(&config, &ConfigManager::configChanged, this,
            [&](const QString &key, const QVariant &) { events.append(key); });
    connect(&config, &ConfigManager::settingsReset, this,
            [&] { events.append(QStringLiteral("<reset>")); });
    QSignalSpy changed(&config, &ConfigManager::configChanged);

    config.resetAll();

    QStringList expected;
    for (const auto &[key, value] : defaults()) {
        if (key != QStringLiteral("systemMonitorCommand"))
            expected.append(key);
    }
    expected.sort();
    expected.append(QStringLiteral("<reset>"));
    QCOMPARE(events, expected);
    for (const QList<QVariant> &arguments : std::as_const(changed))
        QCOMPARE(arguments.at(1), config.value(arguments.at(0).toString()));
    QCOMPARE(config.value(QStringLiteral("pillWidth")), QVariant(200));
    QCOMPARE(config.value(QStringLiteral("speedInverted")), QVariant(false));
    QCOMPARE(config.value(QStringLiteral("systemMonitorCommand")),
             QVariant(QStringLiteral("htop")));
    QCOMPARE(config.value(QStringLiteral("_configVersion")), QVariant(2));
}

// The fallback store belongs to the object: a second manager starts from defaults again, and each
// construction logs the fallback warning once.
void TestGaugeletConfigManager::inMemoryChangesDieWithTheObject()
{
    QVERIFY(useNoDescriptor());
    QTest::ignoreMessage(QtWarningMsg,
                         "[ConfigManager] DConfig not available, using in-memory fallback");
    {
        ConfigManager config;
        config.setValue(QStringLiteral("pillWidth"), 300);
        QCOMPARE(config.value(QStringLiteral("pillWidth"), 200), QVariant(300));
    }
    QTest::ignoreMessage(QtWarningMsg,
                         "[ConfigManager] DConfig not available, using in-memory fallback");
    ConfigManager again;
    QCOMPARE(again.value(QStringLiteral("pillWidth"), 200), QVariant(200));
}

// Three messages are expected: the fallback warning, the version debug line and the unknown-key
// warning, all in the "default" category.
void TestGaugeletConfigManager::messagesGoToTheDefaultCategory()
{
    QVERIFY(useNoDescriptor());
    QTest::ignoreMessage(QtWarningMsg,
                         "[ConfigManager] DConfig not available, using in-memory fallback");
    QTest::ignoreMessage(QtWarningMsg, "[ConfigManager] Unknown config key: \"noSuchKey\"");
    CategoryLog log;

    ConfigManager config;
    config.setValue(QStringLiteral("noSuchKey"), 1);

    // The version message is a debug line: it shows without any logging rule.
    const QString plain = QStringLiteral("default");
    QCOMPARE(log.categories(), (QStringList{plain, plain, plain}));
}

// The descriptor is also checked for a _configVersion entry with default 0.
void TestGaugeletConfigManager::descriptorDeclaresDefaults_data()
{
    addDefaultRows();
    // Missing and zero mean the same: an unversioned store.
    QTest::newRow("_configVersion") << QStringLiteral("_configVersion") << QVariant(0);
}

// Reads the source descriptor: magic string, exactly one entry per default plus the version, each
// default with the same JSON value and type, and readwrite permission. When backed, DConfig must
// then report the same key and default.
void TestGaugeletConfigManager::descriptorDeclaresDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QFile file(TestEnvironment::sourcePath(
        QStringLiteral("gaugelet/dconfig/org.deepin.ds.dock.gaugelet.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject descriptor = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(descriptor.value(QStringLiteral("magic")).toString(),
             QStringLiteral("dsg.config.meta"));
    const QJsonObject contents = descriptor.value(QStringLiteral("contents")).toObject();
    QCOMPARE(contents.size(), defaults().size() + 1);

    const QJsonObject entry = contents.value(key).toObject();
    QVERIFY2(!entry.isEmpty(), qPrintable(key));
    // Same JSON type too: a bool default must not be declared as 0 or "false".
    QCOMPARE(entry.value(QStringLiteral("value")), QJsonValue::fromVariant(expected));
    QCOMPARE(entry.value(QStringLiteral("permissions")).toString(), QStringLiteral("readwrite"));

    REQUIRE_BACKED_CONFIG();
    QScopedPointer<DConfig> config(openConfig());
    QVERIFY(config->keyList().contains(key));
    QCOMPARE(config->value(key), expected);
}

// A clamped write persists as 400, and the current version is stored with it. A new manager then
// reads the stored values back rather than the defaults.
void TestGaugeletConfigManager::backedWritesPersist()
{
    REQUIRE_BACKED_CONFIG();
    {
        ConfigManager config;
        config.setValue(QStringLiteral("pillWidth"), 1000);
        config.setValue(QStringLiteral("systemMonitorCommand"), QStringLiteral("htop"));
    }
    QScopedPointer<DConfig> stored(openConfig());
    QCOMPARE(stored->value(QStringLiteral("pillWidth")).toInt(), 400);
    QCOMPARE(stored->value(QStringLiteral("_configVersion")).toInt(), 2);

    ConfigManager again;
    QCOMPARE(again.value(QStringLiteral("pillWidth"), 200).toInt(), 400);
    QCOMPARE(again.value(QStringLiteral("systemMonitorCommand")).toString(),
             QStringLiteral("htop"));
}

// A stored version of 1 resets every setting to its default except systemMonitorCommand, and
// writes version 2 back to the store.
void TestGaugeletConfigManager::storedVersionOneIsMigrated()
{
    REQUIRE_BACKED_CONFIG();
    {
        QScopedPointer<DConfig> seed(openConfig());
        seed->setValue(QStringLiteral("pillWidth"), 300);
        seed->setValue(QStringLiteral("speedInverted"), true);
        seed->setValue(QStringLiteral("backgroundImagePath"), QStringLiteral("/pic.png"));
        seed->setValue(QStringLiteral("systemMonitorCommand"), QStringLiteral("htop"));
        seed->setValue(QStringLiteral("_configVersion"), 1);
    }

    ConfigManager config;

    for (const auto &[key, value] : defaults()) {
        if (key != QStringLiteral("systemMonitorCommand"))
            QCOMPARE(config.value(key), value);
    }
    QCOMPARE(config.value(QStringLiteral("systemMonitorCommand")).toString(),
             QStringLiteral("htop"));
    QScopedPointer<DConfig> stored(openConfig());
    QCOMPARE(stored->value(QStringLiteral("_configVersion")).toInt(), 2);
    QCOMPARE(stored->value(QStringLiteral("pillWidth")).toInt(), 200);
    QCOMPARE(stored->value(QStringLiteral("speedInverted")).toBool(), false);
    QCOMPARE(stored->value(QStringLiteral("systemMonitorCommand")).toString(),
             QStringLiteral("htop"));
}

// A stored version above the current one is neither migrated nor rewritten, so the seeded
// pillWidth survives.
void TestGaugeletConfigManager::storedVersionThreeIsKept()
{
    REQUIRE_BACKED_CONFIG();
    {
        QScopedPointer<DConfig> seed(openConfig());
        seed->setValue(QStringLiteral("pillWidth"), 300);
        seed->setValue(QStringLiteral("_configVersion"), 3);
    }

    ConfigManager config;

    QCOMPARE(config.value(QStringLiteral("pillWidth"), 200).toInt(), 300);
    QCOMPARE(config.value(QStringLiteral("_configVersion")).toInt(), 3);
    QScopedPointer<DConfig> stored(openConfig());
    QCOMPARE(stored->value(QStringLiteral("_configVersion")).toInt(), 3);
}

// Changes made through another DConfig object arrive asynchronously, hence QTRY. They are reported
// and kept as stored, 1000 here, without the 400 clamp applied to the manager's own writes.
void TestGaugeletConfigManager::outsideChangeIsReportedUnclamped()
{
    REQUIRE_BACKED_CONFIG();
    ConfigManager config;
    QSignalSpy changed(&config, &ConfigManager::configChanged);

    QScopedPointer<DConfig> other(openConfig());
    other->setValue(QStringLiteral("pillWidth"), 1000);

    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("pillWidth"));
    QCOMPARE(changed.at(0).at(1).toInt(), 1000);
    QCOMPARE(config.value(QStringLiteral("pillWidth")).toInt(), 1000);
}

// Integers loaded from the store saturate at the int range instead of wrapping: 99999999999
// becomes INT_MAX and −99999999999 becomes INT_MIN.
void TestGaugeletConfigManager::wideIntegersAreConverted_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<qlonglong>("stored");
    QTest::addColumn<int>("expected");

    QTest::newRow("no range") << QStringLiteral("currentAnimationType") << qlonglong(7) << 7;
    QTest::newRow("in range") << QStringLiteral("pillWidth") << qlonglong(300) << 300;
    // Stored values are not clamped on load, but they must not wrap either.
    QTest::newRow("above int") << QStringLiteral("backgroundBlurRadius") << qlonglong(99999999999LL)
                               << std::numeric_limits<int>::max();
    QTest::newRow("below int") << QStringLiteral("backgroundOffsetX") << qlonglong(-99999999999LL)
                               << std::numeric_limits<int>::min();
}

// The toolkit hands whole numbers back as 64-bit integers; the applet's settings are ints, as
// its own writes store them.
void TestGaugeletConfigManager::wideIntegersAreConverted()
{
    QFETCH(QString, key);
    QFETCH(qlonglong, stored);
    QFETCH(int, expected);
    REQUIRE_BACKED_CONFIG();
    QScopedPointer<DConfig> other(openConfig());
    other->setValue(QStringLiteral("_configVersion"), 2);
    other->setValue(key, stored);
    QCOMPARE(other->value(key).typeId(), QMetaType::LongLong);

    ConfigManager config;
    QCOMPARE(config.value(key), QVariant(expected));
    QCOMPARE(config.value(key).typeId(), QMetaType::Int);
    QCOMPARE(config.value(QStringLiteral("_configVersion")).typeId(), QMetaType::Int);

    QSignalSpy changed(&config, &ConfigManager::configChanged);
    other->reset(key);
    QTRY_COMPARE(changed.count(), 1);
    other->setValue(key, stored);
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(1), QVariant(expected));
    QCOMPARE(changed.at(1).at(1).typeId(), QMetaType::Int);
    QCOMPARE(config.value(key).typeId(), QMetaType::Int);
}

// Our own write must produce one signal only, even though DConfig also notifies about it.
void TestGaugeletConfigManager::ownWriteSignalsOnce()
{
    REQUIRE_BACKED_CONFIG();
    ConfigManager config;
    QSignalSpy changed(&config, &ConfigManager::configChanged);

    config.setValue(QStringLiteral("pillWidth"), 300);
    // A later outside change marks the point by which the echo of our own write has arrived.
    QScopedPointer<DConfig> other(openConfig());
    other->setValue(QStringLiteral("borderRadius"), 20);
    QTRY_VERIFY(changedKeys(changed).contains(QStringLiteral("borderRadius")));

    QCOMPARE(changedKeys(changed),
             (QStringList{QStringLiteral("pillWidth"), QStringLiteral("borderRadius")}));
}

// resetAll writes the defaults to DConfig and signals each key once itself. The outside
// borderRadius write acts as a barrier, so once it is seen, any echo of the reset would already be
// among the events.
void TestGaugeletConfigManager::backedResetSignalsEachKeyOnceAndPersists()
{
    REQUIRE_BACKED_CONFIG();
    ConfigManager config;
    config.setValue(QStringLiteral("pillWidth"), 300);
    config.setValue(QStringLiteral("enableTransparency"), true);
    config.setValue(QStringLiteral("systemMonitorCommand"), QStringLiteral("htop"));
    QStringList events;
    connect(&config, &ConfigManager::configChanged, this,
            [&](const QString &key, const QVariant &) { events.append(key); });
    connect(&config, &ConfigManager::settingsReset, this,
            [&] { events.append(QStringLiteral("<reset>")); });

    config.resetAll();
    // DConfig's notifications of the reset must not add signals of their own.
    QScopedPointer<DConfig> other(openConfig());
    other->setValue(QStringLiteral("borderRadius"), 20);
    QTRY_COMPARE(config.value(QStringLiteral("borderRadius")).toInt(), 20);

    QStringList expected;
    for (const auto &[key, value] : defaults()) {
        if (key != QStringLiteral("systemMonitorCommand"))
            expected.append(key);
    }
    expected.sort();
    expected << QStringLiteral("<reset>") << QStringLiteral("borderRadius");
    QCOMPARE(events, expected);
    QScopedPointer<DConfig> stored(openConfig());
    QCOMPARE(stored->value(QStringLiteral("pillWidth")).toInt(), 200);
    QCOMPARE(stored->value(QStringLiteral("enableTransparency")).toBool(), false);
    QCOMPARE(stored->value(QStringLiteral("systemMonitorCommand")).toString(),
             QStringLiteral("htop"));
    QCOMPARE(stored->value(QStringLiteral("_configVersion")).toInt(), 2);
}

// Runs under a QCoreApplication; the event loop it provides is what lets the QTRY waits receive
// DConfig notifications.
QTEST_GUILESS_MAIN(TestGaugeletConfigManager)

#include "tst_gaugeletconfigmanager.moc"
