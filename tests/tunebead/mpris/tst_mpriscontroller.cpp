/*
 * Checks how MprisController discovers MPRIS players on the session bus, picks the active one and
 * forwards requests to it. Each test starts real player processes through PlayerProcess, lets the
 * controller scan or wait for bus announcements, then checks player lists, the active choice,
 * signal counts and the calls the players recorded. init waits until the previous test's players
 * have left the bus, so every test starts from an empty set. A sentinel player started last serves
 * as a barrier for earlier names, and BusCallMonitor reads dbus-monitor output to check the order
 * of the controller's calls to the bus daemon.
 */
#include "mpris/mpriscontroller.h"
#include "mpris/mprisplayerproxy.h"

#include "playerprocess.h"
#include "testenvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QMetaMethod>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>

using ControllerAction = std::function<void(MprisController &)>;
// Registering the type lets ControllerAction serve as a QTest data column for
// requests_forwardedToActivePlayer.
Q_DECLARE_METATYPE(ControllerAction)

namespace {

const QString Prefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Builds the full bus name a PlayerProcess of that name owns, for example "vlc" becomes
// "org.mpris.MediaPlayer2.vlc".
QString busName(const QString &name)
{
    return Prefix + name;
}

// A property map holding only PlaybackStatus, in the form PlayerProcess::change and the data rows
// take.
QVariantMap status(const QString &playbackStatus)
{
    return {{QStringLiteral("PlaybackStatus"), playbackStatus}};
}

// Names are handled in the order the bus announces them: once a player started after them is
// known, the controller has handled every earlier name.
bool allNamesHandled(MprisController &controller, PlayerProcess &sentinel)
{
    if (!sentinel.start())
        return false;
    // qWaitFor spins the event loop, so the controller handles the queued owner changes; it gives
    // false if the sentinel never becomes valid before its timeout.
    return QTest::qWaitFor([&] { return controller.isPlayerBusValid(sentinel.busName()); });
}

// Capability flags for one player; the data rows merge extra properties into such a map.
QVariantMap capabilities(bool canControl, bool canPlay)
{
    return {{QStringLiteral("CanControl"), canControl}, {QStringLiteral("CanPlay"), canPlay}};
}

// The calls this process's bus connection makes to the bus itself, as dbus-monitor sees them:
// "AddMatch <rule>", "ListNames", "GetNameOwner <name>" ...
class BusCallMonitor
{
public:
    // The match rule keeps only method calls addressed to the bus daemon; its output is read
    // lazily by ownCalls.
    BusCallMonitor()
    {
        m_monitor.start(QStringLiteral("dbus-monitor"),
                        {QStringLiteral("--session"),
                         QStringLiteral("type='method_call',destination='org.freedesktop.DBus'")});
    }
    // Killing the monitor and waiting for it keeps a dbus-monitor process from running past the
    // test.
    ~BusCallMonitor()
    {
        m_monitor.kill();
        m_monitor.waitForFinished();
    }

    // Watching once a call of ours shows up; what came before is forgotten.
    bool waitUntilWatching()
    {
        const QString marker = QStringLiteral("org.tunebead.monitor.ready");
        // The probe is resent on every try because dbus-monitor may not have its match rule in
        // place yet; a probe it misses never shows up in its output.
        const bool seen = QTest::qWaitFor([&] {
            QDBusMessage probe = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
            probe << marker;
            QDBusConnection::sessionBus().call(probe);
            return ownCalls().contains(QStringLiteral("GetNameOwner ") + marker);
        });
        // Dropping the collected calls keeps the probes out of what the test checks afterwards.
        m_calls.clear();
        return seen;
    }

    // Parses the monitor output incrementally and returns every call of this connection collected
    // so far, in the order the bus saw them.
    QStringList ownCalls()
    {
        // A trailing partial line stays in m_output until its newline arrives on a later call.
        m_output += m_monitor.readAllStandardOutput();
        // The trailing space keeps a sender such as ":1.2" from matching ":1.23".
        const QString sender =
            QStringLiteral("sender=") + QDBusConnection::sessionBus().baseService() + u' ';
        for (qsizetype end = m_output.indexOf('\n'); end >= 0; end = m_output.indexOf('\n')) {
            const QString line = QString::fromUtf8(m_output.left(end));
            m_output.remove(0, end + 1);
            if (line.startsWith(QLatin1String("method call"))) {
                // The header decides whether the argument lines that follow belong to one of our
                // calls.
                m_ownCall = line.contains(sender);
                if (m_ownCall)
                    m_calls << line.section(QStringLiteral("member="), 1).trimmed();
                continue;
            }
            // The first string argument, printed on the line after the call.
            const QString argument = line.trimmed();
            // Only the first string argument is kept; clearing m_ownCall skips the call's later
            // arguments.
            if (m_ownCall && argument.startsWith(QLatin1String("string \""))) {
                // mid(8) drops the eight characters `string "` and chopped(1) the closing quote,
                // so `string "org.tunebead.monitor.ready"` yields the bare name.
                m_calls.last() += u' ' + argument.mid(8).chopped(1);
                m_ownCall = false;
            }
        }
        return m_calls;
    }

private:
    QProcess m_monitor;
    // Bytes read from the monitor but not yet parsed into lines.
    QByteArray m_output;
    QStringList m_calls;
    // True while the argument lines being read belong to a call of this connection.
    bool m_ownCall = false;
};

} // namespace

class TestMprisController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void metaObject_declaresSignalsSlotAndRequestsInOrder();
    void scan_addsRunningPlayersWithoutPlayersChanged();
    void scan_subscribesBeforeListing();
    void playerGoneBeforeDiscovery_loggedNotAdded();
    void playerBusNames_sortedNotInDiscoveryOrder();
    void otherBusNames_ignored();
    void twoPlaying_laterWinsAndPausingHandsOver();
    void selectedBus_winsWhilePresent();
    void selectedBus_appearingLater_becomesActive();
    void pausedActivePlayer_staysWhenNothingPlays();
    void noneActive_choosesControllableThenLatest_data();
    void noneActive_choosesControllableThenLatest();
    void ownerHandOver_keepsProxy();
    void lastPlayerQuits_withoutActivePlayerChanged();
    void activePlayerQuits_handsOver();
    void otherPlayerQuits_activeStaysSilently();
    void forceUpdate_announcesSamePlayer();
    void clearActivePlayer_dropsRequestsUntilReselected();
    void accessors_readActivePlayer();
    void requests_forwardedToActivePlayer_data();
    void requests_forwardedToActivePlayer();
    void setPosition_needsTrackIdPath_data();
    void setPosition_needsTrackIdPath();
    void identity_fallsBackToBusName_data();
    void identity_fallsBackToBusName();
    void namesOfOneConnection_areOnePlayer_data();
    void namesOfOneConnection_areOnePlayer();
    void baseNameReleasedFirst_playerGoesOnUnderInstanceName();
    void selectionByInstanceName_selectsPlayer();
    void mirroringProxy_neverListedNorChosen();
};

void TestMprisController::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
}

// Runs before each test function.
void TestMprisController::init()
{
    // Players of the previous test leave the bus asynchronously.
    QTRY_VERIFY(!PlayerProcess::anyPlayerOnBus());
}

// Pins the controller's own methods, not QObject's, in declaration order: its signals, then the
// owner-change slot, then the request slots. The last check proves that it declares no properties
// of its own.
void TestMprisController::metaObject_declaresSignalsSlotAndRequestsInOrder()
{
    const QMetaObject &meta = MprisController::staticMetaObject;
    QStringList methods;
    for (int index = meta.methodOffset(); index < meta.methodCount(); ++index)
        methods.append(QString::fromLatin1(meta.method(index).methodSignature()));

    QCOMPARE(methods,
             QStringList(
                 {QStringLiteral("activePlayerChanged()"), QStringLiteral("playersChanged()"),
                  QStringLiteral("activePlayerPositionReceived(qlonglong)"),
                  QStringLiteral("onNameOwnerChanged(QString,QString,QString)"),
                  QStringLiteral("playPause()"), QStringLiteral("next()"),
                  QStringLiteral("previous()"), QStringLiteral("seek(qlonglong)"),
                  QStringLiteral("setPosition(qlonglong)"), QStringLiteral("setVolume(double)"),
                  QStringLiteral("setLoopStatus(QString)"), QStringLiteral("setShuffle(bool)")}));
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
}

// Players already running are found by scan, which adds them without playersChanged but still
// announces the chosen active player once.
void TestMprisController::scan_addsRunningPlayersWithoutPlayersChanged()
{
    PlayerProcess first(QStringLiteral("scanned1"));
    PlayerProcess second(QStringLiteral("scanned2"));
    QVERIFY(first.start());
    QVERIFY(second.start());
    MprisController controller;
    QSignalSpy playersChanged(&controller, &MprisController::playersChanged);
    QSignalSpy activeChanged(&controller, &MprisController::activePlayerChanged);

    controller.scan();

    // Both players are listed and sorted by bus name.
    QCOMPARE(controller.playerBusNames(), QStringList({first.busName(), second.busName()}));
    QCOMPARE(playersChanged.count(), 0);
    QCOMPARE(activeChanged.count(), 1);
    QVERIFY(controller.hasActivePlayer());
}

// A player that appears while the names are listed is announced by the bus, because the
// subscription to owner changes reached the bus before the listing did; together they leave no
// moment in which a new player goes unseen.
void TestMprisController::scan_subscribesBeforeListing()
{
    // ownCalls keeps only calls sent from sessionBus()'s unique name, so this check relies on the
    // controller's calls going out over that connection.
    BusCallMonitor monitor;
    QVERIFY(monitor.waitUntilWatching());
    MprisController controller;

    controller.scan();

    QStringList calls;
    QVERIFY(QTest::qWaitFor([&] {
        calls = monitor.ownCalls();
        return calls.contains(QStringLiteral("ListNames"));
    }));
    const qsizetype listing = calls.indexOf(QStringLiteral("ListNames"));
    const auto subscription = std::find_if(calls.cbegin(), calls.cend(), [](const QString &call) {
        return call.startsWith(QLatin1String("AddMatch")) &&
               call.contains(QLatin1String("member='NameOwnerChanged'"));
    });
    QVERIFY2(subscription != calls.cend(), qPrintable(calls.join(u'\n')));
    // The NameOwnerChanged subscription must come before ListNames in the bus's order; a failure
    // prints every call seen.
    QVERIFY2(subscription - calls.cbegin() < listing, qPrintable(calls.join(u'\n')));

    // And a player that appears right after the listing is found through the subscription.
    PlayerProcess late(QStringLiteral("justafter"));
    QVERIFY(late.start());
    QTRY_VERIFY(controller.isPlayerBusValid(late.busName()));
}

// A player whose name is gone before its arrival is handled gets logged and never listed or made
// active.
void TestMprisController::playerGoneBeforeDiscovery_loggedNotAdded()
{
    MprisController controller;
    controller.scan();
    QSignalSpy playersChanged(&controller, &MprisController::playersChanged);
    QSignalSpy activeChanged(&controller, &MprisController::activePlayerChanged);
    // The name comes and goes before the controller handles its arrival, so the proxy it builds
    // finds no owner.
    PlayerProcess player(QStringLiteral("fleeting"));
    QVERIFY(player.start());
    player.quit();
    // Blocking calls only, so the controller handles nothing before the bus has let the name go.
    const QDeadlineTimer released(5000);
    // Polling with blocking calls and msleep keeps the event loop from running, so the
    // controller's queued arrival is handled only after the bus has let the name go; the wait
    // gives up after 5000 ms.
    while (QDBusConnection::sessionBus().interface()->isServiceRegistered(player.busName()) &&
           !released.hasExpired())
        QThread::msleep(10);
    // The expected warning must be registered before QTRY spins the event loop, since the warning
    // is logged from within that loop.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^Failed to create MPRIS proxy for "
                                           "\"org\\.mpris\\.MediaPlayer2\\.fleeting\" ")));

    // Arrival and departure each announce a change; on a loaded machine the bus may also
    // deliver a late owner change of an earlier test's player, so count at least two.
    QTRY_VERIFY(playersChanged.count() >= 2);
    QCOMPARE(controller.playerBusNames(), QStringList());
    QVERIFY(!controller.hasActivePlayer());
    QCOMPARE(activeChanged.count(), 0);
}

// zulu is found first and alpha second, yet the listing is alphabetical.
void TestMprisController::playerBusNames_sortedNotInDiscoveryOrder()
{
    MprisController controller;
    controller.scan();
    PlayerProcess zulu(QStringLiteral("zulu"));
    QVERIFY(zulu.start());
    QTRY_VERIFY(controller.isPlayerBusValid(zulu.busName()));
    PlayerProcess alpha(QStringLiteral("alpha"));
    QVERIFY(alpha.start());
    QTRY_VERIFY(controller.isPlayerBusValid(alpha.busName()));

    QCOMPARE(controller.playerBusNames(), QStringList({alpha.busName(), zulu.busName()}));
}

void TestMprisController::otherBusNames_ignored()
{
    MprisController controller;
    controller.scan();
    QSignalSpy playersChanged(&controller, &MprisController::playersChanged);
    const QString other = QStringLiteral("org.tunebead.NotAPlayer");
    // A name without the MPRIS prefix, owned by the test's own connection, must not count as a
    // player.
    QVERIFY(QDBusConnection::sessionBus().registerService(other));

    PlayerProcess player(QStringLiteral("real"));
    QVERIFY(player.start());
    QTRY_VERIFY(controller.isPlayerBusValid(player.busName()));
    QVERIFY(QDBusConnection::sessionBus().unregisterService(other));

    // Exactly one change, the real player's arrival; the other name added none.
    QCOMPARE(playersChanged.count(), 1);
    QCOMPARE(controller.playerBusNames(), QStringList{player.busName()});
}

// Of two playing players the later one becomes active; once it pauses, the still-playing first one
// takes over with a single activePlayerChanged.
void TestMprisController::twoPlaying_laterWinsAndPausingHandsOver()
{
    MprisController controller;
    controller.scan();
    PlayerProcess first(QStringLiteral("first"), {QStringLiteral("--status=Playing")});
    QVERIFY(first.start());
    QTRY_COMPARE(controller.activePlayerBusName(), first.busName());
    PlayerProcess second(QStringLiteral("second"), {QStringLiteral("--status=Playing")});
    QVERIFY(second.start());
    QTRY_COMPARE(controller.activePlayerBusName(), second.busName());
    QSignalSpy activeChanged(&controller, &MprisController::activePlayerChanged);

    QVERIFY(second.change(status(QStringLiteral("Paused"))));

    QTRY_COMPARE(controller.activePlayerBusName(), first.busName());
    QCOMPARE(activeChanged.count(), 1);
}

void TestMprisController::selectedBus_winsWhilePresent()
{
    PlayerProcess chosen(QStringLiteral("chosen"));
    PlayerProcess playing(QStringLiteral("playing"), {QStringLiteral("--status=Playing")});
    QVERIFY(chosen.start());
    QVERIFY(playing.start());
    MprisController controller;
    controller.scan();
    QCOMPARE(controller.activePlayerBusName(), playing.busName());

    // Selection takes effect at once, without waiting for the event loop, even over a playing
    // player; clearing it falls back to the playing one.
    controller.setSelectedPlayerBus(chosen.busName());
    QCOMPARE(controller.activePlayerBusName(), chosen.busName());

    controller.setSelectedPlayerBus(QString());
    QCOMPARE(controller.activePlayerBusName(), playing.busName());
}

void TestMprisController::selectedBus_appearingLater_becomesActive()
{
    MprisController controller;
    controller.scan();
    PlayerProcess playing(QStringLiteral("playing"), {QStringLiteral("--status=Playing")});
    QVERIFY(playing.start());
    QTRY_COMPARE(controller.activePlayerBusName(), playing.busName());

    // Selecting a name no one owns yet leaves the current choice alone until that name appears.
    controller.setSelectedPlayerBus(busName(QStringLiteral("later")));
    QCOMPARE(controller.activePlayerBusName(), playing.busName());

    PlayerProcess later(QStringLiteral("later"));
    QVERIFY(later.start());
    QTRY_COMPARE(controller.activePlayerBusName(), later.busName());
}

// A paused active player is kept when a newcomer that is not playing appears.
void TestMprisController::pausedActivePlayer_staysWhenNothingPlays()
{
    MprisController controller;
    controller.scan();
    PlayerProcess early(QStringLiteral("early"), {QStringLiteral("--status=Playing")});
    QVERIFY(early.start());
    QTRY_COMPARE(controller.activePlayerBusName(), early.busName());
    QVERIFY(early.change(status(QStringLiteral("Paused"))));
    QTRY_COMPARE(controller.activePlayerPlaybackStatus(), QStringLiteral("Paused"));

    PlayerProcess late(QStringLiteral("late"));
    QVERIFY(late.start());
    QTRY_VERIFY(controller.isPlayerBusValid(late.busName()));

    QCOMPARE(controller.activePlayerBusName(), early.busName());
}

// Each row gives the two players' properties and which one should win when none is active.
// CanControl and CanPlay rank first, and among equals the later player wins, as the "both
// controllable" and "neither anywhere" rows show.
void TestMprisController::noneActive_choosesControllableThenLatest_data()
{
    QTest::addColumn<QVariantMap>("first");
    QTest::addColumn<QVariantMap>("second");
    QTest::addColumn<QString>("expected");

    QTest::newRow("both controllable")
        << capabilities(true, true) << capabilities(true, true) << QStringLiteral("second");
    QTest::newRow("later one neither")
        << capabilities(true, false) << capabilities(false, false) << QStringLiteral("first");
    QTest::newRow("later one can play")
        << capabilities(true, true) << capabilities(false, true) << QStringLiteral("second");
    QTest::newRow("earlier one can play")
        << capabilities(false, true) << capabilities(false, false) << QStringLiteral("first");
    QTest::newRow("neither anywhere")
        << capabilities(false, false) << capabilities(false, false) << QStringLiteral("second");
    // Only "Playing" plays: a stopped player weighs no more than a paused one.
    QVariantMap stopped = capabilities(false, false);
    // insert merges the PlaybackStatus entry into the capability map.
    stopped.insert(status(QStringLiteral("Stopped")));
    QTest::newRow("later one stopped")
        << capabilities(true, true) << stopped << QStringLiteral("first");
}

void TestMprisController::noneActive_choosesControllableThenLatest()
{
    QFETCH(QVariantMap, first);
    QFETCH(QVariantMap, second);
    QFETCH(QString, expected);

    MprisController controller;
    controller.scan();
    // With --defer a player owns no name until publish, so its properties are set before the
    // controller can see it.
    PlayerProcess firstPlayer(QStringLiteral("first"), {QStringLiteral("--defer")});
    PlayerProcess secondPlayer(QStringLiteral("second"), {QStringLiteral("--defer")});
    for (auto [player, values] :
         {std::pair(&firstPlayer, first), std::pair(&secondPlayer, second)}) {
        QVERIFY(player->start());
        QVERIFY(player->change(values, {}, false));
        // Publishing and waiting inside the loop fixes the discovery order to first, then second,
        // which the "latest" rule depends on.
        QVERIFY(player->publish());
        QTRY_VERIFY(controller.isPlayerBusValid(player->busName()));
    }

    // Both players arrived while another was possibly active, so the choice is forced again to
    // apply the ranking to both.
    controller.forceUpdateActivePlayer();
    QCOMPARE(controller.activePlayerBusName(), busName(expected));
}

// When a --replace successor takes over the name, the controller keeps the same proxy and name,
// gets one playersChanged and no activePlayerChanged. The successor receives no calls, and its
// volume still reaches the controller through the old proxy.
void TestMprisController::ownerHandOver_keepsProxy()
{
    MprisController controller;
    controller.scan();
    PlayerProcess owner(QStringLiteral("shared"));
    QVERIFY(owner.start());
    QTRY_COMPARE(controller.activePlayerBusName(), owner.busName());
    const MprisPlayerProxy *proxy = controller.activePlayer();
    QSignalSpy playersChanged(&controller, &MprisController::playersChanged);
    QSignalSpy activeChanged(&controller, &MprisController::activePlayerChanged);

    PlayerProcess successor(QStringLiteral("shared"), {QStringLiteral("--replace")});
    QVERIFY(successor.start());
    QTRY_COMPARE(playersChanged.count(), 1);

    QCOMPARE(controller.activePlayer(), proxy);
    QCOMPARE(controller.playerBusNames(), QStringList{owner.busName()});
    QVERIFY(successor.calls().isEmpty());
    QVERIFY(successor.change({{QStringLiteral("Volume"), 0.25}}));
    QTRY_COMPARE(controller.activePlayerVolume(), 0.25);
    QCOMPARE(activeChanged.count(), 0);
}

// When the last player quits, the list empties and the active player is cleared, announced only
// through playersChanged.
void TestMprisController::lastPlayerQuits_withoutActivePlayerChanged()
{
    MprisController controller;
    controller.scan();
    PlayerProcess only(QStringLiteral("only"));
    QVERIFY(only.start());
    QTRY_VERIFY(controller.hasActivePlayer());
    QSignalSpy playersChanged(&controller, &MprisController::playersChanged);
    QSignalSpy activeChanged(&controller, &MprisController::activePlayerChanged);

    only.quit();

    QTRY_COMPARE(playersChanged.count(), 1);
    QVERIFY(!controller.hasActivePlayer());
    QCOMPARE(controller.activePlayer(), nullptr);
    QCOMPARE(controller.activePlayerBusName(), QString());
    QCOMPARE(controller.playerBusNames(), QStringList());
    QCOMPARE(activeChanged.count(), 0);
}

// When the active player quits, the remaining player takes over with exactly one
// activePlayerChanged.
void TestMprisController::activePlayerQuits_handsOver()
{
    MprisController controller;
    controller.scan();
    PlayerProcess staying(QStringLiteral("staying"));
    QVERIFY(staying.start());
    QTRY_VERIFY(controller.isPlayerBusValid(staying.busName()));
    PlayerProcess leaving(QStringLiteral("leaving"), {QStringLiteral("--status=Playing")});
    QVERIFY(leaving.start());
    QTRY_COMPARE(controller.activePlayerBusName(), leaving.busName());
    QSignalSpy activeChanged(&controller, &MprisController::activePlayerChanged);

    leaving.quit();

    QTRY_COMPARE(controller.activePlayerBusName(), staying.busName());
    QCOMPARE(activeChanged.count(), 1);
}

// The active player is paused first, so keeping it does not depend on it playing.
void TestMprisController::otherPlayerQuits_activeStaysSilently()
{
    MprisController controller;
    controller.scan();
    PlayerProcess active(QStringLiteral("active"), {QStringLiteral("--status=Playing")});
    QVERIFY(active.start());
    QTRY_COMPARE(controller.activePlayerBusName(), active.busName());
    PlayerProcess other(QStringLiteral("other"));
    QVERIFY(other.start());
    QTRY_VERIFY(controller.isPlayerBusValid(other.busName()));
    QVERIFY(active.change(status(QStringLiteral("Paused"))));
    QTRY_COMPARE(controller.activePlayerPlaybackStatus(), QStringLiteral("Paused"));
    QSignalSpy playersChanged(&controller, &MprisController::playersChanged);
    QSignalSpy activeChanged(&controller, &MprisController::activePlayerChanged);
    // The removal is logged at info level; ignoring it keeps the expected log line out of the test
    // output.
    QTest::ignoreMessage(QtInfoMsg, "MPRIS player removed: \"org.mpris.MediaPlayer2.other\"");

    other.quit();

    QTRY_COMPARE(playersChanged.count(), 1);
    QCOMPARE(controller.playerBusNames(), QStringList{active.busName()});
    QCOMPARE(controller.activePlayerBusName(), active.busName());
    QCOMPARE(activeChanged.count(), 0);
}

// forceUpdateActivePlayer announces the choice even when it picks the player that was already
// active.
void TestMprisController::forceUpdate_announcesSamePlayer()
{
    PlayerProcess player(QStringLiteral("forced"));
    QVERIFY(player.start());
    MprisController controller;
    controller.scan();
    QSignalSpy activeChanged(&controller, &MprisController::activePlayerChanged);

    controller.forceUpdateActivePlayer();

    QCOMPARE(activeChanged.count(), 1);
    QCOMPARE(controller.activePlayerBusName(), player.busName());
}

// After clearActivePlayer, requests reach no player and the accessors return empty defaults, with
// no signal. A new Playing status makes the controller choose the player again and announce it
// once.
void TestMprisController::clearActivePlayer_dropsRequestsUntilReselected()
{
    PlayerProcess player(QStringLiteral("cleared"));
    QVERIFY(player.start());
    MprisController controller;
    controller.scan();
    QSignalSpy activeChanged(&controller, &MprisController::activePlayerChanged);
    // Clearing the player's record drops the calls made while the controller scanned.
    QVERIFY(player.clearCalls());

    controller.clearActivePlayer();
    controller.playPause();
    controller.setVolume(0.1);
    controller.setPosition(1000);
    controller.raiseActivePlayer();
    controller.refreshActivePlayerPosition();

    QCOMPARE(activeChanged.count(), 0);
    QVERIFY(!controller.hasActivePlayer());
    QCOMPARE(controller.activePlayerIdentity(), QString());
    QCOMPARE(controller.activePlayerMetadata(), QVariantMap());
    QCOMPARE(controller.activePlayerPlaybackStatus(), QString());
    QCOMPARE(controller.activePlayerVolume(), 0.0);
    QVERIFY(!controller.activePlayerCanPlay());
    QVERIFY(player.calls().isEmpty());

    QVERIFY(player.change(status(QStringLiteral("Playing"))));
    QTRY_COMPARE(controller.activePlayerBusName(), player.busName());
    QCOMPARE(activeChanged.count(), 1);
}

// Values not set here, such as Paused, the title, 0.75 and the other capability flags, are the
// test player's own defaults.
void TestMprisController::accessors_readActivePlayer()
{
    PlayerProcess player(QStringLiteral("mirrored"));
    QVERIFY(player.start());
    // Position is in microseconds, as MPRIS specifies, so 12000000 is 12 seconds.
    QVERIFY(player.change({{QStringLiteral("LoopStatus"), QStringLiteral("Playlist")},
                           {QStringLiteral("Shuffle"), true},
                           {QStringLiteral("CanGoPrevious"), false},
                           {QStringLiteral("Position"), QVariant::fromValue<qint64>(12000000)}},
                          {}, false));
    MprisController controller;
    controller.scan();

    QCOMPARE(controller.activePlayerPlaybackStatus(), QStringLiteral("Paused"));
    QCOMPARE(controller.activePlayerMetadata().value(QStringLiteral("xesam:title")),
             QStringLiteral("Song of mirrored"));
    QCOMPARE(controller.activePlayerVolume(), 0.75);
    QCOMPARE(controller.activePlayerLoopStatus(), QStringLiteral("Playlist"));
    QVERIFY(controller.activePlayerShuffle());
    QVERIFY(controller.activePlayerCanPlay() && controller.activePlayerCanPause() &&
            controller.activePlayerCanGoNext() && controller.activePlayerCanSeek());
    QVERIFY(!controller.activePlayerCanGoPrevious());
    QCOMPARE(controller.activePlayerPosition(), 12000000);

    QVERIFY(player.change({{QStringLiteral("Position"), QVariant::fromValue<qint64>(13000000)}}, {},
                          false));
    // The position is not kept live: the old value stays until refreshActivePlayerPosition reads
    // it again.
    QCOMPARE(controller.activePlayerPosition(), 12000000);
    controller.refreshActivePlayerPosition();
    QCOMPARE(controller.activePlayerPosition(), 13000000);
}

// Each row pairs a request with the line the test player records for it. Property writes appear as
// "Set <interface> <property> <value>", and seek(-10000000) asks for 10 seconds back.
void TestMprisController::requests_forwardedToActivePlayer_data()
{
    QTest::addColumn<ControllerAction>("request");
    QTest::addColumn<QString>("received");

    QTest::newRow("playPause") << ControllerAction([](MprisController &c) { c.playPause(); })
                               << QStringLiteral("PlayPause");
    QTest::newRow("next") << ControllerAction([](MprisController &c) { c.next(); })
                          << QStringLiteral("Next");
    QTest::newRow("previous") << ControllerAction([](MprisController &c) { c.previous(); })
                              << QStringLiteral("Previous");
    QTest::newRow("seek") << ControllerAction([](MprisController &c) { c.seek(-10000000); })
                          << QStringLiteral("Seek -10000000");
    QTest::newRow("setVolume") << ControllerAction([](MprisController &c) { c.setVolume(0.5); })
                               << QStringLiteral("Set %1 Volume 0.5").arg(PlayerInterface);
    QTest::newRow("setLoopStatus")
        << ControllerAction([](MprisController &c) { c.setLoopStatus(QStringLiteral("Playlist")); })
        << QStringLiteral("Set %1 LoopStatus Playlist").arg(PlayerInterface);
    QTest::newRow("setShuffle") << ControllerAction([](MprisController &c) { c.setShuffle(true); })
                                << QStringLiteral("Set %1 Shuffle true").arg(PlayerInterface);
    QTest::newRow("raise") << ControllerAction([](MprisController &c) { c.raiseActivePlayer(); })
                           << QStringLiteral("Raise");
}

void TestMprisController::requests_forwardedToActivePlayer()
{
    QFETCH(ControllerAction, request);
    QFETCH(QString, received);

    // The idle player starts first, so the playing one is chosen, and only the playing one may
    // receive the request.
    PlayerProcess idle(QStringLiteral("idle"));
    PlayerProcess active(QStringLiteral("active"), {QStringLiteral("--status=Playing")});
    QVERIFY(idle.start());
    QVERIFY(active.start());
    MprisController controller;
    controller.scan();
    QVERIFY(idle.clearCalls());
    QVERIFY(active.clearCalls());

    request(controller);

    QCOMPARE(active.calls(), QStringList{received});
    QVERIFY(idle.calls().isEmpty());
}

// SetPosition is sent only when the track id is an object path, whether as QDBusObjectPath or as a
// string; a missing, empty or non-path id sends nothing.
void TestMprisController::setPosition_needsTrackIdPath_data()
{
    QTest::addColumn<QVariant>("trackId");
    QTest::addColumn<QStringList>("received");

    const QString path = QStringLiteral("/org/tunebead/track/5");
    const QStringList sent{QStringLiteral("SetPosition %1 5000000").arg(path)};
    QTest::newRow("object path") << QVariant::fromValue(QDBusObjectPath(path)) << sent;
    QTest::newRow("path as a string") << QVariant(path) << sent;
    QTest::newRow("missing") << QVariant() << QStringList();
    QTest::newRow("empty string") << QVariant(QString()) << QStringList();
    QTest::newRow("string that is no path")
        << QVariant(QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC")) << QStringList();
}

void TestMprisController::setPosition_needsTrackIdPath()
{
    QFETCH(QVariant, trackId);
    QFETCH(QStringList, received);

    PlayerProcess player(QStringLiteral("positioned"));
    QVERIFY(player.start());
    MprisController controller;
    controller.scan();
    QVariantMap metadata = {{QStringLiteral("xesam:title"), QStringLiteral("Positioned")}};
    // The "missing" row leaves mpris:trackid out of the metadata altogether.
    if (trackId.isValid())
        metadata.insert(QStringLiteral("mpris:trackid"), trackId);
    QVERIFY(player.change({{QStringLiteral("Metadata"), metadata}}));
    // The title confirms the new metadata has reached the controller before calls are cleared and
    // the request is made.
    QTRY_COMPARE(controller.activePlayerMetadata().value(QStringLiteral("xesam:title")),
                 QStringLiteral("Positioned"));
    QVERIFY(player.clearCalls());

    controller.setPosition(5000000);

    QCOMPARE(player.calls(), received);
}

// A served, non-empty Identity is used as is; otherwise the name after the prefix is used, minus
// an ".instanceN" suffix, so "vlc.instance1234" gives "vlc". The last row shows an empty Identity
// counts as missing.
void TestMprisController::identity_fallsBackToBusName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");

    QTest::newRow("identity served")
        << QStringLiteral("vlc.instance7") << QStringList{QStringLiteral("--identity=VLC")}
        << QStringLiteral("VLC");
    QTest::newRow("no identity, instance suffix")
        << QStringLiteral("vlc.instance1234") << QStringList{QStringLiteral("--no-identity")}
        << QStringLiteral("vlc");
    QTest::newRow("no identity, plain name")
        << QStringLiteral("mpv") << QStringList{QStringLiteral("--no-identity")}
        << QStringLiteral("mpv");
    QTest::newRow("empty identity")
        << QStringLiteral("blank.instance3") << QStringList{QStringLiteral("--identity=")}
        << QStringLiteral("blank");
}

void TestMprisController::identity_fallsBackToBusName()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(QString, expected);

    PlayerProcess player(name, options);
    QVERIFY(player.start());
    MprisController controller;
    controller.scan();

    QCOMPARE(controller.activePlayerIdentity(), expected);
}

void TestMprisController::namesOfOneConnection_areOnePlayer_data()
{
    QTest::addColumn<QStringList>("order");
    QTest::newRow("base first") << QStringList{QStringLiteral("vlc"),
                                               QStringLiteral("vlc.instance42")};
    QTest::newRow("instance first")
        << QStringList{QStringLiteral("vlc.instance42"), QStringLiteral("vlc")};
}

// One connection owning both the base and the instance name is one player, listed under the base
// name, whichever name it took first. The instance name stays valid and requests reach the
// process.
void TestMprisController::namesOfOneConnection_areOnePlayer()
{
    QFETCH(QStringList, order);
    MprisController controller;
    controller.scan();
    PlayerProcess vlc(QStringLiteral("vlc"),
                      {QStringLiteral("--defer"), QStringLiteral("--status=Playing")});
    QVERIFY(vlc.start());
    for (const QString &name : order)
        QVERIFY(vlc.ownName(name));
    PlayerProcess sentinel(QStringLiteral("sentinel"));
    // The sentinel confirms that both vlc names have been handled before the list is checked.
    QVERIFY(allNamesHandled(controller, sentinel));

    QCOMPARE(controller.playerBusNames(),
             QStringList({busName(QStringLiteral("sentinel")), busName(QStringLiteral("vlc"))}));
    QCOMPARE(controller.activePlayerBusName(), busName(QStringLiteral("vlc")));
    QVERIFY(controller.isPlayerBusValid(busName(QStringLiteral("vlc.instance42"))));
    QVERIFY(vlc.clearCalls());
    controller.playPause();
    QTRY_VERIFY(vlc.calls().contains(QStringLiteral("PlayPause")));
}

// When the base name goes first, the same player carries on under its instance name with one
// playersChanged and still receives requests; releasing the instance name as well removes it.
void TestMprisController::baseNameReleasedFirst_playerGoesOnUnderInstanceName()
{
    MprisController controller;
    controller.scan();
    PlayerProcess vlc(QStringLiteral("vlc"),
                      {QStringLiteral("--defer"), QStringLiteral("--status=Playing")});
    QVERIFY(vlc.start());
    QVERIFY(vlc.ownName(QStringLiteral("vlc")));
    QVERIFY(vlc.ownName(QStringLiteral("vlc.instance7")));
    PlayerProcess sentinel(QStringLiteral("sentinel"));
    QVERIFY(allNamesHandled(controller, sentinel));
    QSignalSpy playersChanged(&controller, &MprisController::playersChanged);
    const QString instance = busName(QStringLiteral("vlc.instance7"));

    QVERIFY(vlc.releaseName(QStringLiteral("vlc")));
    QTRY_COMPARE(controller.activePlayerBusName(), instance);
    QCOMPARE(controller.playerBusNames(),
             QStringList({busName(QStringLiteral("sentinel")), instance}));
    QCOMPARE(playersChanged.count(), 1);
    QVERIFY(vlc.clearCalls());
    controller.next();
    QTRY_VERIFY(vlc.calls().contains(QStringLiteral("Next")));

    QVERIFY(vlc.releaseName(QStringLiteral("vlc.instance7")));
    QTRY_VERIFY(!controller.isPlayerBusValid(instance));
    QCOMPARE(controller.playerBusNames(), QStringList{busName(QStringLiteral("sentinel"))});
}

// Selecting a player by its instance name selects that player, which is reported under its base
// name.
void TestMprisController::selectionByInstanceName_selectsPlayer()
{
    MprisController controller;
    controller.scan();
    PlayerProcess vlc(QStringLiteral("vlc"), {QStringLiteral("--defer")});
    QVERIFY(vlc.start());
    QVERIFY(vlc.ownName(QStringLiteral("vlc")));
    QVERIFY(vlc.ownName(QStringLiteral("vlc.instance9")));
    PlayerProcess playing(QStringLiteral("playing"), {QStringLiteral("--status=Playing")});
    // The playing player serves as the sentinel here, and as a playing player it is active until
    // vlc is selected.
    QVERIFY(allNamesHandled(controller, playing));
    QCOMPARE(controller.activePlayerBusName(), playing.busName());

    controller.setSelectedPlayerBus(busName(QStringLiteral("vlc.instance9")));

    QCOMPARE(controller.activePlayerBusName(), busName(QStringLiteral("vlc")));
}

// A player under the name playerctld is never listed or chosen, whether it is running at scan time
// or appears later, even while playing.
void TestMprisController::mirroringProxy_neverListedNorChosen()
{
    PlayerProcess early(QStringLiteral("playerctld"), {QStringLiteral("--status=Playing")});
    QVERIFY(early.start());
    MprisController controller;
    controller.scan();
    QCOMPARE(controller.playerBusNames(), QStringList());
    QVERIFY(!controller.hasActivePlayer());
    early.quit();

    PlayerProcess real(QStringLiteral("real"));
    QVERIFY(real.start());
    PlayerProcess late(QStringLiteral("playerctld"), {QStringLiteral("--status=Playing")});
    QVERIFY(late.start());
    PlayerProcess sentinel(QStringLiteral("sentinel"));
    QVERIFY(allNamesHandled(controller, sentinel));

    // Only real and the sentinel are listed, sorted by name.
    QCOMPARE(controller.playerBusNames(), QStringList({real.busName(), sentinel.busName()}));
    QVERIFY(!controller.isPlayerBusValid(late.busName()));
    QVERIFY(controller.activePlayerBusName() != late.busName());
}

// Runs the tests under a QCoreApplication; the moc include supplies the code for the Q_OBJECT
// class declared in this file.
QTEST_GUILESS_MAIN(TestMprisController)
#include "tst_mpriscontroller.moc"
