/*
 * Runs the MPRIS controller against a real mpv, which loads its MPRIS script and plays a 30 second
 * tagged FLAC file that sox writes into a temporary directory. One mpv process and one controller
 * are shared by all the test slots, which QtTest runs in the order they are declared, so each test
 * starts from the state the one before it left. initTestCase checks the tools, writes the track,
 * confirms the bus is empty and starts mpv paused. Discovery then waits for the player to appear,
 * and the middle tests drive it through the controller. quitting_removesPlayer terminates mpv and
 * must stay last.
 */
#include "mpris/mpriscontroller.h"
#include "mpris/mprisplayerproxy.h"

#include "playerprocess.h"
#include "testenvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

// The controller against a real player: mpv with its MPRIS script, playing a short tagged FLAC
// file made for the test, on the test's private bus.
class TestMprisMpv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Must come first: every later test uses the player this one waits for.
    void discovery_findsMpv();
    void playerctld_isNoSecondPlayer();
    void metadata_asMpvReportsIt();
    void playPause_togglesStatus();
    void seek_and_setPosition_movePosition();
    void setVolume_comesBackFromMpv();
    // Terminates the shared mpv, so any test declared after it would find no player.
    void quitting_removesPlayer();

private:
    bool makeTaggedFlac(const QString &path);
    // Refreshes before reading, so the value is the player's current position rather than the last
    // one the controller stored.
    qint64 freshPosition();

    QTemporaryDir m_dir;
    QProcess m_mpv;
    // Built with the test object, before mpv exists, so initTestCase can scan an empty bus.
    MprisController m_controller;
};

namespace {

// Where the mpv-mpris package installs the script; initTestCase fails if it is absent.
const QString MpvScript = QStringLiteral("/usr/lib/mpv-mpris/mpris.so");
// Generous, because mpv's start-up and the script's bus registration can both be slow.
constexpr int PlayerTimeoutMs = 15000;
// mpv seeks audio to within a frame; a paused player stays where it landed.
constexpr qint64 PositionToleranceUs = 500000;

} // namespace

void TestMprisMpv::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    QVERIFY2(!mpv.isEmpty(), "mpv is missing (Debian package mpv)");
    QVERIFY2(QFile::exists(MpvScript), "the MPRIS script is missing (Debian package mpv-mpris)");
    QVERIFY(m_dir.isValid());
    const QString track = m_dir.filePath(QStringLiteral("sine.flac"));
    QVERIFY2(makeTaggedFlac(track), "sox could not write the FLAC file (Debian package sox)");

    // Scanning before mpv starts proves that any player found later is mpv and nothing else.
    m_controller.scan();
    QVERIFY(!m_controller.hasActivePlayer());

    m_mpv.setProgram(mpv);
    // No user config, null audio and video outputs, and keep-open so mpv stays on the bus after
    // the 30 s track ends. Starting paused is the state metadata_asMpvReportsIt expects.
    m_mpv.setArguments({QStringLiteral("--no-config"), QStringLiteral("--ao=null"),
                        QStringLiteral("--vo=null"), QStringLiteral("--script=") + MpvScript,
                        QStringLiteral("--idle=no"), QStringLiteral("--keep-open=yes"),
                        QStringLiteral("--pause"), QStringLiteral("--really-quiet"), track});
    // mpv goes with the test even when the test crashes.
    m_mpv.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // mpv's stderr reaches the test log; its stdout stays with the QProcess.
    m_mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mpv.start();
    // Only means the process is running; the MPRIS name is registered later, which is why
    // discovery polls.
    QVERIFY(m_mpv.waitForStarted());
}

void TestMprisMpv::cleanupTestCase()
{
    // quitting_removesPlayer normally stops mpv already.
    if (m_mpv.state() == QProcess::NotRunning)
        return;
    m_mpv.kill();
    m_mpv.waitForFinished();
}

void TestMprisMpv::discovery_findsMpv()
{
    // Polls until the controller has picked up mpv's bus name.
    QTRY_VERIFY_WITH_TIMEOUT(m_controller.hasActivePlayer(), PlayerTimeoutMs);
    // startsWith allows a suffix after the mpv part of the name.
    QVERIFY(
        m_controller.activePlayerBusName().startsWith(QLatin1String("org.mpris.MediaPlayer2.mpv")));
    // Exactly one player is on the bus.
    QCOMPARE(m_controller.playerBusNames(), QStringList{m_controller.activePlayerBusName()});
    QCOMPARE(m_controller.activePlayerIdentity(), QStringLiteral("mpv"));
}

// playerctld mirrors the player that was active last, mpv here: one player, and it is mpv.
void TestMprisMpv::playerctld_isNoSecondPlayer()
{
    const QString playerctld = QStandardPaths::findExecutable(QStringLiteral("playerctld"));
    QVERIFY2(!playerctld.isEmpty(), "playerctld is missing (Debian package playerctl)");
    const QString mpvName = m_controller.activePlayerBusName();
    QProcess daemon;
    daemon.setProgram(playerctld);
    daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start();
    QVERIFY(daemon.waitForStarted());
    const QString proxyName = QStringLiteral("org.mpris.MediaPlayer2.playerctld");
    QTRY_VERIFY_WITH_TIMEOUT(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(proxyName), PlayerTimeoutMs);
    // A second player started after playerctld. The controller must list mpv and the sentinel but
    // not the playerctld proxy name, and must keep mpv active.
    PlayerProcess sentinel(QStringLiteral("sentinel"));
    QVERIFY(sentinel.start());
    QTRY_VERIFY(m_controller.isPlayerBusValid(sentinel.busName()));

    QCOMPARE(m_controller.playerBusNames(), QStringList({mpvName, sentinel.busName()}));
    QCOMPARE(m_controller.activePlayerBusName(), mpvName);
    QCOMPARE(m_controller.activePlayerIdentity(), QStringLiteral("mpv"));
    // Stops both helpers so that the later tests again see mpv as the only player.
    daemon.terminate();
    QVERIFY(daemon.waitForFinished());
    sentinel.quit();
    QTRY_VERIFY(!m_controller.isPlayerBusValid(sentinel.busName()));
}

void TestMprisMpv::metadata_asMpvReportsIt()
{
    // The lambda reads the metadata again on each poll, so QTRY sees new values as they arrive.
    const auto title = [this] {
        return m_controller.activePlayerMetadata().value(QStringLiteral("xesam:title"));
    };
    // The tags come from makeTaggedFlac.
    QTRY_COMPARE_WITH_TIMEOUT(title(), QVariant(QStringLiteral("Sine Test")), PlayerTimeoutMs);
    const QVariantMap metadata = m_controller.activePlayerMetadata();
    QCOMPARE(metadata.value(QStringLiteral("xesam:artist")),
             QStringList{QStringLiteral("Tunebead Tests")});
    QCOMPARE(metadata.value(QStringLiteral("xesam:album")), QStringLiteral("Test Tones"));
    // The 30 s track is 30000000 µs; this allows for half a second either way.
    QVERIFY(qAbs(metadata.value(QStringLiteral("mpris:length")).toLongLong() - 30000000) <
            PositionToleranceUs);
    QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).metaType(),
             QMetaType::fromType<QDBusObjectPath>());
    // Still paused, because of --pause.
    QCOMPARE(m_controller.activePlayerPlaybackStatus(), QStringLiteral("Paused"));
    QVERIFY(m_controller.activePlayerCanSeek());
}

void TestMprisMpv::playPause_togglesStatus()
{
    // The second toggle leaves mpv paused, so the seek test checks a position that does not move.
    m_controller.playPause();
    QTRY_COMPARE_WITH_TIMEOUT(m_controller.activePlayerPlaybackStatus(), QStringLiteral("Playing"),
                              PlayerTimeoutMs);
    m_controller.playPause();
    QTRY_COMPARE_WITH_TIMEOUT(m_controller.activePlayerPlaybackStatus(), QStringLiteral("Paused"),
                              PlayerTimeoutMs);
}

void TestMprisMpv::seek_and_setPosition_movePosition()
{
    // Each seek is awaited through the active player's Seeked signal before the position is read.
    QSignalSpy seeked(m_controller.activePlayer(), &MprisPlayerProxy::Seeked);
    const qint64 start = freshPosition();

    // A relative seek of 10 s: from a start of 0, the new position should be about 10000000.
    m_controller.seek(10000000);
    QVERIFY(seeked.wait(PlayerTimeoutMs));
    QVERIFY2(qAbs(freshPosition() - (start + 10000000)) < PositionToleranceUs,
             qPrintable(QString::number(m_controller.activePlayerPosition())));

    // An absolute position of 20 s, whatever the current position is.
    m_controller.setPosition(20000000);
    QVERIFY(seeked.wait(PlayerTimeoutMs));
    QVERIFY2(qAbs(freshPosition() - 20000000) < PositionToleranceUs,
             qPrintable(QString::number(m_controller.activePlayerPosition())));
    // The last Seeked argument carries the position mpv landed on.
    QVERIFY(qAbs(seeked.constLast().at(0).toLongLong() - 20000000) < PositionToleranceUs);
}

void TestMprisMpv::setVolume_comesBackFromMpv()
{
    m_controller.setVolume(0.5);
    // Passes only once mpv reports 0.5 back and the controller has taken it up.
    QTRY_COMPARE_WITH_TIMEOUT(m_controller.activePlayerVolume(), 0.5, PlayerTimeoutMs);
}

void TestMprisMpv::quitting_removesPlayer()
{
    // The spy is attached before terminating, so no playersChanged emission is missed.
    QSignalSpy playersChanged(&m_controller, &MprisController::playersChanged);
    m_mpv.terminate();
    QVERIFY(m_mpv.waitForFinished(PlayerTimeoutMs));

    QTRY_VERIFY_WITH_TIMEOUT(!m_controller.hasActivePlayer(), PlayerTimeoutMs);
    QCOMPARE(m_controller.playerBusNames(), QStringList());
    // At least one, since the controller may emit more than once while the player goes away.
    QVERIFY(playersChanged.count() >= 1);
}

// With sox's null input (-n) it synthesizes 30 s of a 440 Hz sine at 8 kHz, mono, 16 bit, and
// writes the three tags as comments. Returns false if sox is not found or exits non-zero.
bool TestMprisMpv::makeTaggedFlac(const QString &path)
{
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (sox.isEmpty())
        return false;
    return QProcess::execute(
               sox, {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                     QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                     QStringLiteral("16"), QStringLiteral("--comment"),
                     QStringLiteral("TITLE=Sine Test"), QStringLiteral("--add-comment"),
                     QStringLiteral("ARTIST=Tunebead Tests"), QStringLiteral("--add-comment"),
                     QStringLiteral("ALBUM=Test Tones"), path, QStringLiteral("synth"),
                     QStringLiteral("30"), QStringLiteral("sine"), QStringLiteral("440")}) == 0;
}

qint64 TestMprisMpv::freshPosition()
{
    m_controller.refreshActivePlayerPosition();
    return m_controller.activePlayerPosition();
}

QTEST_GUILESS_MAIN(TestMprisMpv)
#include "tst_mprismpv.moc"
