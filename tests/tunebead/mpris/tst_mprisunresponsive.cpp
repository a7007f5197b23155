/*
 * Checks that an MPRIS player proxy and the controller stay quick while the player process is
 * stopped with suspend(), and that cached values survive until the player speaks again. Each test
 * starts a scriptable PlayerProcess on the private session bus and freezes it. It then times proxy
 * or controller calls with QElapsedTimer against AboutASecondMs for a call that may wait out one
 * reply timeout, and against AtOnceMs for calls that must not wait. Finally it resumes the player,
 * uses showsLife to end the proxy's unresponsive state and checks that fresh values come through.
 * init waits until no player from an earlier test is left on the bus.
 */
#include "mpris/mpriscontroller.h"
#include "mpris/mprisplayerproxy.h"

#include "playerprocess.h"
#include "testenvironment.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// A player that stops answering (SIGSTOP) costs one blocking call the reply timeout; further
// blocking calls return at once as failed calls do (the cache stays) until it shows life.
class TestMprisUnresponsive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void construction_returnsWithEmptyCache();
    void refreshPosition_keepsLastPosition();
    void uncachedGetter_cachesNothing();
    void activePlayerIdentity_fallsBackToBusName();
    void raiseActivePlayer_returns();
};

namespace {

// Bound for the one call that may wait out the reply timeout; initTestCase keeps that timeout at
// or below 500 ms, so 1500 leaves a second of slack.
constexpr qint64 AboutASecondMs = 1500;
// Under one reply timeout for all the calls together: none of them waited for the player, with
// room left for a busy machine's scheduling.
constexpr qint64 AtOnceMs = MprisReplyTimeoutMs * 4 / 5;
// Builds expected call-log entries such as "Get org.mpris.MediaPlayer2.Player PlaybackStatus".
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

std::unique_ptr<MprisPlayerProxy> makeProxy(const QString &busName)
{
    // The standard MPRIS object path; the proxy has no QObject parent, and the returned unique_ptr
    // owns it.
    return std::make_unique<MprisPlayerProxy>(busName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                              QDBusConnection::sessionBus(), nullptr);
}

// The player speaks again: any signal from it ends the proxy's wait for a sign of life.
void showsLife(PlayerProcess &player, MprisPlayerProxy &proxy)
{
    QSignalSpy seeked(&proxy, &MprisPlayerProxy::Seeked);
    // emitSeeked(0) makes the resumed player emit Seeked; the spy waits up to 5 s for the proxy to
    // relay it, and only then must isResponsive() be true.
    QVERIFY(player.emitSeeked(0));
    QVERIFY(seeked.wait(5000));
    QVERIFY(proxy.isResponsive());
}

QVariantMap position(qint64 microseconds)
{
    // QVariant::fromValue on a qint64 gives the int64 variant MPRIS uses for Position, in
    // microseconds: 4000000 is 4 s.
    return {{QStringLiteral("Position"), QVariant::fromValue(microseconds)}};
}

} // namespace

void TestMprisUnresponsive::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
    // The timing bounds assume one reply timeout fits well inside AboutASecondMs.
    QVERIFY(MprisReplyTimeoutMs <= 500);
}

void TestMprisUnresponsive::init()
{
    // A player from the previous test could still hold a name on the bus; QTRY_VERIFY polls until
    // none remains.
    QTRY_VERIFY(!PlayerProcess::anyPlayerOnBus());
}

void TestMprisUnresponsive::construction_returnsWithEmptyCache()
{
    PlayerProcess player(QStringLiteral("frozenatstart"));
    QVERIFY(player.start());
    // Frozen before the proxy exists, so the proxy's initial property reads meet a stopped player.
    player.suspend();

    QElapsedTimer timer;
    timer.start();
    const auto proxy = makeProxy(player.busName());
    // Construction must finish within AboutASecondMs even though the player cannot answer.
    QVERIFY2(timer.elapsed() < AboutASecondMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(proxy->isValid());

    QVERIFY(!proxy->isResponsive());
    timer.restart();
    // Nothing was cached at construction, so the getter gives an empty string, and this time it
    // must not wait.
    QCOMPARE(proxy->playbackStatus(), QString());
    QVERIFY2(timer.elapsed() < AtOnceMs, qPrintable(QString::number(timer.elapsed())));

    player.resume();
    showsLife(player, *proxy);
    // Once the player is alive the getter reaches it, and the call log shows the Get arrived.
    QCOMPARE(proxy->playbackStatus(), QStringLiteral("Paused"));
    QVERIFY(player.calls().contains(QStringLiteral("Get %1 PlaybackStatus").arg(PlayerInterface)));
}

void TestMprisUnresponsive::refreshPosition_keepsLastPosition()
{
    PlayerProcess player(QStringLiteral("frozenposition"));
    QVERIFY(player.start());
    // announce false changes the value without a PropertiesChanged signal, so the proxy only
    // learns it by asking; 4 s is in place before the proxy reads it at construction.
    QVERIFY(player.change(position(4000000), {}, false));
    const auto proxy = makeProxy(player.busName());
    // 9 s is set silently after construction, so the proxy still holds 4 s.
    QVERIFY(player.change(position(9000000), {}, false));
    player.suspend();

    QElapsedTimer timer;
    timer.start();
    // The first refresh against the stopped player may wait out the timeout and leaves the cached
    // 4 s.
    proxy->refreshPosition();
    QVERIFY2(timer.elapsed() < AboutASecondMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(proxy->position(), 4000000);

    timer.restart();
    // Twenty calls in all; none may wait, so together they stay under AtOnceMs.
    for (int tick = 0; tick < 10; ++tick) {
        proxy->requestPosition();
        proxy->refreshPosition();
    }
    QVERIFY2(timer.elapsed() < AtOnceMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(proxy->position(), 4000000);

    player.resume();
    showsLife(player, *proxy);
    // Now the refresh reaches the player and picks up the silent 9 s.
    proxy->refreshPosition();
    QCOMPARE(proxy->position(), 9000000);
}

void TestMprisUnresponsive::uncachedGetter_cachesNothing()
{
    PlayerProcess player(QStringLiteral("frozenvolume"));
    QVERIFY(player.start());
    const auto proxy = makeProxy(player.busName());
    QSignalSpy relayed(proxy.get(), &MprisPlayerProxy::mprisPropertiesChanged);
    // Volume goes in change's second list, not as a value; waiting for the relayed
    // mprisPropertiesChanged makes sure the proxy has handled it before the player stops.
    QVERIFY(player.change({}, {QStringLiteral("Volume")}));
    QVERIFY(relayed.wait(5000));
    player.suspend();

    QElapsedTimer timer;
    timer.start();
    // Volume has no cached value, so the frozen player yields 0.0; the first read may wait out the
    // timeout, the second must not.
    QCOMPARE(proxy->volume(), 0.0);
    QVERIFY2(timer.elapsed() < AboutASecondMs, qPrintable(QString::number(timer.elapsed())));
    timer.restart();
    QCOMPARE(proxy->volume(), 0.0);
    QVERIFY2(timer.elapsed() < AtOnceMs, qPrintable(QString::number(timer.elapsed())));

    player.resume();
    showsLife(player, *proxy);
    // With the player answering again, the read reaches it and returns the player's 0.75.
    QCOMPARE(proxy->volume(), 0.75);
}

void TestMprisUnresponsive::activePlayerIdentity_fallsBackToBusName()
{
    // The bus name carries an instance suffix after the dot, and --identity gives the player its
    // own Identity.
    PlayerProcess player(QStringLiteral("frozen.instance42"),
                         {QStringLiteral("--identity=Frozen Player")});
    QVERIFY(player.start());
    player.suspend();
    MprisController controller;
    QElapsedTimer timer;
    timer.start();
    // scan must find the player and make it active even though it cannot answer.
    controller.scan();
    QVERIFY2(timer.elapsed() < AboutASecondMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(controller.hasActivePlayer());

    timer.restart();
    // With no Identity fetched, the controller shows the part of the bus name before the instance
    // suffix: "frozen" from "frozen.instance42".
    QCOMPARE(controller.activePlayerIdentity(), QStringLiteral("frozen"));
    QVERIFY2(timer.elapsed() < AtOnceMs, qPrintable(QString::number(timer.elapsed())));

    player.resume();
    showsLife(player, *controller.activePlayer());
    QCOMPARE(controller.activePlayerIdentity(), QStringLiteral("Frozen Player"));
}

void TestMprisUnresponsive::raiseActivePlayer_returns()
{
    PlayerProcess player(QStringLiteral("frozenraise"));
    QVERIFY(player.start());
    MprisController controller;
    controller.scan();
    // Only calls made after this point are logged, so the log can hold just the Raise.
    QVERIFY(player.clearCalls());
    player.suspend();

    QElapsedTimer timer;
    timer.start();
    // Raise is sent while the player is stopped; the call must return within AboutASecondMs
    // instead of hanging.
    controller.raiseActivePlayer();
    QVERIFY2(timer.elapsed() < AboutASecondMs, qPrintable(QString::number(timer.elapsed())));

    player.resume();
    // After resume, the Raise sent while the player was stopped reaches it and is the only call
    // logged.
    QCOMPARE(player.calls(), QStringList{QStringLiteral("Raise")});
}

QTEST_GUILESS_MAIN(TestMprisUnresponsive)
#include "tst_mprisunresponsive.moc"
