/*
 * Tests the position TunebeadApplet displays for players that report 0 while playing. Each case
 * starts a PlayerProcess named "clocked" in the Playing state and points the applet's clock at
 * m_now. It also stops the applet's single direct-child timer, so positions change only when the
 * test calls poll() and time moves only through advance(). A nonzero reading is shown as read.
 * While playing, a zero after a good reading is shown once as 0, and the next zero starts a clock
 * at that good reading that runs with m_now. Seeking, pausing, stopping and a new good reading
 * re-anchor or end that clock.
 */
#include "tunebeadapplet.h"

#include "playerprocess.h"
#include "testenvironment.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

// The displayed position for players that report 0 while playing: the fallback clock, driven
// by the test's own polls and clock instead of the timer and the wall clock.
class TestTunebeadPositionClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void goodReadings_shownAsRead();
    void twoZeroReadings_startTheClock();
    void seeked_reanchorsTheClock();
    void pause_keepsThePosition_data();
    void pause_keepsThePosition();
    void stopped_endsTheClock();
    void goodReading_endsTheClock();
    void zeroWhilePaused_shownAsRead();
    void negativeReading_shownUnchanged();

private:
    void setReading(qint64 microseconds);
    void setStatus(const QString &status);
    qint64 poll();
    void advance(qint64 milliseconds) { m_now = m_now.addMSecs(milliseconds); }
    void startClockAt30s();

    QDateTime m_now;
    std::unique_ptr<PlayerProcess> m_player;
    std::unique_ptr<ds::dock::TunebeadApplet> m_applet;
};

void TestTunebeadPositionClock::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
}

void TestTunebeadPositionClock::init()
{
    // Waits until no player from an earlier case remains on the bus, so the applet can only find
    // the one started below.
    QTRY_VERIFY(!PlayerProcess::anyPlayerOnBus());
    // An arbitrary fixed start; only the differences created by advance() matter.
    m_now = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    m_player = std::make_unique<PlayerProcess>(QStringLiteral("clocked"),
                                               QStringList{QStringLiteral("--status=Playing")});
    QVERIFY(m_player->start());
    m_applet = std::make_unique<ds::dock::TunebeadApplet>();
    // The applet reads time only through this lambda, so advance() is what moves its clock.
    m_applet->setClock([this]() { return m_now; });
    QVERIFY(m_applet->load());
    QVERIFY(m_applet->init());
    QCOMPARE(m_applet->playbackStatus(), QStringLiteral("Playing"));
    // The test polls by itself.
    const auto timers = m_applet->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    // Exactly one direct-child timer is expected. Stopping it leaves poll() as the only way the
    // position is refreshed.
    QCOMPARE(timers.size(), 1);
    timers.constFirst()->stop();
}

void TestTunebeadPositionClock::cleanup()
{
    m_applet.reset();
    m_player.reset();
}

void TestTunebeadPositionClock::setReading(qint64 microseconds)
{
    // Positions are in microseconds and advance() takes milliseconds, so 1000 ms of advance equals
    // 1000000 here. No wait follows, because each case reads the result through poll().
    QVERIFY(m_player->change({{QStringLiteral("Position"), QVariant::fromValue(microseconds)}}, {},
                             false));
}

void TestTunebeadPositionClock::setStatus(const QString &status)
{
    QVERIFY(m_player->change({{QStringLiteral("PlaybackStatus"), status}}));
    // The status reaches the applet asynchronously; QTRY keeps polling until the applet reports
    // it.
    QTRY_COMPARE(m_applet->playbackStatus(), status);
}

qint64 TestTunebeadPositionClock::poll()
{
    m_applet->refreshPosition();
    return m_applet->position();
}

void TestTunebeadPositionClock::startClockAt30s()
{
    // Trace: the 30 s reading is shown; the first zero is shown as 0; the second zero starts the
    // clock at 30000000, since no time has passed.
    setReading(30000000);
    QCOMPARE(poll(), 30000000);
    setReading(0);
    QCOMPARE(poll(), 0);
    QCOMPARE(poll(), 30000000);
}

void TestTunebeadPositionClock::goodReadings_shownAsRead()
{
    QSignalSpy changed(m_applet.get(), &ds::dock::TunebeadApplet::positionChanged);
    setReading(5000000);
    QCOMPARE(poll(), 5000000);
    // Repeating the same reading emits nothing, so 5 s and then 6 s give exactly two
    // positionChanged.
    QCOMPARE(poll(), 5000000);
    advance(3000);
    setReading(6000000);
    QCOMPARE(poll(), 6000000);
    QCOMPARE(changed.count(), 2);
}

void TestTunebeadPositionClock::twoZeroReadings_startTheClock()
{
    startClockAt30s();
    advance(2000);
    // 2000 ms after the anchor: 30000000 + 2000 × 1000 = 32000000.
    QCOMPARE(poll(), 32000000);
    advance(500);
    QCOMPARE(poll(), 32500000);
}

void TestTunebeadPositionClock::seeked_reanchorsTheClock()
{
    startClockAt30s();
    advance(2000);
    QSignalSpy changed(m_applet.get(), &ds::dock::TunebeadApplet::positionChanged);

    // The Seeked signal sets the position directly without a poll and anchors the clock at 10 s,
    // so 1000 ms later poll gives 11000000.
    QVERIFY(m_player->emitSeeked(10000000));
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(m_applet->position(), 10000000);

    advance(1000);
    QCOMPARE(poll(), 11000000);
}

void TestTunebeadPositionClock::pause_keepsThePosition_data()
{
    QTest::addColumn<bool>("pollWhilePaused");
    QTest::addColumn<qint64>("resumedAt");
    // During the pause a polled zero is shown as read (0), and resuming counts from there; without
    // a poll the display holds 32 s.
    QTest::newRow("a zero poll during the pause") << true << qint64(0);
    QTest::newRow("no poll during the pause") << false << qint64(32000000);
}

// The next "Playing" anchors the clock at what is displayed at that moment.
void TestTunebeadPositionClock::pause_keepsThePosition()
{
    QFETCH(bool, pollWhilePaused);
    QFETCH(qint64, resumedAt);
    startClockAt30s();
    advance(2000);
    QCOMPARE(poll(), 32000000);

    setStatus(QStringLiteral("Paused"));
    // The 5 s spent paused must not be added to the position.
    advance(5000);
    if (pollWhilePaused)
        QCOMPARE(poll(), 0);
    QCOMPARE(m_applet->position(), resumedAt);

    setStatus(QStringLiteral("Playing"));
    advance(1000);
    // For example, the unpolled row gives 32000000 + 1000 × 1000 = 33000000.
    QCOMPARE(poll(), resumedAt + 1000000);
}

void TestTunebeadPositionClock::stopped_endsTheClock()
{
    startClockAt30s();
    setStatus(QStringLiteral("Stopped"));
    setStatus(QStringLiteral("Playing"));
    // The 4 s before the first poll is not counted, because Stopped cleared the clock.
    advance(4000);

    // Counting starts again: the first zero is shown as such.
    QCOMPARE(poll(), 0);
    // The second zero anchors again at the last good reading, 30 s, and 1000 ms later this gives
    // 31000000.
    QCOMPARE(poll(), 30000000);
    advance(1000);
    QCOMPARE(poll(), 31000000);
}

void TestTunebeadPositionClock::goodReading_endsTheClock()
{
    startClockAt30s();
    advance(1000);
    setReading(50000000);
    // The 50 s reading replaces the clock value even though the clock was running.
    QCOMPARE(poll(), 50000000);
    setReading(0);
    advance(1000);
    // The first zero after a good reading is shown as 0 again. The next poll anchors at 50 s at
    // that moment, so the earlier 1000 ms advance is not added.
    QCOMPARE(poll(), 0);
    QCOMPARE(poll(), 50000000);
}

void TestTunebeadPositionClock::zeroWhilePaused_shownAsRead()
{
    setStatus(QStringLiteral("Paused"));
    setReading(7000000);
    QCOMPARE(poll(), 7000000);
    setReading(0);
    QCOMPARE(poll(), 0);
    // While paused, repeated zeros never start the clock.
    QCOMPARE(poll(), 0);
}

void TestTunebeadPositionClock::negativeReading_shownUnchanged()
{
    setReading(-3);
    // A negative reading is shown as is, not treated like zero.
    QCOMPARE(poll(), -3);
}

QTEST_GUILESS_MAIN(TestTunebeadPositionClock)
#include "tst_tunebeadpositionclock.moc"
