#include "loadedapplet.h"

#include "testenvironment.h"

#include <QColor>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <dappletdock.h>

// What the QML binds to, read from the loaded plugin's meta-object: every property with its
// type, access and notify signal, every invokable with its signature, the signal order; and the
// settings properties following the store.
class TestTunebeadAppletContract : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void classAndBase();
    void properties_data();
    void properties();
    void signalOrder();
    void invokables();
    void privateSlots();
    void componentObjects();
    void dockItem();
    void freshState_data();
    void freshState();
    void settingFollowsTheStore_data();
    void settingFollowsTheStore();
    void writableSettings_data();
    void writableSettings();
    void setDockPosition_writesAndEmits();
    void alwaysShowPill_emitsOnlyItsOwnSignal();
    void resetAllSettings_emitsSettingsReset();
    void expandedPlayer_emitsOnEveryCall();

private:
    const QMetaObject *meta() const { return m_applet.object()->metaObject(); }
    QStringList ownMethods(QMetaMethod::MethodType type,
                           QMetaMethod::Access access = QMetaMethod::Public) const;

    LoadedApplet m_applet;
};

namespace {

struct PropertyRow
{
    const char *name;
    QMetaType type;
    const char *writer;
    const char *notify;
};

const QList<PropertyRow> &propertyTable()
{
    static const QList<PropertyRow> table = {
        {"title", QMetaType::fromType<QString>(), nullptr, "titleChanged"},
        {"artist", QMetaType::fromType<QString>(), nullptr, "artistChanged"},
        {"album", QMetaType::fromType<QString>(), nullptr, "albumChanged"},
        {"artUrl", QMetaType::fromType<QString>(), nullptr, "artUrlChanged"},
        {"playbackStatus", QMetaType::fromType<QString>(), nullptr, "playbackStatusChanged"},
        {"position", QMetaType::fromType<qint64>(), nullptr, "positionChanged"},
        {"duration", QMetaType::fromType<qint64>(), nullptr, "durationChanged"},
        {"volume", QMetaType::fromType<double>(), nullptr, "volumeChanged"},
        {"canPlay", QMetaType::fromType<bool>(), nullptr, "canPlayChanged"},
        {"canPause", QMetaType::fromType<bool>(), nullptr, "canPauseChanged"},
        {"canGoNext", QMetaType::fromType<bool>(), nullptr, "canGoNextChanged"},
        {"canGoPrevious", QMetaType::fromType<bool>(), nullptr, "canGoPreviousChanged"},
        {"canSeek", QMetaType::fromType<bool>(), nullptr, "canSeekChanged"},
        {"loopStatus", QMetaType::fromType<QString>(), nullptr, "loopStatusChanged"},
        {"shuffle", QMetaType::fromType<bool>(), nullptr, "shuffleChanged"},
        {"hasActivePlayer", QMetaType::fromType<bool>(), nullptr, "hasActivePlayerChanged"},
        {"playerNames", QMetaType::fromType<QStringList>(), nullptr, "playerNamesChanged"},
        {"dominantColor", QMetaType::fromType<QColor>(), nullptr, "dominantColorChanged"},
        {"activePlayerBus", QMetaType::fromType<QString>(), nullptr, "activePlayerBusChanged"},
        {"activePlayerName", QMetaType::fromType<QString>(), nullptr, "activePlayerNameChanged"},
        {"dockPosition", QMetaType::fromType<int>(), "setDockPosition", "dockPositionChanged"},
        {"alwaysShowPill", QMetaType::fromType<bool>(), nullptr, "alwaysShowPillChanged"},
        {"pillWidth", QMetaType::fromType<int>(), nullptr, "pillWidthChanged"},
        {"borderRadius", QMetaType::fromType<int>(), nullptr, "borderRadiusChanged"},
        {"enableTransparency", QMetaType::fromType<bool>(), nullptr, "enableTransparencyChanged"},
        {"transparencyStrength", QMetaType::fromType<int>(), nullptr,
         "transparencyStrengthChanged"},
        {"hideIdleAlbumArt", QMetaType::fromType<bool>(), nullptr, "hideIdleAlbumArtChanged"},
        {"hideIdleSongInfo", QMetaType::fromType<bool>(), nullptr, "hideIdleSongInfoChanged"},
        {"hideIdleVisualizer", QMetaType::fromType<bool>(), nullptr, "hideIdleVisualizerChanged"},
        {"scrollAction", QMetaType::fromType<QString>(), nullptr, "scrollActionChanged"},
        {"actionLeftClick", QMetaType::fromType<QString>(), nullptr, "actionLeftClickChanged"},
        {"actionRightClick", QMetaType::fromType<QString>(), nullptr, "actionRightClickChanged"},
        {"actionDoubleClick", QMetaType::fromType<QString>(), nullptr, "actionDoubleClickChanged"},
        {"enableScrollControls", QMetaType::fromType<bool>(), nullptr,
         "enableScrollControlsChanged"},
        {"invertScrollDirection", QMetaType::fromType<bool>(), nullptr,
         "invertScrollDirectionChanged"},
        {"popupHideOnLeave", QMetaType::fromType<bool>(), nullptr, "popupHideOnLeaveChanged"},
        {"showLyrics", QMetaType::fromType<bool>(), nullptr, "showLyricsChanged"},
        {"visualizerMode", QMetaType::fromType<int>(), nullptr, "visualizerModeChanged"},
        {"visualizerBarCount", QMetaType::fromType<int>(), nullptr, "visualizerBarCountChanged"},
        {"visualizerSensitivity", QMetaType::fromType<int>(), nullptr,
         "visualizerSensitivityChanged"},
        {"cavaAvailable", QMetaType::fromType<bool>(), nullptr, "cavaAvailableChanged"},
        {"musicDirectory", QMetaType::fromType<QString>(), nullptr, "musicDirectoryChanged"},
        {"enableNetworkLyrics", QMetaType::fromType<bool>(), "setEnableNetworkLyrics",
         "enableNetworkLyricsChanged"},
        {"lyricsServerUrl", QMetaType::fromType<QString>(), "setLyricsServerUrl",
         "lyricsServerUrlChanged"},
        {"visualizerEngine", QMetaType::fromType<QObject *>(), nullptr, nullptr},
        {"lyricsManager", QMetaType::fromType<QObject *>(), nullptr, nullptr},
        {"networkLyricsClient", QMetaType::fromType<QObject *>(), nullptr, nullptr},
    };
    return table;
}

QStringList notifySignalNames()
{
    QStringList names;
    for (const PropertyRow &row : propertyTable()) {
        if (row.notify)
            names << QString::fromLatin1(row.notify) + QStringLiteral("()");
    }
    return names;
}

} // namespace

void TestTunebeadAppletContract::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
    QVERIFY2(m_applet.load(), qPrintable(m_applet.errorString()));
}

void TestTunebeadAppletContract::cleanupTestCase()
{
    // Back to the descriptor's defaults for whoever reads the store next.
    if (m_applet.object())
        QMetaObject::invokeMethod(m_applet.object(), "resetAllSettings");
}

QStringList TestTunebeadAppletContract::ownMethods(QMetaMethod::MethodType type,
                                                   QMetaMethod::Access access) const
{
    QStringList signatures;
    for (int i = meta()->methodOffset(); i < meta()->methodCount(); ++i) {
        const QMetaMethod method = meta()->method(i);
        if (method.methodType() == type && method.access() == access)
            signatures << QString::fromLatin1(method.methodSignature());
    }
    return signatures;
}

void TestTunebeadAppletContract::classAndBase()
{
    QCOMPARE(meta()->className(), "ds::dock::TunebeadApplet");
    QCOMPARE(meta()->superClass()->className(), "ds::DAppletDock");
    QCOMPARE(meta()->propertyCount() - meta()->propertyOffset(), propertyTable().size());
    QCOMPARE(m_applet.applet()->pluginId(), LoadedApplet::PluginId);
}

void TestTunebeadAppletContract::properties_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < propertyTable().size(); ++i)
        QTest::newRow(propertyTable().at(i).name) << i;
}

void TestTunebeadAppletContract::properties()
{
    QFETCH(int, index);
    const PropertyRow &row = propertyTable().at(index);
    const QMetaProperty property = meta()->property(meta()->propertyOffset() + index);

    QCOMPARE(property.name(), row.name);
    QCOMPARE(property.metaType(), row.type);
    QVERIFY(property.isReadable());
    QVERIFY(property.isFinal());
    QCOMPARE(property.isWritable(), row.writer != nullptr);
    if (row.notify) {
        QVERIFY(property.hasNotifySignal());
        QCOMPARE(property.notifySignal().name(), QByteArray(row.notify));
        QCOMPARE(property.notifySignal().parameterCount(), 0);
        QVERIFY(!property.isConstant());
    } else {
        QVERIFY(!property.hasNotifySignal());
        QVERIFY(property.isConstant());
    }
    // The value reads back with the property's own type.
    QCOMPARE(m_applet.get(row.name).metaType(), row.type);
}

void TestTunebeadAppletContract::signalOrder()
{
    const QStringList expected = notifySignalNames() << QStringLiteral("expandedPlayerRequested()")
                                                     << QStringLiteral("expandedPlayerDismissed()")
                                                     << QStringLiteral("settingsReset()");
    QCOMPARE(expected.size(), 47);
    QCOMPARE(ownMethods(QMetaMethod::Signal), expected);
}

void TestTunebeadAppletContract::invokables()
{
    const QStringList expected = {
        QStringLiteral("verifyServerConnection(QString,QJSValue)"),
        QStringLiteral("playPause()"),
        QStringLiteral("next()"),
        QStringLiteral("previous()"),
        QStringLiteral("seek(qlonglong)"),
        QStringLiteral("setPosition(qlonglong)"),
        QStringLiteral("setVolume(double)"),
        QStringLiteral("setLoopStatus(QString)"),
        QStringLiteral("setShuffle(bool)"),
        QStringLiteral("selectPlayer(QString)"),
        QStringLiteral("openApp()"),
        QStringLiteral("raisePlayer()"),
        QStringLiteral("setConfigValue(QString,QVariant)"),
        QStringLiteral("getConfigValue(QString,QVariant)"),
        QStringLiteral("getConfigValue(QString)"),
        QStringLiteral("closeApp()"),
        QStringLiteral("showExpandedPlayer()"),
        QStringLiteral("hideExpandedPlayer()"),
        QStringLiteral("refreshPosition()"),
        QStringLiteral("setDockPosition(int)"),
        QStringLiteral("resetState()"),
        QStringLiteral("dismiss()"),
        QStringLiteral("undismiss()"),
        QStringLiteral("exit()"),
        QStringLiteral("applyVisualizerSettings()"),
        QStringLiteral("checkCavaAvailability()"),
        QStringLiteral("resetAllSettings()"),
    };
    QCOMPARE(ownMethods(QMetaMethod::Method), expected);
    QCOMPARE(ownMethods(QMetaMethod::Slot), QStringList());

    for (int i = meta()->methodOffset(); i < meta()->methodCount(); ++i) {
        const QMetaMethod method = meta()->method(i);
        if (method.methodType() != QMetaMethod::Method)
            continue;
        const QMetaType expectedReturn = method.name() == "getConfigValue"
                                             ? QMetaType::fromType<QVariant>()
                                             : QMetaType::fromType<void>();
        QCOMPARE(method.returnMetaType(), expectedReturn);
    }
}

void TestTunebeadAppletContract::privateSlots()
{
    const QStringList expected = {
        QStringLiteral("onActivePlayerChanged()"),
        QStringLiteral("onPlayerMetadataChanged()"),
        QStringLiteral("onPlayerPlaybackStatusChanged()"),
        QStringLiteral("onPlayerPositionChanged()"),
        QStringLiteral("onPlayerVolumeChanged()"),
        QStringLiteral("onPlayerCapabilitiesChanged()"),
        QStringLiteral("onPlayerLoopStatusChanged()"),
        QStringLiteral("onPlayerShuffleChanged()"),
        QStringLiteral("onPlayersChanged()"),
        QStringLiteral("onArtUrlChanged()"),
    };
    QCOMPARE(ownMethods(QMetaMethod::Slot, QMetaMethod::Private), expected);
}

void TestTunebeadAppletContract::componentObjects()
{
    QObject *engine = m_applet.component("visualizerEngine");
    QObject *manager = m_applet.component("lyricsManager");
    QObject *network = m_applet.component("networkLyricsClient");
    QVERIFY(engine && manager && network);
    QCOMPARE(engine->metaObject()->className(), "VisualizerEngine");
    QCOMPARE(manager->metaObject()->className(), "LyricsManager");
    QCOMPARE(network->metaObject()->className(), "NetworkLyricsClient");
    QCOMPARE(manager->property("networkLyricsClient").value<QObject *>(), network);
    QCOMPARE(engine->parent(), m_applet.object());
    QCOMPARE(manager->parent(), m_applet.object());
}

// The base's virtual, reached through the host's base class as the dock reaches it.
void TestTunebeadAppletContract::dockItem()
{
    QVERIFY(m_applet.get("supported").toBool());
    const DockItemInfo info = static_cast<ds::DAppletDock *>(m_applet.applet())->dockItemInfo();
    QCOMPARE(info.name, QStringLiteral("tunebead"));
    QCOMPARE(info.displayName, QStringLiteral("Tunebead"));
    QCOMPARE(info.itemKey, QStringLiteral("tunebead"));
    QCOMPARE(info.settingKey, QStringLiteral("tunebead"));
    QCOMPARE(info.dcc_icon,
             QStringLiteral("/usr/share/dde-dock/icons/dcc-setting/dcc-tunebead.svg"));
    QCOMPARE(info.visible, true);
}

// No player on the bus: empty mirrors, the fallback name, the settings' defaults.
void TestTunebeadAppletContract::freshState_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("title") << QByteArray("title") << QVariant(QString());
    QTest::newRow("playbackStatus") << QByteArray("playbackStatus") << QVariant(QString());
    QTest::newRow("position") << QByteArray("position") << QVariant::fromValue<qint64>(0);
    QTest::newRow("duration") << QByteArray("duration") << QVariant::fromValue<qint64>(0);
    QTest::newRow("hasActivePlayer") << QByteArray("hasActivePlayer") << QVariant(false);
    QTest::newRow("playerNames") << QByteArray("playerNames") << QVariant(QStringList());
    QTest::newRow("dominantColor") << QByteArray("dominantColor") << QVariant(QColor());
    QTest::newRow("activePlayerBus") << QByteArray("activePlayerBus") << QVariant(QString());
    QTest::newRow("activePlayerName")
        << QByteArray("activePlayerName") << QVariant(QStringLiteral("No Track"));
    QTest::newRow("pillWidth") << QByteArray("pillWidth") << QVariant(250);
    QTest::newRow("scrollAction") << QByteArray("scrollAction")
                                  << QVariant(QStringLiteral("track"));
    QTest::newRow("showLyrics") << QByteArray("showLyrics") << QVariant(true);
    QTest::newRow("visualizerBarCount") << QByteArray("visualizerBarCount") << QVariant(5);
    QTest::newRow("lyricsServerUrl") << QByteArray("lyricsServerUrl") << QVariant(QString());
}

void TestTunebeadAppletContract::freshState()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QCOMPARE(m_applet.get(property.constData()), value);
}

void TestTunebeadAppletContract::settingFollowsTheStore_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("dockPosition") << QByteArray("dockPosition") << QVariant(2);
    QTest::newRow("alwaysShowPill") << QByteArray("alwaysShowPill") << QVariant(true);
    QTest::newRow("pillWidth") << QByteArray("pillWidth") << QVariant(300);
    QTest::newRow("borderRadius") << QByteArray("borderRadius") << QVariant(8);
    QTest::newRow("enableTransparency") << QByteArray("enableTransparency") << QVariant(true);
    QTest::newRow("transparencyStrength") << QByteArray("transparencyStrength") << QVariant(40);
    QTest::newRow("hideIdleAlbumArt") << QByteArray("hideIdleAlbumArt") << QVariant(true);
    QTest::newRow("hideIdleSongInfo") << QByteArray("hideIdleSongInfo") << QVariant(true);
    QTest::newRow("hideIdleVisualizer") << QByteArray("hideIdleVisualizer") << QVariant(true);
    QTest::newRow("scrollAction") << QByteArray("scrollAction")
                                  << QVariant(QStringLiteral("volume"));
    QTest::newRow("actionLeftClick")
        << QByteArray("actionLeftClick") << QVariant(QStringLiteral("raise_player"));
    QTest::newRow("actionRightClick")
        << QByteArray("actionRightClick") << QVariant(QStringLiteral("play_pause"));
    QTest::newRow("actionDoubleClick")
        << QByteArray("actionDoubleClick") << QVariant(QStringLiteral("next"));
    QTest::newRow("enableScrollControls") << QByteArray("enableScrollControls") << QVariant(true);
    QTest::newRow("invertScrollDirection") << QByteArray("invertScrollDirection") << QVariant(true);
    QTest::newRow("popupHideOnLeave") << QByteArray("popupHideOnLeave") << QVariant(true);
    QTest::newRow("showLyrics") << QByteArray("showLyrics") << QVariant(false);
    QTest::newRow("visualizerMode") << QByteArray("visualizerMode") << QVariant(2);
    QTest::newRow("visualizerBarCount") << QByteArray("visualizerBarCount") << QVariant(12);
    QTest::newRow("visualizerSensitivity") << QByteArray("visualizerSensitivity") << QVariant(90);
    QTest::newRow("musicDirectory")
        << QByteArray("musicDirectory") << QVariant(QStringLiteral("/srv/music"));
    QTest::newRow("enableNetworkLyrics") << QByteArray("enableNetworkLyrics") << QVariant(true);
    QTest::newRow("lyricsServerUrl")
        << QByteArray("lyricsServerUrl") << QVariant(QStringLiteral("http://127.0.0.1:9/api"));
}

void TestTunebeadAppletContract::settingFollowsTheStore()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QSignalSpy changed(m_applet.object(), LoadedApplet::signal(property + "Changed").constData());
    QVERIFY(changed.isValid());

    QVERIFY(QMetaObject::invokeMethod(m_applet.object(), "setConfigValue",
                                      Q_ARG(QString, QString::fromLatin1(property)),
                                      Q_ARG(QVariant, value)));

    QCOMPARE(m_applet.get(property.constData()), value);
    QCOMPARE(changed.count(), 1);
}

void TestTunebeadAppletContract::writableSettings_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("enableNetworkLyrics") << QByteArray("enableNetworkLyrics") << QVariant(false);
    QTest::newRow("lyricsServerUrl")
        << QByteArray("lyricsServerUrl") << QVariant(QStringLiteral("https://lyrics.test/api"));
}

// The two writers store the setting; the signal comes back once, from the store.
void TestTunebeadAppletContract::writableSettings()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QSignalSpy changed(m_applet.object(), LoadedApplet::signal(property + "Changed").constData());

    QVERIFY(m_applet.object()->setProperty(property.constData(), value));

    QCOMPARE(m_applet.get(property.constData()), value);
    QCOMPARE(changed.count(), 1);
    QVariant stored;
    QVERIFY(QMetaObject::invokeMethod(m_applet.object(), "getConfigValue",
                                      Q_RETURN_ARG(QVariant, stored),
                                      Q_ARG(QString, QString::fromLatin1(property))));
    QCOMPARE(stored, value);
}

void TestTunebeadAppletContract::setDockPosition_writesAndEmits()
{
    QSignalSpy changed(m_applet.object(), SIGNAL(dockPositionChanged()));
    const int position = m_applet.get("dockPosition").toInt();

    QVERIFY(QMetaObject::invokeMethod(m_applet.object(), "setDockPosition", Q_ARG(int, position)));
    QCOMPARE(changed.count(), 1);

    QVERIFY(QMetaObject::invokeMethod(m_applet.object(), "setDockPosition",
                                      Q_ARG(int, position == 3 ? 1 : 3)));
    // Once from the store's change, once from the writer itself.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(m_applet.get("dockPosition").toInt(), position == 3 ? 1 : 3);
}

void TestTunebeadAppletContract::alwaysShowPill_emitsOnlyItsOwnSignal()
{
    QSignalSpy own(m_applet.object(), SIGNAL(alwaysShowPillChanged()));
    QSignalSpy pill(m_applet.object(), SIGNAL(hasActivePlayerChanged()));
    const bool current = m_applet.get("alwaysShowPill").toBool();

    QVERIFY(QMetaObject::invokeMethod(m_applet.object(), "setConfigValue",
                                      Q_ARG(QString, QStringLiteral("alwaysShowPill")),
                                      Q_ARG(QVariant, !current)));

    QCOMPARE(own.count(), 1);
    QCOMPARE(pill.count(), 0);
}

void TestTunebeadAppletContract::resetAllSettings_emitsSettingsReset()
{
    QVERIFY(QMetaObject::invokeMethod(m_applet.object(), "setConfigValue",
                                      Q_ARG(QString, QStringLiteral("pillWidth")),
                                      Q_ARG(QVariant, 333)));
    QSignalSpy reset(m_applet.object(), SIGNAL(settingsReset()));
    QSignalSpy width(m_applet.object(), SIGNAL(pillWidthChanged()));

    QVERIFY(QMetaObject::invokeMethod(m_applet.object(), "resetAllSettings"));

    QCOMPARE(reset.count(), 1);
    QCOMPARE(width.count(), 1);
    QCOMPARE(m_applet.get("pillWidth"), QVariant(250));
}

void TestTunebeadAppletContract::expandedPlayer_emitsOnEveryCall()
{
    QSignalSpy requested(m_applet.object(), SIGNAL(expandedPlayerRequested()));
    QSignalSpy dismissed(m_applet.object(), SIGNAL(expandedPlayerDismissed()));

    for (int i = 0; i < 2; ++i) {
        QVERIFY(QMetaObject::invokeMethod(m_applet.object(), "showExpandedPlayer"));
        QVERIFY(QMetaObject::invokeMethod(m_applet.object(), "hideExpandedPlayer"));
    }
    QVERIFY(QMetaObject::invokeMethod(m_applet.object(), "hideExpandedPlayer"));

    QCOMPARE(requested.count(), 2);
    QCOMPARE(dismissed.count(), 3);
}

QTEST_GUILESS_MAIN(TestTunebeadAppletContract)
#include "tst_tunebeadappletcontract.moc"
