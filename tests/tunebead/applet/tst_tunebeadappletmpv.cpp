/*
 * Runs the applet against one real mpv process whose state each slot leaves for the next.
 * initTestCase has sox synthesize two tagged FLAC files, loads the applet while no player exists,
 * then starts mpv paused with both files. The slots then go from discovery, to playing, to
 * pausing, to the second track, to a stopped (SIGSTOP) mpv, and last to quitting it, so they pass
 * only in declared order. cleanupTestCase kills mpv if closeApp_quitsMpv did not end it.
 */
#include "loadedapplet.h"

#include "testenvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

// The loaded applet against a real player: mpv with its MPRIS script playing two short tagged
// FLAC files made for the test, on the test's private bus. The functions run in order on one
// mpv, from discovery to quitting it.
class TestTunebeadAppletMpv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void mirrorsTheTrack();
    void playing_movesThePosition();
    void pause_stopsThePosition();
    void next_showsTheNextTrack();
    void frozenMpv_leavesEveryCallBounded_data();
    void frozenMpv_leavesEveryCallBounded();
    void closeApp_quitsMpv();

private:
    // Returns false when sox is not found or exits non-zero; on success the file is a mono 16-bit
    // 8000 Hz 440 Hz sine of the given length in seconds, with TITLE, ARTIST and ALBUM comments.
    bool makeTaggedFlac(const QString &path, const QString &title, int seconds);
    // A failed QVERIFY here returns only from invoke, so the calling test keeps running after the
    // failure is logged.
    void invoke(const char *method);

    // Holds first.flac and second.flac for the whole run.
    QTemporaryDir m_dir;
    // The one mpv shared by every slot; started in initTestCase and quit by closeApp_quitsMpv.
    QProcess m_mpv;
    // Loaded once in initTestCase and kept across all slots, so each slot sees what the previous
    // ones did to it.
    LoadedApplet m_applet;
};

namespace {

const QString MpvScript = QStringLiteral("/usr/lib/mpv-mpris/mpris.so");
// Ceiling for every wait on mpv's reaction, in milliseconds.
constexpr int PlayerTimeoutMs = 15000;
// Half a second in microseconds: the reported lengths are accepted within this of the length sox
// was asked for.
constexpr qint64 LengthToleranceUs = 500000;
// Ceiling in milliseconds for one applet call while mpv is stopped.
constexpr qint64 BoundedCallMs = 3000;

} // namespace

void TestTunebeadAppletMpv::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    QVERIFY2(!mpv.isEmpty(), "mpv is missing (Debian package mpv)");
    QVERIFY2(QFile::exists(MpvScript), "the MPRIS script is missing (Debian package mpv-mpris)");
    QVERIFY(m_dir.isValid());
    const QString first = m_dir.filePath(QStringLiteral("first.flac"));
    const QString second = m_dir.filePath(QStringLiteral("second.flac"));
    QVERIFY2(makeTaggedFlac(first, QStringLiteral("Sine Test"), 30),
             "sox could not write the FLAC file (Debian package sox)");
    QVERIFY(makeTaggedFlac(second, QStringLiteral("Second Tone"), 20));

    // Loaded before mpv starts, so the applet begins with no active player and must discover mpv
    // when it appears.
    QVERIFY2(m_applet.load(), qPrintable(m_applet.errorString()));
    QVERIFY(!m_applet.get("hasActivePlayer").toBool());

    m_mpv.setProgram(mpv);
    // --no-config keeps user settings out, null audio and video need no devices, --keep-open keeps
    // the last file open at its end, and --pause makes mpv start paused, as mirrorsTheTrack
    // expects. The files are listed in order, so "next" moves from first.flac to second.flac.
    m_mpv.setArguments({QStringLiteral("--no-config"), QStringLiteral("--ao=null"),
                        QStringLiteral("--vo=null"), QStringLiteral("--script=") + MpvScript,
                        QStringLiteral("--idle=no"), QStringLiteral("--keep-open=yes"),
                        QStringLiteral("--pause"), QStringLiteral("--really-quiet"), first,
                        second});
    // mpv goes with the test even when the test crashes.
    m_mpv.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // mpv's stderr goes to the test's output.
    m_mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mpv.start();
    QVERIFY(m_mpv.waitForStarted());
}

void TestTunebeadAppletMpv::cleanupTestCase()
{
    // Nothing to do when mpv has already exited, normally through closeApp_quitsMpv.
    if (m_mpv.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_mpv.processId()), SIGCONT);
    m_mpv.kill();
    m_mpv.waitForFinished();
}

void TestTunebeadAppletMpv::invoke(const char *method)
{
    QVERIFY2(QMetaObject::invokeMethod(m_applet.object(), method), method);
}

void TestTunebeadAppletMpv::mirrorsTheTrack()
{
    // The title shows only once the applet has found mpv on the bus and read its metadata, which
    // may take a while.
    QTRY_COMPARE_WITH_TIMEOUT(m_applet.get("title").toString(), QStringLiteral("Sine Test"),
                              PlayerTimeoutMs);
    QVERIFY(m_applet.get("hasActivePlayer").toBool());
    // Only the prefix of the bus name is checked.
    QVERIFY(m_applet.get("activePlayerBus")
                .toString()
                .startsWith(QLatin1String("org.mpris.MediaPlayer2.mpv")));
    QCOMPARE(m_applet.get("activePlayerName").toString(), QStringLiteral("mpv"));
    QCOMPARE(m_applet.get("artist").toString(), QStringLiteral("Tunebead Tests"));
    QCOMPARE(m_applet.get("album").toString(), QStringLiteral("Test Tones"));
    // The duration is in microseconds: 30 s is 30000000, and e.g. 30200000 would still pass. On
    // failure the message prints the value.
    QVERIFY2(qAbs(m_applet.get("duration").toLongLong() - 30000000) < LengthToleranceUs,
             qPrintable(m_applet.get("duration").toString()));
    // Still paused from --pause.
    QCOMPARE(m_applet.get("playbackStatus").toString(), QStringLiteral("Paused"));
    QVERIFY(m_applet.get("canSeek").toBool());
    QVERIFY(m_applet.get("canGoNext").toBool());
}

// The applet's own timer polls the position every second.
void TestTunebeadAppletMpv::playing_movesThePosition()
{
    // Taken while still paused.
    const qint64 start = m_applet.get("position").toLongLong();
    invoke("playPause");
    QTRY_COMPARE_WITH_TIMEOUT(m_applet.get("playbackStatus").toString(), QStringLiteral("Playing"),
                              PlayerTimeoutMs);
    // Passes once the position is at least one second (1000000 µs) past the start.
    QTRY_VERIFY_WITH_TIMEOUT(m_applet.get("position").toLongLong() > start + 1000000,
                             PlayerTimeoutMs);
}

void TestTunebeadAppletMpv::pause_stopsThePosition()
{
    invoke("playPause");
    QTRY_COMPARE_WITH_TIMEOUT(m_applet.get("playbackStatus").toString(), QStringLiteral("Paused"),
                              PlayerTimeoutMs);
    // Each reading comes right after refreshPosition, so neither waits for the timer.
    invoke("refreshPosition");
    const qint64 paused = m_applet.get("position").toLongLong();
    // Above zero because the previous slot played for over a second.
    QVERIFY(paused > 0);
    // 1.5 s is longer than the one-second poll, so a moving position would show.
    QTest::qWait(1500);
    invoke("refreshPosition");
    QCOMPARE(m_applet.get("position").toLongLong(), paused);
}

void TestTunebeadAppletMpv::next_showsTheNextTrack()
{
    // Moves to second.flac, which --keep-open and the file order make available.
    invoke("next");
    QTRY_COMPARE_WITH_TIMEOUT(m_applet.get("title").toString(), QStringLiteral("Second Tone"),
                              PlayerTimeoutMs);
    // The second file is 20 s long, 20000000 µs, with the same tolerance.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_applet.get("duration").toLongLong() - 20000000) <
                                 LengthToleranceUs,
                             PlayerTimeoutMs);
}

void TestTunebeadAppletMpv::frozenMpv_leavesEveryCallBounded_data()
{
    QTest::addColumn<QByteArray>("method");
    // One row per applet method, each run against a stopped mpv.
    for (const char *method :
         {"refreshPosition", "openApp", "playPause", "resetState", "next", "closeApp"})
        QTest::newRow(method) << QByteArray(method);
}

void TestTunebeadAppletMpv::frozenMpv_leavesEveryCallBounded()
{
    QFETCH(QByteArray, method);
    // SIGSTOP leaves mpv on the bus but unable to answer anything.
    QVERIFY(::kill(pid_t(m_mpv.processId()), SIGSTOP) == 0);

    QElapsedTimer timer;
    timer.start();
    invoke(method.constData());
    // The property read after the call is inside the timed span, so a read that waits on mpv
    // counts too.
    m_applet.get("activePlayerName");
    const qint64 elapsed = timer.elapsed();

    // Resumed before the check, so a failed row does not leave mpv stopped for the rows and slots
    // after it.
    QVERIFY(::kill(pid_t(m_mpv.processId()), SIGCONT) == 0);
    QVERIFY2(elapsed < BoundedCallMs, qPrintable(QString::number(elapsed)));
}

// The "Quit" sent while mpv was stopped reaches it once it runs again; a second one does no harm.
void TestTunebeadAppletMpv::closeApp_quitsMpv()
{
    QSignalSpy names(m_applet.object(), SIGNAL(playerNamesChanged()));

    invoke("closeApp");

    // mpv may already be gone, having quit on the closeApp sent during the frozen rows.
    QVERIFY(m_mpv.state() == QProcess::NotRunning || m_mpv.waitForFinished(PlayerTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(m_applet.get("playerNames").toStringList(), QStringList(),
                              PlayerTimeoutMs);
    QVERIFY(names.count() >= 1 || m_applet.get("playerNames").toStringList().isEmpty());
}

bool TestTunebeadAppletMpv::makeTaggedFlac(const QString &path, const QString &title, int seconds)
{
    // Looked up here so a missing sox yields false instead of a failed start.
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (sox.isEmpty())
        return false;
    // -n gives sox no input file; "synth <seconds> sine 440" makes the tone. QProcess::execute
    // returns the exit code, or a negative value when sox cannot start or crashes, so only a clean
    // exit gives true.
    return QProcess::execute(
               sox, {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                     QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                     QStringLiteral("16"), QStringLiteral("--comment"),
                     QStringLiteral("TITLE=") + title, QStringLiteral("--add-comment"),
                     QStringLiteral("ARTIST=Tunebead Tests"), QStringLiteral("--add-comment"),
                     QStringLiteral("ALBUM=Test Tones"), path, QStringLiteral("synth"),
                     QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")}) == 0;
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTunebeadAppletMpv)
#include "tst_tunebeadappletmpv.moc"
