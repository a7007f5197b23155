/*
 * Checks the loaded applet against scriptable PlayerProcess players on the private bus, each test
 * starting its own players and its own LoadedApplet. Tests read mirrored values through get and
 * drive the applet by invoking its slots by name. They then compare the calls each player logged,
 * filtered by commandsOf to the non-Get commands. init waits until the previous test's players
 * have left the bus, so no test sees another's players. Starting a player before load tests
 * discovery at startup, and starting it after tests a player appearing. SignalOrder,
 * LyricsSearches and tick observe or drive the applet from outside.
 */
#include "loadedapplet.h"

#include "playerprocess.h"
#include "testenvironment.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <functional>

// The loaded applet against scriptable test players on the private bus: what it mirrors, what
// it sends, how it picks, keeps and lets go of the pill.
class TestTunebeadAppletPlayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void mirrorsThePlayer_data();
    void mirrorsThePlayer();
    void playerAppearing_becomesActiveInOrder();
    void playerNames_sortedByBusName();
    void requests_reachThePlayer_data();
    void requests_reachThePlayer();
    void setPosition_withoutTrackId_sendsNothing();
    void propertiesChanged_updatesMirror_data();
    void propertiesChanged_updatesMirror();
    void capabilities_handledTogether();
    void volume_fuzzyCompared();
    void seeked_alwaysEmitsPosition();
    void switchingPlayers_dropsThePreviousOne();
    void selectPlayer_survivesANewApplet();
    void lingeringPill_dismissAndUndismiss();
    void exit_hidesUntilThePlayerChanges();
    void resetState_bringsThePillBack();
    void deepinMusic_data();
    void deepinMusic();
    void closeApp_quitsThePlayer();
    void frozenPlayer_leavesEveryCallBounded_data();
    void frozenPlayer_leavesEveryCallBounded();
    void frozenPlayer_positionTicksDoNotWait();
    void positionTick_fallsBackToTheClock();
    void growingStream_searchesLyricsOnce();
    void renamedPlayer_showsItsNewName();
    void sameTrack_searchedAgainAfter_data();
    void sameTrack_searchedAgainAfter();
};

// Counts the lyrics searches the applet starts: each one sets the client loading.
class LyricsSearches : public QObject
{
    Q_OBJECT

public:
    // The client is connected by string signal name, so a client without isLoadingChanged leaves
    // the count at zero.
    explicit LyricsSearches(QObject *client)
    {
        connect(client, SIGNAL(isLoadingChanged()), this, SLOT(loadingChanged()));
    }
    int count() const { return m_count; }

public Q_SLOTS:
    void loadingChanged()
    {
        // Only changes into loading count, so a search that starts and ends adds one.
        if (sender()->property("isLoading").toBool())
            ++m_count;
    }

private:
    // Searches seen since construction, not since the applet loaded.
    int m_count = 0;
};

// Records the names of the applet's signals in the order they come.
class SignalOrder : public QObject
{
    Q_OBJECT

public:
    SignalOrder(QObject *source, const QList<const char *> &signalNames)
    {
        // The record() slot is looked up once and shared by every connection.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
        for (const char *name : signalNames) {
            // The first character of LoadedApplet::signal's result is dropped before the lookup,
            // and what remains is the signature passed to indexOfSignal.
            const int index = source->metaObject()->indexOfSignal(
                QByteArray(LoadedApplet::signal(name).mid(1)).constData());
            connect(source, source->metaObject()->method(index), this, slot);
        }
    }
    QStringList names() const { return m_names; }

public Q_SLOTS:
    void record()
    {
        // senderSignalIndex names the signal that fired, so one slot can record all of them.
        m_names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }

private:
    QStringList m_names;
};

namespace {

using AppletAction = std::function<void(QObject *)>;

// Interface named in the logged "Set" calls of property writes.
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// A blocking call to a frozen player costs the MPRIS reply timeout (500 ms), never the
// binding's 25 s; this leaves room for a slow machine.
constexpr qint64 BoundedCallMs = 3000;
// One reply timeout of the MPRIS layer: a tick that waited for a frozen player would cost this.
constexpr qint64 ReplyTimeoutMs = 500;
// Logged text of the player's Identity read; counting it shows how often the applet asked for the
// name.
const QString IdentityRead = QStringLiteral("Get org.mpris.MediaPlayer2 Identity");

void invoke(QObject *object, const char *method)
{
    QVERIFY2(QMetaObject::invokeMethod(object, method), method);
}

// Passes one typed argument to a slot invoked by name, with the type name taken from QMetaType, so
// the slot's parameter must have exactly that type.
template <typename Argument>
void invoke(QObject *object, const char *method, const Argument &argument)
{
    // The argument is referenced by address, which stays valid because the call runs and finishes
    // inside invokeMethod.
    const QGenericArgument typed(QMetaType::fromType<Argument>().name(), &argument);
    QVERIFY2(QMetaObject::invokeMethod(object, method, typed), method);
}

// Drops every logged entry starting with "Get", so the applet's property reads never count as
// commands: {"Get …Identity", "Next"} gives {"Next"}.
QStringList commandsOf(const QStringList &calls)
{
    QStringList commands;
    for (const QString &call : calls) {
        if (!call.startsWith(QLatin1String("Get")))
            commands << call;
    }
    return commands;
}

// Every map starts with the track id /org/tunebead/track/1, and a key in values replaces the
// default. The expected SetPosition call names this same id.
QVariantMap metadata(const QVariantMap &values)
{
    QVariantMap map = {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tunebead/track/1")))},
    };
    // insert overwrites, so the caller's values win over the default.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void setSetting(QObject *applet, const QString &key, const QVariant &value)
{
    // Fails the current test only through a failed invoke; whether the applet accepts the key is
    // not checked.
    QVERIFY(QMetaObject::invokeMethod(applet, "setConfigValue", Q_ARG(QString, key),
                                      Q_ARG(QVariant, value)));
}

// The applet's one-second position timer, fired by hand.
void tick(QObject *applet)
{
    // Only direct children are searched, and the first timer with a 1000 ms interval is taken as
    // the position timer.
    const QList<QTimer *> timers = applet->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    const auto timer = std::find_if(timers.cbegin(), timers.cend(),
                                    [](const QTimer *t) { return t->interval() == 1000; });
    QVERIFY(timer != timers.cend());
    // Invoking timeout emits it as if the timer had fired, without waiting a second.
    QVERIFY(QMetaObject::invokeMethod(*timer, "timeout"));
}

QObject *lyricsClientOf(const LoadedApplet &applet)
{
    // Goes through the applet's lyricsManager component to its lyricsClient object.
    return applet.component("lyricsManager")->property("lyricsClient").value<QObject *>();
}

bool sendLength(PlayerProcess &player, const QString &title, qint64 length)
{
    // Sends title and length in one Metadata change, with the default track id, so the applet sees
    // one change per call.
    return player.change(
        {{QStringLiteral("Metadata"),
          metadata({{QStringLiteral("xesam:title"), title},
                    {QStringLiteral("mpris:length"), QVariant::fromValue<qint64>(length)}})}});
}

} // namespace

void TestTunebeadAppletPlayer::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
}

void TestTunebeadAppletPlayer::init()
{
    // Players of the previous test may still be leaving the bus; QTRY_VERIFY waits up to its
    // default five seconds.
    QTRY_VERIFY(!PlayerProcess::anyPlayerOnBus());
}

void TestTunebeadAppletPlayer::mirrorsThePlayer_data()
{
    // Each row is a mirrored property and what a PlayerProcess started as "alpha" reports for it
    // by default.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("title") << QByteArray("title") << QVariant(QStringLiteral("Song of alpha"));
    QTest::newRow("artist") << QByteArray("artist") << QVariant(QStringLiteral("Singer of alpha"));
    QTest::newRow("album") << QByteArray("album") << QVariant(QStringLiteral("Album of alpha"));
    // No art is reported, so artUrl is empty and dominantColor an invalid QColor.
    QTest::newRow("artUrl") << QByteArray("artUrl") << QVariant(QString());
    QTest::newRow("playbackStatus")
        << QByteArray("playbackStatus") << QVariant(QStringLiteral("Paused"));
    QTest::newRow("duration") << QByteArray("duration") << QVariant::fromValue<qint64>(180000000);
    QTest::newRow("volume") << QByteArray("volume") << QVariant(0.75);
    QTest::newRow("canPlay") << QByteArray("canPlay") << QVariant(true);
    QTest::newRow("canPause") << QByteArray("canPause") << QVariant(true);
    QTest::newRow("canGoNext") << QByteArray("canGoNext") << QVariant(true);
    QTest::newRow("canGoPrevious") << QByteArray("canGoPrevious") << QVariant(true);
    QTest::newRow("canSeek") << QByteArray("canSeek") << QVariant(true);
    QTest::newRow("loopStatus") << QByteArray("loopStatus") << QVariant(QStringLiteral("None"));
    QTest::newRow("shuffle") << QByteArray("shuffle") << QVariant(false);
    QTest::newRow("hasActivePlayer") << QByteArray("hasActivePlayer") << QVariant(true);
    QTest::newRow("playerNames") << QByteArray("playerNames")
                                 << QVariant(QStringList{
                                        QStringLiteral("org.mpris.MediaPlayer2.alpha")});
    QTest::newRow("activePlayerBus") << QByteArray("activePlayerBus")
                                     << QVariant(QStringLiteral("org.mpris.MediaPlayer2.alpha"));
    QTest::newRow("activePlayerName")
        << QByteArray("activePlayerName") << QVariant(QStringLiteral("Test Player"));
    QTest::newRow("dominantColor") << QByteArray("dominantColor") << QVariant(QColor());
}

// A player already on the bus when the dock starts.
void TestTunebeadAppletPlayer::mirrorsThePlayer()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    PlayerProcess player(QStringLiteral("alpha"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));

    // A plain QCOMPARE with no waiting: with the player already present, every value must be in
    // place when load returns.
    QCOMPARE(applet.get(property.constData()), value);
}

void TestTunebeadAppletPlayer::playerAppearing_becomesActiveInOrder()
{
    // Loaded with no player on the bus, so the player below appears afterwards.
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    QVERIFY(!applet.get("hasActivePlayer").toBool());
    // Connected before the player starts, so the whole sequence from discovery is recorded.
    SignalOrder order(applet.object(), {"hasActivePlayerChanged", "playerNamesChanged",
                                        "activePlayerBusChanged", "activePlayerNameChanged"});
    QSignalSpy title(applet.object(), SIGNAL(titleChanged()));

    PlayerProcess player(QStringLiteral("late"), {QStringLiteral("--status=Playing")});
    QVERIFY(player.start());

    // Waits only for the active bus; after that, the title and status must already be set.
    QTRY_COMPARE(applet.get("activePlayerBus").toString(), player.busName());
    QCOMPARE(applet.get("title").toString(), QStringLiteral("Song of late"));
    QCOMPARE(applet.get("playbackStatus").toString(), QStringLiteral("Playing"));
    QVERIFY(applet.get("hasActivePlayer").toBool());
    // The title changes exactly once, straight to the player's song.
    QCOMPARE(title.count(), 1);
    // The new player is announced first (players changed), then made active.
    QCOMPARE(
        order.names(),
        (QStringList{QStringLiteral("playerNamesChanged"), QStringLiteral("hasActivePlayerChanged"),
                     QStringLiteral("hasActivePlayerChanged"), QStringLiteral("playerNamesChanged"),
                     QStringLiteral("activePlayerBusChanged"),
                     QStringLiteral("activePlayerNameChanged")}));
}

void TestTunebeadAppletPlayer::playerNames_sortedByBusName()
{
    // zulu starts first, so a sorted list differs from the start order.
    PlayerProcess zulu(QStringLiteral("zulu"));
    PlayerProcess bravo(QStringLiteral("bravo"));
    QVERIFY(zulu.start());
    QVERIFY(bravo.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));

    QCOMPARE(applet.get("playerNames").toStringList(),
             (QStringList{bravo.busName(), zulu.busName()}));
}

void TestTunebeadAppletPlayer::requests_reachThePlayer_data()
{
    QTest::addColumn<AppletAction>("request");
    QTest::addColumn<QString>("received");

    const auto method = [](const char *name) {
        return AppletAction([name](QObject *applet) { invoke(applet, name); });
    };
    QTest::newRow("playPause") << method("playPause") << QStringLiteral("PlayPause");
    QTest::newRow("next") << method("next") << QStringLiteral("Next");
    QTest::newRow("previous") << method("previous") << QStringLiteral("Previous");
    QTest::newRow("openApp") << method("openApp") << QStringLiteral("Raise");
    QTest::newRow("raisePlayer") << method("raisePlayer") << QStringLiteral("Raise");
    QTest::newRow("seek") << AppletAction([](QObject *applet) {
        // A relative seek of minus five seconds, in microseconds.
        invoke(applet, "seek", qint64(-5000000));
    }) << QStringLiteral("Seek -5000000");
    QTest::newRow("setPosition") << AppletAction([](QObject *applet) {
        // Sent with the track id the player reported, then the absolute position of 7 s.
        invoke(applet, "setPosition", qint64(7000000));
    }) << QStringLiteral("SetPosition /org/tunebead/track/1 7000000");
    QTest::newRow("setVolume") << AppletAction([](QObject *applet) {
        invoke(applet, "setVolume", 0.25);
    }) << QStringLiteral("Set %1 Volume 0.25").arg(PlayerInterface);
    QTest::newRow("setLoopStatus") << AppletAction([](QObject *applet) {
        invoke(applet, "setLoopStatus", QStringLiteral("Track"));
    }) << QStringLiteral("Set %1 LoopStatus Track").arg(PlayerInterface);
    QTest::newRow("setShuffle") << AppletAction([](QObject *applet) {
        invoke(applet, "setShuffle", true);
    }) << QStringLiteral("Set %1 Shuffle true").arg(PlayerInterface);
}

void TestTunebeadAppletPlayer::requests_reachThePlayer()
{
    QFETCH(AppletAction, request);
    QFETCH(QString, received);
    // The idle player is there to show that requests go only to the active one.
    PlayerProcess idle(QStringLiteral("idle"));
    PlayerProcess active(QStringLiteral("active"), {QStringLiteral("--status=Playing")});
    QVERIFY(idle.start());
    QVERIFY(active.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    // The Playing player is active as soon as load returns.
    QCOMPARE(applet.get("activePlayerBus").toString(), active.busName());
    // Drops the reads logged during discovery, so only the request's effect remains.
    QVERIFY(idle.clearCalls());
    QVERIFY(active.clearCalls());

    request(applet.object());

    // Exactly one command, and it is the expected one.
    QTRY_COMPARE(commandsOf(active.calls()), QStringList{received});
    QVERIFY(commandsOf(idle.calls()).isEmpty());
}

void TestTunebeadAppletPlayer::setPosition_withoutTrackId_sendsNothing()
{
    PlayerProcess player(QStringLiteral("untracked"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    // Metadata built directly rather than with metadata(), so it has no mpris:trackid.
    QVERIFY(player.change(
        {{QStringLiteral("Metadata"),
          QVariantMap{{QStringLiteral("xesam:title"), QStringLiteral("Untracked")}}}}));
    QTRY_COMPARE(applet.get("title").toString(), QStringLiteral("Untracked"));
    QVERIFY(player.clearCalls());

    // SetPosition needs a track id, so the applet sends nothing for it.
    invoke(applet.object(), "setPosition", qint64(5000000));
    // The Seek after it marks the end: once the Seek is logged, any SetPosition would have come
    // first, and the list holds only the Seek.
    invoke(applet.object(), "seek", qint64(1000000));

    QTRY_COMPARE(commandsOf(player.calls()), QStringList{QStringLiteral("Seek 1000000")});
}

void TestTunebeadAppletPlayer::propertiesChanged_updatesMirror_data()
{
    QTest::addColumn<QVariantMap>("change");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("status") << QVariantMap{{QStringLiteral("PlaybackStatus"),
                                            QStringLiteral("Playing")}}
                            << QByteArray("playbackStatus") << QVariant(QStringLiteral("Playing"));
    QTest::newRow("title") << QVariantMap{{QStringLiteral("Metadata"),
                                           metadata({{QStringLiteral("xesam:title"),
                                                      QStringLiteral("Another Song")}})}}
                           << QByteArray("title") << QVariant(QStringLiteral("Another Song"));
    // A list of artists is joined with ", ": {"A", "B"} gives "A, B".
    QTest::newRow("two artists")
        << QVariantMap{{QStringLiteral("Metadata"),
                        metadata({{QStringLiteral("xesam:title"), QStringLiteral("Duet")},
                                  {QStringLiteral("xesam:artist"),
                                   QStringList{QStringLiteral("A"), QStringLiteral("B")}}})}}
        << QByteArray("artist") << QVariant(QStringLiteral("A, B"));
    QTest::newRow("artist as plain string")
        << QVariantMap{{QStringLiteral("Metadata"),
                        metadata({{QStringLiteral("xesam:title"), QStringLiteral("Solo")},
                                  {QStringLiteral("xesam:artist"), QStringLiteral("C")}})}}
        << QByteArray("artist") << QVariant(QStringLiteral("C"));
    // A negative length is mirrored as it is, -1.
    QTest::newRow("negative length")
        << QVariantMap{{QStringLiteral("Metadata"),
                        metadata(
                            {{QStringLiteral("xesam:title"), QStringLiteral("Odd")},
                             {QStringLiteral("mpris:length"), QVariant::fromValue<qint64>(-1)}})}}
        << QByteArray("duration") << QVariant::fromValue<qint64>(-1);
    // No mpris:length gives a duration of 0.
    QTest::newRow("no length") << QVariantMap{{QStringLiteral("Metadata"),
                                               metadata({{QStringLiteral("xesam:title"),
                                                          QStringLiteral("Endless")}})}}
                               << QByteArray("duration") << QVariant::fromValue<qint64>(0);
    QTest::newRow("volume") << QVariantMap{{QStringLiteral("Volume"), 0.5}} << QByteArray("volume")
                            << QVariant(0.5);
    QTest::newRow("loop") << QVariantMap{{QStringLiteral("LoopStatus"), QStringLiteral("Playlist")}}
                          << QByteArray("loopStatus") << QVariant(QStringLiteral("Playlist"));
    QTest::newRow("shuffle") << QVariantMap{{QStringLiteral("Shuffle"), true}}
                             << QByteArray("shuffle") << QVariant(true);
    QTest::newRow("can go next") << QVariantMap{{QStringLiteral("CanGoNext"), false}}
                                 << QByteArray("canGoNext") << QVariant(false);
}

void TestTunebeadAppletPlayer::propertiesChanged_updatesMirror()
{
    QFETCH(QVariantMap, change);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    PlayerProcess player(QStringLiteral("changing"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    // Spies on the property's own change signal, named by appending "Changed".
    QSignalSpy changed(applet.object(), LoadedApplet::signal(property + "Changed").constData());

    QVERIFY(player.change(change));

    QTRY_COMPARE(applet.get(property.constData()), value);
    // One change from the player gives exactly one emission.
    QCOMPARE(changed.count(), 1);
}

void TestTunebeadAppletPlayer::capabilities_handledTogether()
{
    PlayerProcess player(QStringLiteral("capable"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    QSignalSpy canPlay(applet.object(), SIGNAL(canPlayChanged()));
    QSignalSpy canSeek(applet.object(), SIGNAL(canSeekChanged()));
    QSignalSpy canPause(applet.object(), SIGNAL(canPauseChanged()));

    // Two capabilities in one change: each of their signals fires once, and canPause, untouched,
    // never fires.
    QVERIFY(
        player.change({{QStringLiteral("CanPlay"), false}, {QStringLiteral("CanSeek"), false}}));

    QTRY_VERIFY(!applet.get("canSeek").toBool());
    QVERIFY(!applet.get("canPlay").toBool());
    QCOMPARE(canPlay.count(), 1);
    QCOMPARE(canSeek.count(), 1);
    QCOMPARE(canPause.count(), 0);
}

void TestTunebeadAppletPlayer::volume_fuzzyCompared()
{
    PlayerProcess player(QStringLiteral("loud"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    // The first change sets a 0.5 baseline before the spies start.
    QVERIFY(player.change({{QStringLiteral("Volume"), 0.5}}));
    QTRY_COMPARE(applet.get("volume").toDouble(), 0.5);
    QSignalSpy volume(applet.object(), SIGNAL(volumeChanged()));
    QSignalSpy shuffle(applet.object(), SIGNAL(shuffleChanged()));

    // The shuffle change behind it shows when the volume change has been handled.
    QVERIFY(player.change({{QStringLiteral("Volume"), 0.5000000000001}}));
    QVERIFY(player.change({{QStringLiteral("Shuffle"), true}}));

    QTRY_COMPARE(shuffle.count(), 1);
    // No volumeChanged, and the mirrored value keeps the old 0.5.
    QCOMPARE(volume.count(), 0);
    QCOMPARE(applet.get("volume").toDouble(), 0.5);
}

void TestTunebeadAppletPlayer::seeked_alwaysEmitsPosition()
{
    PlayerProcess player(QStringLiteral("seeking"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    QSignalSpy position(applet.object(), SIGNAL(positionChanged()));

    // Two Seeked signals to the same 12 s give two emissions: a Seeked is never dropped as
    // unchanged.
    QVERIFY(player.emitSeeked(12000000));
    QTRY_COMPARE(position.count(), 1);
    QVERIFY(player.emitSeeked(12000000));
    QTRY_COMPARE(position.count(), 2);
    QCOMPARE(applet.get("position").toLongLong(), 12000000);
}

// A Seeked of the player that was active before must no longer move the displayed position.
void TestTunebeadAppletPlayer::switchingPlayers_dropsThePreviousOne()
{
    // Playing, so it is active right after load.
    PlayerProcess first(QStringLiteral("first"), {QStringLiteral("--status=Playing")});
    QVERIFY(first.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    QCOMPARE(applet.get("activePlayerBus").toString(), first.busName());
    // A second Playing player started later takes over.
    PlayerProcess second(QStringLiteral("second"), {QStringLiteral("--status=Playing")});
    QVERIFY(second.start());
    QTRY_COMPARE(applet.get("activePlayerBus").toString(), second.busName());
    QSignalSpy position(applet.object(), SIGNAL(positionChanged()));

    // 99 s from the old player would differ from 3 s if it were still heard.
    QVERIFY(first.emitSeeked(99000000));
    QVERIFY(second.emitSeeked(3000000));

    // Only the second player's Seeked counts.
    QTRY_COMPARE(position.count(), 1);
    QCOMPARE(applet.get("position").toLongLong(), 3000000);
}

void TestTunebeadAppletPlayer::selectPlayer_survivesANewApplet()
{
    PlayerProcess chosen(QStringLiteral("chosen"));
    PlayerProcess playing(QStringLiteral("playing"), {QStringLiteral("--status=Playing")});
    QVERIFY(chosen.start());
    QVERIFY(playing.start());
    {
        LoadedApplet applet;
        QVERIFY2(applet.load(), qPrintable(applet.errorString()));
        QCOMPARE(applet.get("activePlayerBus").toString(), playing.busName());
        // Chooses the paused player over the playing one.
        invoke(applet.object(), "selectPlayer", chosen.busName());
        QCOMPARE(applet.get("activePlayerBus").toString(), chosen.busName());
        QCOMPARE(applet.get("title").toString(), QStringLiteral("Song of chosen"));
    }
    LoadedApplet next;
    QVERIFY2(next.load(), qPrintable(next.errorString()));
    // The new applet starts on the stored choice, not on the playing player.
    QCOMPARE(next.get("activePlayerBus").toString(), chosen.busName());

    // An empty bus name clears the choice, and the applet falls back to the playing player.
    invoke(next.object(), "selectPlayer", QString());
    QCOMPARE(next.get("activePlayerBus").toString(), playing.busName());
}

void TestTunebeadAppletPlayer::lingeringPill_dismissAndUndismiss()
{
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    // With alwaysShowPill, the last track stays shown after its player leaves.
    setSetting(applet.object(), QStringLiteral("alwaysShowPill"), true);
    {
        // The player lives only inside this scope.
        PlayerProcess player(QStringLiteral("leaving"));
        QVERIFY(player.start());
        QTRY_COMPARE(applet.get("title").toString(), QStringLiteral("Song of leaving"));
    }
    // Waits until the destroyed player has left the bus.
    QTRY_COMPARE(applet.get("playerNames").toStringList(), QStringList());

    // No player is left, yet the pill and the last title stay.
    QVERIFY(applet.get("hasActivePlayer").toBool());
    QCOMPARE(applet.get("title").toString(), QStringLiteral("Song of leaving"));

    QSignalSpy pill(applet.object(), SIGNAL(hasActivePlayerChanged()));
    // dismiss hides the pill.
    invoke(applet.object(), "dismiss");
    QVERIFY(!applet.get("hasActivePlayer").toBool());
    // With no player left, undismiss leaves it hidden.
    invoke(applet.object(), "undismiss");
    QVERIFY(!applet.get("hasActivePlayer").toBool());
    // The pair of calls emits hasActivePlayerChanged twice.
    QCOMPARE(pill.count(), 2);
    // Set back to false before the test ends.
    setSetting(applet.object(), QStringLiteral("alwaysShowPill"), false);
}

void TestTunebeadAppletPlayer::exit_hidesUntilThePlayerChanges()
{
    PlayerProcess player(QStringLiteral("paused"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    QVERIFY(applet.get("hasActivePlayer").toBool());

    // exit clears the mirror at once, with no wait.
    invoke(applet.object(), "exit");

    QVERIFY(!applet.get("hasActivePlayer").toBool());
    QCOMPARE(applet.get("title").toString(), QString());
    QCOMPARE(applet.get("activePlayerBus").toString(), QString());
    // With no active player the name reads "No Track".
    QCOMPARE(applet.get("activePlayerName").toString(), QStringLiteral("No Track"));

    // A change from the same player, its status here, brings the pill back with its track.
    QVERIFY(player.change({{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")}}));
    QTRY_VERIFY(applet.get("hasActivePlayer").toBool());
    QCOMPARE(applet.get("title").toString(), QStringLiteral("Song of paused"));
}

void TestTunebeadAppletPlayer::resetState_bringsThePillBack()
{
    PlayerProcess chosen(QStringLiteral("kept"));
    PlayerProcess playing(QStringLiteral("playing"), {QStringLiteral("--status=Playing")});
    QVERIFY(chosen.start());
    QVERIFY(playing.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    // Both a choice and a dismissal are in place before the reset.
    invoke(applet.object(), "selectPlayer", chosen.busName());
    invoke(applet.object(), "dismiss");
    QSignalSpy pill(applet.object(), SIGNAL(hasActivePlayerChanged()));

    // resetState undoes both: the pill shows again and the playing player is active.
    invoke(applet.object(), "resetState");

    QVERIFY(applet.get("hasActivePlayer").toBool());
    QCOMPARE(applet.get("activePlayerBus").toString(), playing.busName());
    QCOMPARE(applet.get("title").toString(), QStringLiteral("Song of playing"));
    QVERIFY(pill.count() >= 1);
    QVariant stored;
    // The stored choice is read back through getConfigValue; it must be empty after the reset.
    QVERIFY(QMetaObject::invokeMethod(applet.object(), "getConfigValue",
                                      Q_RETURN_ARG(QVariant, stored),
                                      Q_ARG(QString, QStringLiteral("selectedPlayerBus"))));
    QCOMPARE(stored.toString(), QString());
}

void TestTunebeadAppletPlayer::deepinMusic_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<qint64>("duration");

    // A plain identity, so the last row differs from the first only by bus name.
    const QStringList plain = {QStringLiteral("--identity=Rhythm Box")};
    // Any other player keeps the value as microseconds: 215000.
    QTest::newRow("other player keeps microseconds")
        << QStringLiteral("other") << plain << qint64(215000);
    // A Deepin Music player has the value read as milliseconds: 215000 ms becomes 215000000 µs.
    QTest::newRow("identity Deepin Music")
        << QStringLiteral("dm1") << QStringList{QStringLiteral("--identity=Deepin Music")}
        << qint64(215000000);
    QTest::newRow("identity in lower case")
        << QStringLiteral("dm2") << QStringList{QStringLiteral("--identity=deepin music player")}
        << qint64(215000000);
    QTest::newRow("identity deepin-music")
        << QStringLiteral("dm3") << QStringList{QStringLiteral("--identity=the deepin-music app")}
        << qint64(215000000);
    QTest::newRow("bus name in any case")
        << QStringLiteral("deepinmusic") << plain << qint64(215000000);
}

// Deepin Music reports lengths in milliseconds.
void TestTunebeadAppletPlayer::deepinMusic()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(qint64, duration);
    PlayerProcess player(name, options);
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));

    QVERIFY(player.change(
        {{QStringLiteral("Metadata"),
          metadata({{QStringLiteral("xesam:title"), QStringLiteral("Measured")},
                    {QStringLiteral("mpris:length"), QVariant::fromValue<qint64>(215000)}})}}));

    // Waiting on the title shows the metadata arrived; the duration must already match by then.
    QTRY_COMPARE(applet.get("title").toString(), QStringLiteral("Measured"));
    QCOMPARE(applet.get("duration").toLongLong(), duration);
}

void TestTunebeadAppletPlayer::closeApp_quitsThePlayer()
{
    PlayerProcess player(QStringLiteral("quitting"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    // Started before closeApp so the change when the player leaves is seen.
    QSignalSpy names(applet.object(), SIGNAL(playerNamesChanged()));

    invoke(applet.object(), "closeApp");

    // closeApp makes the player quit, and it leaves the bus.
    QTRY_COMPARE(applet.get("playerNames").toStringList(), QStringList());
    QVERIFY(names.count() >= 1);
}

void TestTunebeadAppletPlayer::frozenPlayer_leavesEveryCallBounded_data()
{
    QTest::addColumn<AppletAction>("call");

    const QList<const char *> methods = {"closeApp",  "openApp", "raisePlayer", "refreshPosition",
                                         "playPause", "next",    "previous",    "resetState"};
    for (const char *method : methods)
        QTest::newRow(method) << AppletAction(
            [method](QObject *applet) { invoke(applet, method); });
    // The identity was read when the player was found and is not asked again.
    QTest::newRow("activePlayerName") << AppletAction([](QObject *applet) {
        QCOMPARE(applet->property("activePlayerName").toString(), QStringLiteral("Test Player"));
    });
    QTest::newRow("seek") << AppletAction(
        [](QObject *applet) { invoke(applet, "seek", qint64(1000000)); });
    QTest::newRow("setVolume") << AppletAction(
        [](QObject *applet) { invoke(applet, "setVolume", 0.1); });
}

// A stopped player (SIGSTOP) answers nothing; every call on it ends after the short reply
// timeout of the MPRIS layer.
void TestTunebeadAppletPlayer::frozenPlayer_leavesEveryCallBounded()
{
    QFETCH(AppletAction, call);
    PlayerProcess player(QStringLiteral("frozen"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    QCOMPARE(applet.get("activePlayerBus").toString(), player.busName());
    // Stops the player after discovery, so the applet still believes it is active.
    player.suspend();

    QElapsedTimer timer;
    timer.start();
    call(applet.object());
    // The bound covers only the call itself; the player resumes after.
    QVERIFY2(timer.elapsed() < BoundedCallMs, qPrintable(QString::number(timer.elapsed())));
    player.resume();
}

// The tick asks without waiting: a frozen player costs it nothing, and the answers flow again
// once the player is back.
void TestTunebeadAppletPlayer::frozenPlayer_positionTicksDoNotWait()
{
    PlayerProcess player(QStringLiteral("ticking"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    // The false argument sets Position on the player without announcing it, so the applet can only
    // learn it by polling, and the check after confirms it hasn't yet.
    QVERIFY(player.change({{QStringLiteral("Position"), QVariant::fromValue<qint64>(42000000)}}, {},
                          false));
    QVERIFY(applet.get("position").toLongLong() != 42000000);
    player.suspend();

    QElapsedTimer timer;
    timer.start();
    // Ten ticks against the stopped player must together take less than one reply timeout.
    for (int i = 0; i < 10; ++i)
        tick(applet.object());
    const qint64 elapsed = timer.elapsed();
    player.resume();

    QVERIFY2(elapsed < ReplyTimeoutMs, qPrintable(QString::number(elapsed)));
    // Each retry ticks and then reads, so the replies that arrive after resume can reach the
    // position; up to 15 s is allowed.
    QTRY_COMPARE_WITH_TIMEOUT((tick(applet.object()), applet.get("position").toLongLong()),
                              qint64(42000000), 15000);
}

// A player that reports 0 while playing: the answered ticks move the position on from the last
// good reading by the clock.
void TestTunebeadAppletPlayer::positionTick_fallsBackToTheClock()
{
    PlayerProcess player(QStringLiteral("zeroing"), {QStringLiteral("--status=Playing")});
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    const auto setPlayerPosition = [&player](qint64 position) {
        return player.change({{QStringLiteral("Position"), QVariant::fromValue(position)}}, {},
                             false);
    };

    // A good reading of 5 s.
    QVERIFY(setPlayerPosition(5000000));
    tick(applet.object());
    QTRY_COMPARE(applet.get("position").toLongLong(), qint64(5000000));
    // The player now reports 0 while still Playing.
    QVERIFY(setPlayerPosition(0));
    tick(applet.object());
    // The first zero reading is shown as it is.
    QTRY_COMPARE(applet.get("position").toLongLong(), qint64(0));
    tick(applet.object());
    // The next tick moves on from the last good 5 s by the elapsed clock time.
    QTRY_VERIFY(applet.get("position").toLongLong() >= 5000000);
}

// A stream whose length grows with every metadata change is one track: one search, one identity
// read, and every length shown.
void TestTunebeadAppletPlayer::growingStream_searchesLyricsOnce()
{
    PlayerProcess player(QStringLiteral("stream"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    // Counts searches from after load, so the first search comes from the changes below.
    LyricsSearches searches(lyricsClientOf(applet));
    QSignalSpy duration(applet.object(), SIGNAL(durationChanged()));

    constexpr int changes = 200;
    // Lengths go 1000007, 2000007, … up to 200000007 µs, each differing from the last.
    for (int i = 1; i <= changes; ++i)
        QVERIFY(sendLength(player, QStringLiteral("Live stream"), i * 1000000 + 7));

    QTRY_COMPARE(applet.get("duration").toLongLong(), qint64(changes * 1000000 + 7));
    // Each of the 200 length changes emits durationChanged once.
    QCOMPARE(duration.count(), changes);
    QCOMPARE(searches.count(), 1);
    QCOMPARE(player.calls().count(IdentityRead), 1);

    // A new title is a new track: one more search, but still no new Identity read.
    QVERIFY(sendLength(player, QStringLiteral("Next stream"), 1000000));
    QTRY_COMPARE(applet.get("title").toString(), QStringLiteral("Next stream"));
    QCOMPARE(searches.count(), 2);
    QCOMPARE(player.calls().count(IdentityRead), 1);
}

// A player that announces a new Identity is shown by its new name, without another read.
void TestTunebeadAppletPlayer::renamedPlayer_showsItsNewName()
{
    PlayerProcess player(QStringLiteral("renamed"), {QStringLiteral("--status=Playing")});
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    QTRY_VERIFY(applet.get("hasActivePlayer").toBool());
    QSignalSpy renamed(applet.object(), SIGNAL(activePlayerNameChanged()));

    // Identity belongs to the root interface, not the player interface, so the change is sent on
    // RootInterface.
    QVERIFY(player.change({{QStringLiteral("Identity"), QStringLiteral("Renamed Player")}}, {},
                          true, PlayerProcess::RootInterface));

    QTRY_COMPARE(applet.get("activePlayerName").toString(), QStringLiteral("Renamed Player"));
    QVERIFY(renamed.count() >= 1);
    // The only Identity read is the one made at discovery.
    QCOMPARE(player.calls().count(IdentityRead), 1);
}

void TestTunebeadAppletPlayer::sameTrack_searchedAgainAfter_data()
{
    QTest::addColumn<AppletAction>("action");

    QTest::newRow("lyrics turned off and on") << AppletAction([](QObject *applet) {
        setSetting(applet, QStringLiteral("showLyrics"), false);
        setSetting(applet, QStringLiteral("showLyrics"), true);
    });
    QTest::newRow("music folder changed") << AppletAction([](QObject *applet) {
        setSetting(applet, QStringLiteral("musicDirectory"), QDir::homePath());
    });
    QTest::newRow("resetState") << AppletAction(
        [](QObject *applet) { invoke(applet, "resetState"); });
}

void TestTunebeadAppletPlayer::sameTrack_searchedAgainAfter()
{
    QFETCH(AppletAction, action);
    PlayerProcess player(QStringLiteral("again"));
    QVERIFY(player.start());
    LoadedApplet applet;
    QVERIFY2(applet.load(), qPrintable(applet.errorString()));
    // The first sending of the track, with its search, finishes before counting starts.
    QVERIFY(sendLength(player, QStringLiteral("Same track"), 1000000));
    QTRY_COMPARE(applet.get("duration").toLongLong(), qint64(1000000));
    // Created after the first search, so it counts only searches made after that point.
    LyricsSearches searches(lyricsClientOf(applet));

    action(applet.object());
    // Same title, new length: on its own this is the same track, as
    // growingStream_searchesLyricsOnce shows.
    QVERIFY(sendLength(player, QStringLiteral("Same track"), 2000000));

    QTRY_COMPARE(applet.get("duration").toLongLong(), qint64(2000000));
    // Exactly one new search, brought on by the row's step.
    QCOMPARE(searches.count(), 1);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTunebeadAppletPlayer)
#include "tst_tunebeadappletplayer.moc"
