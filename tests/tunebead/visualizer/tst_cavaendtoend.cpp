/*
 * Runs the real cava binary through VisualizerEngine against a private PulseAudio server that has
 * one null sink, fed by paplay playing a generated tone. initTestCase checks that the three
 * programs exist, then builds the fixture tree, the WAVE file and the server, and points
 * XDG_RUNTIME_DIR and PULSE_SERVER at them. The tone test needs that server up and relies on
 * startPlayer to fill m_player. cleanupTestCase stops the player before the server, then drops the
 * tree. The no-server test points PULSE_SERVER at a path where nothing listens and watches cava
 * fail.
 */
#include "visualizer/visualizerengine.h"

#include "fixturetree.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// The tone lasts 30 s, longer than the 15 s wait for bars, so it is still playing when the bars
// are checked.
constexpr int kSampleRate = 44100;
constexpr int kToneSeconds = 30;
constexpr int kServerTimeoutMs = 15000;
constexpr int kBarsTimeoutMs = 15000;
const char kSinkName[] = "tunebead_test";

// 16-bit mono PCM WAVE: a 440 Hz tone with a 2 kHz overtone, loud enough for any bar layout.
QByteArray toneWave()
{
    // 44100 × 30 = 1,323,000 mono samples of two bytes each. The data chunk therefore holds
    // 2,646,000 bytes, and the RIFF size field, which counts everything after itself, is 36 +
    // 2,646,000 = 2,646,036.
    const quint32 samples = kSampleRate * kToneSeconds;
    QByteArray wave;
    QDataStream out(&wave, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // fmt chunk: a 16-byte body, format 1 (PCM), 1 channel, 44100 Hz, byte rate 44100 × 2 = 88200,
    // block align 2 and 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(kSampleRate)
        << quint32(kSampleRate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i) {
        const double t = double(i) / kSampleRate;
        // Amplitudes 0.5 + 0.2 peak at 0.7, so scaled samples stay within ±22937 and never
        // overflow qint16.
        const double value =
            0.5 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 2000 * t);
        out << qint16(std::lround(value * 32767));
    }
    return wave;
}

// Terminates first and kills only if that fails, waiting up to 5 s at each stage. A null or
// already stopped process counts as stopped, so cleanup can call this whether or not a player was
// ever started.
bool stopProcess(QProcess *process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return true;
    process->terminate();
    if (process->waitForFinished(5000))
        return true;
    process->kill();
    return process->waitForFinished(5000);
}

bool anyBarAbove(const QList<float> &bars, float level)
{
    return std::any_of(bars.cbegin(), bars.cend(), [level](float bar) { return bar > level; });
}

} // namespace

// The real cava against a PulseAudio server of the test's own, fed by paplay.
class TestCavaEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void toneGivesBarsAndSilenceFollowsItsEnd();
    void cavaWithoutServerReportsItsExit();

private:
    QString startPlayer();

    std::unique_ptr<FixtureTree> m_tree;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_player;
    QString m_socket;
};

void TestCavaEndToEnd::initTestCase()
{
    // The set-up installs all three; a missing one is a broken machine, not a reason to skip.
    for (const char *program : {"cava", "pulseaudio", "paplay"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing (scripts/install-deps.sh)")
                                .arg(QString::fromLatin1(program))));
    }
    m_tree = std::make_unique<FixtureTree>();
    QVERIFY(m_tree->isValid());
    QVERIFY(m_tree->makeDir(QStringLiteral("runtime")));
    // Owner-only permissions (0700) on the runtime directory that will hold the server's socket.
    QVERIFY(QFile::setPermissions(m_tree->path(QStringLiteral("runtime")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(m_tree->writeFile(QStringLiteral("tone.wav"), toneWave()));
    // The socket path is fixed before the server starts, so the wait below can poll for it and
    // clients can be pointed at it.
    m_socket = m_tree->path(QStringLiteral("runtime/pulse/native"));
    m_tree->setEnv("XDG_RUNTIME_DIR", m_tree->path(QStringLiteral("runtime")).toLocal8Bit());
    // An explicit server: clients never fall back to the machine's own or spawn one.
    m_tree->setEnv("PULSE_SERVER", "unix:" + m_socket.toLocal8Bit());

    // "-n" skips the default script, so only a null sink exists and it is the default one.
    // Root may run this per-user server; PulseAudio only warns about it.
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
         QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
         QStringLiteral("--log-target=stderr"),
         QStringLiteral("--load=module-null-sink sink_name=%1").arg(QString::fromLatin1(kSinkName)),
         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1")
             .arg(m_socket)});
    QVERIFY2(m_server->waitForStarted(), qPrintable(m_server->errorString()));
    // The wait also ends when the server dies, so a failed start is reported with its merged
    // output instead of running into the 15 s timeout.
    const bool listening = QTest::qWaitFor(
        [this] { return QFile::exists(m_socket) || m_server->state() == QProcess::NotRunning; },
        kServerTimeoutMs);
    QVERIFY2(listening && m_server->state() == QProcess::Running, m_server->readAll().constData());
}

void TestCavaEndToEnd::cleanupTestCase()
{
    // The player is stopped before the server it plays into; the resets follow so that the tree
    // goes only after both processes have ended.
    QVERIFY(stopProcess(m_player.get()));
    QVERIFY(stopProcess(m_server.get()));
    m_player.reset();
    m_server.reset();
    m_tree.reset();
}

// Returns an empty string when paplay launched, otherwise QProcess's error text. waitForStarted
// covers only the launch, not playback.
QString TestCavaEndToEnd::startPlayer()
{
    m_player = std::make_unique<QProcess>();
    m_player->setProcessChannelMode(QProcess::MergedChannels);
    m_player->start(QStringLiteral("paplay"),
                    {QStringLiteral("--device=%1").arg(QString::fromLatin1(kSinkName)),
                     m_tree->path(QStringLiteral("tone.wav"))});
    if (!m_player->waitForStarted())
        return m_player->errorString();
    return QString();
}

void TestCavaEndToEnd::toneGivesBarsAndSilenceFollowsItsEnd()
{
    const QString playerError = startPlayer();
    QVERIFY2(playerError.isEmpty(), qPrintable(playerError));
    VisualizerEngine engine;
    engine.setBarCount(16);
    bool sawSound = false;
    // A frame counts only when the engine is not silent, some bar is above zero and the frame has
    // the 16 bars set above. The lambda captures engine and sawSound by reference, and both
    // outlive it.
    connect(&engine, &VisualizerEngine::dataUpdated, this, [&](const QList<float> &bars) {
        if (!engine.isSilent() && anyBarAbove(bars, 0.0f) && bars.size() == 16)
            sawSound = true;
    });

    engine.start(VisualizerEngine::Cava);
    // The engine's cava is found as its QProcess child. Argument 1 is the configuration path, so
    // its existence now and its removal later can be checked.
    auto *cava = engine.findChild<QProcess *>();
    QVERIFY(cava);
    const QString configPath = cava->arguments().value(1);
    QVERIFY(QFile::exists(configPath));

    QTRY_VERIFY_WITH_TIMEOUT(sawSound, kBarsTimeoutMs);
    QVERIFY(anyBarAbove(engine.currentData(), 0.05f));
    QCOMPARE(cava->state(), QProcess::Running);

    // The spy starts before the player stops, so every frame of the fade into silence is counted;
    // at least 30 are expected before isSilent turns true.
    QSignalSpy frames(&engine, &VisualizerEngine::dataUpdated);
    QVERIFY(stopProcess(m_player.get()));
    QTRY_VERIFY_WITH_TIMEOUT(engine.isSilent(), kBarsTimeoutMs);
    QVERIFY(frames.count() >= 30);
    QCOMPARE(engine.currentData(), QList<float>(16, 0.0f));
    // Silence changes the data, not the running state: cava keeps going after the tone ends.
    QVERIFY(engine.isRunning());

    // Stopped on purpose: no exit warning.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^Cava process exited")));
    engine.stop();
    // Polled, because the file may be removed only after the process ends.
    QTRY_VERIFY(!QFile::exists(configPath));
}

void TestCavaEndToEnd::cavaWithoutServerReportsItsExit()
{
    FixtureTree tree;
    // Points clients at a socket path where nothing listens, so cava cannot connect and exits.
    tree.setEnv("PULSE_SERVER", "unix:" + tree.path(QStringLiteral("no-server")).toLocal8Bit());
    VisualizerEngine engine;
    engine.setBarCount(8);

    // Expected exactly once: a nonzero exit code with NormalExit and a nonempty error text.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral(
                          "^Cava process exited with code [1-9]\\d* status: QProcess::NormalExit "
                          "error: \".+\"$")));
    engine.start(VisualizerEngine::Cava);
    auto *cava = engine.findChild<QProcess *>();
    QVERIFY(cava);
    const QString configPath = cava->arguments().value(1);
    QSignalSpy finished(cava, &QProcess::finished);

    // Once cava has finished, its file is gone, yet the engine still reports running.
    QVERIFY(finished.wait(kBarsTimeoutMs));
    QVERIFY(!QFile::exists(configPath));
    QVERIFY(engine.isRunning());
}

QTEST_GUILESS_MAIN(TestCavaEndToEnd)
#include "tst_cavaendtoend.moc"
