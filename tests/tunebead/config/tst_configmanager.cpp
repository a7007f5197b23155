/*
 * Tests ConfigManager against DConfig, with a fresh home directory for every case. cachedKeys
 * pairs each cached key with its getter, and expectedDefaults adds selectedPlayerBus, which is
 * reachable only through value() and setValue(). SignalLog records which signals an object emits,
 * and Target offers same-named signals so bindTo forwarding can be observed. Cases cover loading
 * with and without the descriptor, the descriptor's contents, which reports refresh the cache,
 * conversion of 64-bit integers, reset and resetAll, and bindTo.
 */
#include "config/configmanager.h"

#include "fixturetree.h"
#include "testenvironment.h"

#include <DConfig>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>

using Dtk::Core::DConfig;

namespace {

// Used to open independent DConfig writers and to build the path of the staged descriptor file.
const QString kAppId = QStringLiteral("org.deepin.dde.shell");
const QString kConfigName = QStringLiteral("org.deepin.ds.dock.tunebead");

using Getter = std::function<QVariant(const ConfigManager &)>;

// Pairs the key text from #name with a lambda calling the getter of the same name, so a key and
// its getter cannot drift apart. Wrapping the result in QVariant lets it be compared against
// expectedDefaults.
#define CACHED(name)                                                                               \
    {                                                                                              \
        QStringLiteral(#name), [](const ConfigManager &store) {                                    \
            return QVariant(store.name());                                                         \
        }                                                                                          \
    }

// The cached keys in table order, each with its getter.
const QList<QPair<QString, Getter>> &cachedKeys()
{
    // Built once on first call; 23 keys, the same set and order as Target's change signals.
    static const QList<QPair<QString, Getter>> keys = {
        CACHED(dockPosition),
        CACHED(alwaysShowPill),
        CACHED(pillWidth),
        CACHED(borderRadius),
        CACHED(enableTransparency),
        CACHED(transparencyStrength),
        CACHED(hideIdleAlbumArt),
        CACHED(hideIdleSongInfo),
        CACHED(hideIdleVisualizer),
        CACHED(scrollAction),
        CACHED(actionLeftClick),
        CACHED(actionRightClick),
        CACHED(actionDoubleClick),
        CACHED(enableScrollControls),
        CACHED(invertScrollDirection),
        CACHED(popupHideOnLeave),
        CACHED(showLyrics),
        CACHED(visualizerMode),
        CACHED(visualizerBarCount),
        CACHED(visualizerSensitivity),
        CACHED(musicDirectory),
        CACHED(enableNetworkLyrics),
        CACHED(lyricsServerUrl),
    };
    return keys;
}

#undef CACHED

// Linear lookup; an unknown key yields an invalid QVariant, not a getter result.
QVariant cachedValue(const ConfigManager &store, const QString &key)
{
    for (const auto &entry : cachedKeys()) {
        if (entry.first == key)
            return entry.second(store);
    }
    return QVariant();
}

// Defaults every installation starts from, as the applet documents them.
const QList<QPair<QString, QVariant>> &expectedDefaults()
{
    // The QVariant type of each default decides which JSON type descriptorDeclaresEveryKey
    // expects: int, bool, or string for everything else.
    static const QList<QPair<QString, QVariant>> defaults = {
        {QStringLiteral("dockPosition"), 0},
        {QStringLiteral("alwaysShowPill"), false},
        {QStringLiteral("pillWidth"), 250},
        {QStringLiteral("borderRadius"), 14},
        {QStringLiteral("enableTransparency"), false},
        {QStringLiteral("transparencyStrength"), 60},
        {QStringLiteral("hideIdleAlbumArt"), false},
        {QStringLiteral("hideIdleSongInfo"), false},
        {QStringLiteral("hideIdleVisualizer"), false},
        {QStringLiteral("scrollAction"), QStringLiteral("track")},
        {QStringLiteral("actionLeftClick"), QStringLiteral("play_pause")},
        {QStringLiteral("actionRightClick"), QStringLiteral("toggle_menu")},
        {QStringLiteral("actionDoubleClick"), QStringLiteral("raise_player")},
        {QStringLiteral("enableScrollControls"), false},
        {QStringLiteral("invertScrollDirection"), false},
        {QStringLiteral("popupHideOnLeave"), false},
        {QStringLiteral("showLyrics"), true},
        {QStringLiteral("visualizerMode"), 1},
        {QStringLiteral("visualizerBarCount"), 5},
        {QStringLiteral("visualizerSensitivity"), 70},
        {QStringLiteral("musicDirectory"), QString()},
        {QStringLiteral("enableNetworkLyrics"), false},
        {QStringLiteral("lyricsServerUrl"), QString()},
        {QStringLiteral("selectedPlayerBus"), QString()},
    };
    return defaults;
}

bool isVisualizerKey(const QString &key)
{
    // Only these three keys get the bindTo callback, as the bindTo data rows encode.
    return key == QLatin1String("visualizerMode") || key == QLatin1String("visualizerBarCount") ||
           key == QLatin1String("visualizerSensitivity");
}

QByteArray signalOf(const QString &key)
{
    // For example, "pillWidth" becomes "pillWidthChanged", the name of the signal on both
    // ConfigManager and Target.
    return key.toLatin1() + "Changed";
}

} // namespace

// Records the names of the signals an object emits, in order.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    // Starting at methodOffset connects only signals declared by the source's most-derived class,
    // so inherited ones such as QObject::destroyed are not logged. Without a caller's list,
    // entries go to m_ownLog.
    explicit SignalLog(QObject *source, QStringList *log = nullptr)
        : m_log(log ? log : &m_ownLog)
    {
        const QMetaObject *meta = source->metaObject();
        const QMetaMethod record = metaObject()->method(metaObject()->indexOfSlot("record()"));
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(source, meta->method(i), this, record);
        }
    }
    QStringList entries() const { return *m_log; }

public Q_SLOTS:
    void record()
    {
        *m_log << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }

private:
    QStringList m_ownLog;
    // Points either to m_ownLog or to a caller's list, which must outlive this object.
    QStringList *m_log;
};

// Stands in for the applet: signals named after the store's, re-emitted through bindTo.
class Target : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void dockPositionChanged();
    void alwaysShowPillChanged();
    void pillWidthChanged();
    void borderRadiusChanged();
    void enableTransparencyChanged();
    void transparencyStrengthChanged();
    void hideIdleAlbumArtChanged();
    void hideIdleSongInfoChanged();
    void hideIdleVisualizerChanged();
    void scrollActionChanged();
    void actionLeftClickChanged();
    void actionRightClickChanged();
    void actionDoubleClickChanged();
    void enableScrollControlsChanged();
    void invertScrollDirectionChanged();
    void popupHideOnLeaveChanged();
    void showLyricsChanged();
    void visualizerModeChanged();
    void visualizerBarCountChanged();
    void visualizerSensitivityChanged();
    void musicDirectoryChanged();
    void enableNetworkLyricsChanged();
    void lyricsServerUrlChanged();
    // Present so a test can check that the store's settingsReset is not forwarded to the target.
    void settingsReset();
};

class TestConfigManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void storeWithoutDescriptorServesDefaults();
    void descriptorDeclaresEveryKey_data();
    void descriptorDeclaresEveryKey();
    void loadReadsDescriptorDefaults();
    void loadCachesStoredValuesUnchanged_data();
    void loadCachesStoredValuesUnchanged();
    void wideIntegersAreConverted_data();
    void wideIntegersAreConverted();
    void cacheFollowsOnlyReportedChanges();
    void changeByAnotherWriterIsPickedUp();
    void reloadReportsEachChangeOnce();
    void reportsOfOtherKeysAreIgnored();
    void untypedValueRoundTrips();
    void resetRestoresDefaults();
    void resetAllRestoresEveryKeyThenSignals();
    void bindToForwardsToSameNamedMethod_data();
    void bindToForwardsToSameNamedMethod();
    void bindToWithoutCallbackForwardsPlainly();
    void bindToEndsWithTarget();

private:
    DConfig *handleOf(ConfigManager &store);

    std::unique_ptr<FixtureTree> m_tree;
};

void TestConfigManager::init()
{
    // Fresh user values for every case.
    m_tree = std::make_unique<FixtureTree>();
    QVERIFY(m_tree->isValid());
    m_tree->useAsHome();
}

void TestConfigManager::cleanup()
{
    m_tree.reset();
}

DConfig *TestConfigManager::handleOf(ConfigManager &store)
{
    // Finds the DConfig the store created as its child during load; it is null if none was
    // created.
    return store.findChild<DConfig *>();
}

void TestConfigManager::storeWithoutDescriptorServesDefaults()
{
    // Pointing both data-dir variables at an empty directory hides the descriptor, so load must
    // fail.
    QVERIFY(m_tree->makeDir(QStringLiteral("empty")));
    m_tree->setEnv("DSG_DATA_DIRS", m_tree->path(QStringLiteral("empty")).toLocal8Bit());
    m_tree->setEnv("XDG_DATA_DIRS", m_tree->path(QStringLiteral("empty")).toLocal8Bit());

    ConfigManager store;
    SignalLog log(&store);
    // Even after a failed load, the getters serve the built-in defaults.
    QVERIFY(!store.load());

    for (const auto &entry : expectedDefaults()) {
        if (entry.first != QLatin1String("selectedPlayerBus"))
            QCOMPARE(cachedValue(store, entry.first), entry.second);
    }
    QCOMPARE(store.value(QStringLiteral("selectedPlayerBus"), QString()).toString(), QString());
    // Without a DConfig, value() returns the caller's fallback (42), not the default 250.
    QCOMPARE(store.value(QStringLiteral("pillWidth"), 42).toInt(), 42);

    // With no DConfig, writes and resets change nothing: the getter stays 250, value() still
    // returns the fallback, and no signal is emitted.
    store.setValue(QStringLiteral("pillWidth"), 300);
    store.reset(QStringLiteral("pillWidth"));
    store.resetAll();
    QCOMPARE(store.pillWidth(), 250);
    QCOMPARE(store.value(QStringLiteral("pillWidth"), 1).toInt(), 1);
    QCOMPARE(log.entries(), QStringList());
}

void TestConfigManager::descriptorDeclaresEveryKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    for (const auto &entry : expectedDefaults())
        QTest::newRow(qPrintable(entry.first)) << entry.first << entry.second;
}

void TestConfigManager::descriptorDeclaresEveryKey()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    // The staged copy is the file the package installs.
    QFile file(TestEnvironment::binaryPath(QStringLiteral("dsg/configs/") + kAppId +
                                           QLatin1Char('/') + kConfigName +
                                           QStringLiteral(".json")));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // The magic marks the file as a DConfig meta descriptor.
    QCOMPARE(root.value(QStringLiteral("magic")).toString(), QStringLiteral("dsg.config.meta"));
    const QJsonObject contents = root.value(QStringLiteral("contents")).toObject();
    // The descriptor must declare exactly the 24 expected keys and none beyond them.
    QCOMPARE(contents.size(), expectedDefaults().size());

    const QJsonObject entry = contents.value(key).toObject();
    QVERIFY(!entry.isEmpty());
    QVERIFY(!entry.value(QStringLiteral("name")).toString().isEmpty());
    QVERIFY(!entry.value(QStringLiteral("description")).toString().isEmpty());
    const QJsonValue value = entry.value(QStringLiteral("value"));
    // QJsonValue reports every number as a double, so int defaults are checked with isDouble
    // before comparing as int.
    switch (expected.typeId()) {
    case QMetaType::Int:
        QVERIFY(value.isDouble());
        QCOMPARE(value.toInt(), expected.toInt());
        break;
    case QMetaType::Bool:
        QVERIFY(value.isBool());
        QCOMPARE(value.toBool(), expected.toBool());
        break;
    default:
        QVERIFY(value.isString());
        QCOMPARE(value.toString(), expected.toString());
    }
}

void TestConfigManager::loadReadsDescriptorDefaults()
{
    ConfigManager store;
    SignalLog log(&store);
    QVERIFY(store.load());

    for (const auto &entry : expectedDefaults()) {
        if (entry.first != QLatin1String("selectedPlayerBus"))
            QCOMPARE(cachedValue(store, entry.first), entry.second);
        // Every key, including the untyped one, comes back as its default, not the fallback; for
        // example 250 becomes "250" and false becomes "false".
        QCOMPARE(store.value(entry.first, QStringLiteral("absent")).toString(),
                 entry.second.toString());
    }
    QStringList declared = handleOf(store)->keyList();
    QStringList expectedKeys;
    for (const auto &entry : expectedDefaults())
        expectedKeys << entry.first;
    // Sorting both lists makes the comparison independent of the order keyList returns.
    declared.sort();
    expectedKeys.sort();
    QCOMPARE(declared, expectedKeys);
    // Loading fills the cache without emitting any change signal.
    QCOMPARE(log.entries(), QStringList());
}

void TestConfigManager::loadCachesStoredValuesUnchanged_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");

    // Stored values reach the cache unaltered: no clamping of -7 or 1000000 and no validation of
    // "spin".
    QTest::newRow("negative bar count") << QStringLiteral("visualizerBarCount") << QVariant(-7);
    QTest::newRow("huge bar count") << QStringLiteral("visualizerBarCount") << QVariant(1000000);
    QTest::newRow("pill width") << QStringLiteral("pillWidth") << QVariant(300);
    QTest::newRow("unknown action")
        << QStringLiteral("scrollAction") << QVariant(QStringLiteral("spin"));
    QTest::newRow("lyrics off") << QStringLiteral("showLyrics") << QVariant(false);
    QTest::newRow("server") << QStringLiteral("lyricsServerUrl")
                            << QVariant(QStringLiteral("http://127.0.0.1:1/api/get?x=1"));
}

void TestConfigManager::loadCachesStoredValuesUnchanged()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);

    {
        // The writer is destroyed at the end of this block, before the store loads.
        std::unique_ptr<DConfig> writer(DConfig::create(kAppId, kConfigName));
        QVERIFY(writer->isValid());
        writer->setValue(key, stored);
    }

    ConfigManager store;
    QVERIFY(store.load());
    QCOMPARE(cachedValue(store, key), stored);
}

void TestConfigManager::wideIntegersAreConverted_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<qlonglong>("stored");
    QTest::addColumn<int>("expected");

    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    // Out-of-range values saturate: 99999999999 gives 2147483647 and -99999999999 gives
    // -2147483648.
    QTest::newRow("fits") << QStringLiteral("pillWidth") << qlonglong(300) << 300;
    QTest::newRow("above int") << QStringLiteral("visualizerBarCount") << qlonglong(99999999999LL)
                               << most;
    QTest::newRow("below int") << QStringLiteral("visualizerMode") << qlonglong(-99999999999LL)
                               << least;
}

// The toolkit hands whole numbers back as 64-bit integers, on load and on every change.
void TestConfigManager::wideIntegersAreConverted()
{
    QFETCH(QString, key);
    QFETCH(qlonglong, stored);
    QFETCH(int, expected);

    std::unique_ptr<DConfig> writer(DConfig::create(kAppId, kConfigName));
    QVERIFY(writer->isValid());
    writer->setValue(key, stored);
    // Confirms the toolkit really returns LongLong, so the conversion is what is being tested.
    QCOMPARE(writer->value(key).typeId(), QMetaType::LongLong);

    ConfigManager store;
    QVERIFY(store.load());
    QCOMPARE(cachedValue(store, key), QVariant(expected));

    // Resetting first makes the next write a real change. The default (250, 5 or 1) differs from
    // every expected value, so the second QTRY proves conversion on the change path too.
    writer->reset(key);
    QTRY_VERIFY(cachedValue(store, key) != QVariant(expected));
    writer->setValue(key, stored);
    QTRY_COMPARE(cachedValue(store, key), QVariant(expected));
}

void TestConfigManager::cacheFollowsOnlyReportedChanges()
{
    ConfigManager store;
    QVERIFY(store.load());
    DConfig *config = handleOf(store);
    QVERIFY(config);
    QSignalSpy changed(&store, &ConfigManager::pillWidthChanged);

    {
        // Hold back DConfig's report: the write alone must not reach the cache.
        const QSignalBlocker blocker(config);
        // With the DConfig's signals blocked, the write is stored but the valueChanged report is
        // lost.
        store.setValue(QStringLiteral("pillWidth"), 300);
    }
    // value() reads the stored 300, while the cached getter still holds 250.
    QCOMPARE(store.value(QStringLiteral("pillWidth"), 0).toInt(), 300);
    QCOMPARE(store.pillWidth(), 250);
    QCOMPARE(changed.count(), 0);

    // A report alone refreshes the cache and emits the matching signal.
    Q_EMIT config->valueChanged(QStringLiteral("pillWidth"));
    QCOMPARE(store.pillWidth(), 300);
    QCOMPARE(changed.count(), 1);

    // Every report is passed on, even one that changes nothing.
    Q_EMIT config->valueChanged(QStringLiteral("pillWidth"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(store.pillWidth(), 300);
}

void TestConfigManager::changeByAnotherWriterIsPickedUp()
{
    ConfigManager store;
    QVERIFY(store.load());
    QSignalSpy changed(&store, &ConfigManager::musicDirectoryChanged);

    std::unique_ptr<DConfig> writer(DConfig::create(kAppId, kConfigName));
    QVERIFY(writer->isValid());
    writer->setValue(QStringLiteral("musicDirectory"), QStringLiteral("/srv/music"));

    QTRY_COMPARE(store.musicDirectory(), QStringLiteral("/srv/music"));
    QVERIFY(changed.count() >= 1);
}

void TestConfigManager::reloadReportsEachChangeOnce()
{
    ConfigManager store;
    QVERIFY(store.load());
    // A second load must reuse the one DConfig, or each write would be reported twice.
    QVERIFY(store.load());
    QCOMPARE(store.findChildren<DConfig *>().size(), 1);

    QSignalSpy changed(&store, &ConfigManager::pillWidthChanged);
    std::unique_ptr<DConfig> writer(DConfig::create(kAppId, kConfigName));
    QVERIFY(writer->isValid());
    writer->setValue(QStringLiteral("pillWidth"), 310);
    QTRY_COMPARE(store.pillWidth(), 310);
    // The extra 200 ms lets a duplicate report arrive before counting.
    QTest::qWait(200);
    QCOMPARE(changed.count(), 1);
}

void TestConfigManager::reportsOfOtherKeysAreIgnored()
{
    ConfigManager store;
    QVERIFY(store.load());
    DConfig *config = handleOf(store);
    SignalLog log(&store);

    // Covers the uncached key, a key differing only in case, and an unknown key; none of them may
    // emit anything.
    Q_EMIT config->valueChanged(QStringLiteral("selectedPlayerBus"));
    Q_EMIT config->valueChanged(QStringLiteral("PillWidth"));
    Q_EMIT config->valueChanged(QStringLiteral("noSuchKey"));
    QCOMPARE(log.entries(), QStringList());
}

void TestConfigManager::untypedValueRoundTrips()
{
    ConfigManager store;
    QVERIFY(store.load());
    SignalLog log(&store);

    const QString player = QStringLiteral("org.mpris.MediaPlayer2.mpv");
    store.setValue(QStringLiteral("selectedPlayerBus"), player);
    QCOMPARE(store.value(QStringLiteral("selectedPlayerBus"), QString()).toString(), player);
    QCOMPARE(store.value(QStringLiteral("noSuchKey"), 7).toInt(), 7);
    // Gives any asynchronous report time to arrive before checking that untyped keys emit nothing.
    QTest::qWait(50);
    QCOMPARE(log.entries(), QStringList());

    ConfigManager restarted;
    QVERIFY(restarted.load());
    // A second store reads the persisted value, showing setValue wrote through to storage.
    QCOMPARE(restarted.value(QStringLiteral("selectedPlayerBus"), QString()).toString(), player);
}

void TestConfigManager::resetRestoresDefaults()
{
    ConfigManager store;
    QVERIFY(store.load());
    store.setValue(QStringLiteral("borderRadius"), 3);
    QTRY_COMPARE(store.borderRadius(), 3);

    QSignalSpy changed(&store, &ConfigManager::borderRadiusChanged);
    store.reset(QStringLiteral("borderRadius"));
    // Reset restores the descriptor default of 14, and the cache follows through the change
    // report.
    QTRY_COMPARE(store.borderRadius(), 14);
    QVERIFY(changed.count() >= 1);
}

void TestConfigManager::resetAllRestoresEveryKeyThenSignals()
{
    ConfigManager store;
    QVERIFY(store.load());
    store.setValue(QStringLiteral("pillWidth"), 320);
    store.setValue(QStringLiteral("actionLeftClick"), QStringLiteral("next"));
    store.setValue(QStringLiteral("selectedPlayerBus"), QStringLiteral("org.mpris.MediaPlayer2.x"));
    QTRY_COMPARE(store.pillWidth(), 320);
    QTRY_COMPARE(store.actionLeftClick(), QStringLiteral("next"));

    SignalLog log(&store);
    store.resetAll();
    QTRY_COMPARE(store.pillWidth(), 250);
    QTRY_COMPARE(store.actionLeftClick(), QStringLiteral("play_pause"));
    QCOMPARE(store.value(QStringLiteral("selectedPlayerBus"), QStringLiteral("x")).toString(),
             QString());
    // settingsReset fires exactly once, and the changes to the modified keys are reported before
    // it. The untyped selectedPlayerBus is cleared back to an empty string as well.
    QCOMPARE(log.entries().count(QStringLiteral("settingsReset")), 1);
    const QStringList untilReset =
        log.entries().mid(0, log.entries().indexOf(QStringLiteral("settingsReset")));
    QVERIFY(untilReset.contains(QStringLiteral("pillWidthChanged")));
    QVERIFY(untilReset.contains(QStringLiteral("actionLeftClickChanged")));
}

void TestConfigManager::bindToForwardsToSameNamedMethod_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("expected");
    for (const auto &entry : cachedKeys()) {
        const QString method = QString::fromLatin1(signalOf(entry.first));
        QStringList expected{method};
        // For visualizer keys the callback runs before the forwarded signal, so "callback" comes
        // first in the expected list.
        if (isVisualizerKey(entry.first))
            expected.prepend(QStringLiteral("callback"));
        QTest::newRow(qPrintable(entry.first)) << entry.first << expected;
    }
}

void TestConfigManager::bindToForwardsToSameNamedMethod()
{
    QFETCH(QString, key);
    QFETCH(QStringList, expected);

    ConfigManager store;
    Target target;
    QStringList calls;
    SignalLog targetLog(&target, &calls);
    store.bindTo(&target, [&calls]() { calls << QStringLiteral("callback"); });

    // The signal is invoked by name, which emits the store signal of that name; the target's log
    // then shows what bindTo forwarded.
    QVERIFY(QMetaObject::invokeMethod(&store, signalOf(key).constData()));
    QCOMPARE(calls, expected);

    calls.clear();
    Q_EMIT store.settingsReset();
    // The store's settingsReset reaches neither the target nor the callback.
    QCOMPARE(calls, QStringList());
}

void TestConfigManager::bindToWithoutCallbackForwardsPlainly()
{
    ConfigManager store;
    Target target;
    QStringList calls;
    SignalLog targetLog(&target, &calls);
    // A null callback still leaves visualizer signals forwarded, as the two logged names show.
    store.bindTo(&target, nullptr);

    Q_EMIT store.visualizerModeChanged();
    Q_EMIT store.visualizerSensitivityChanged();
    QCOMPARE(calls, (QStringList{QStringLiteral("visualizerModeChanged"),
                                 QStringLiteral("visualizerSensitivityChanged")}));
}

void TestConfigManager::bindToEndsWithTarget()
{
    ConfigManager store;
    int callbacks = 0;
    auto target = std::make_unique<Target>();
    store.bindTo(target.get(), [&callbacks]() { ++callbacks; });
    Q_EMIT store.visualizerBarCountChanged();
    QCOMPARE(callbacks, 1);

    // Once the target is gone, neither the callback nor the forwarding runs, so the count stays at
    // 1.
    target.reset();
    Q_EMIT store.visualizerBarCountChanged();
    Q_EMIT store.pillWidthChanged();
    QCOMPARE(callbacks, 1);
}

QTEST_GUILESS_MAIN(TestConfigManager)

#include "tst_configmanager.moc"
