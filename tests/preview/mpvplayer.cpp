/*
 * Starts mpv with its MPRIS script, with no audio or video output, looping a tone written by sox.
 * start checks for both tools, writes the track into the given directory, launches mpv and then
 * polls the session bus until an MPRIS name from mpv appears. Each failure path stores a message
 * for errorString() and returns false. The destructor kills mpv if it still runs.
 */
#include "mpvplayer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

const QString kMprisScript = QStringLiteral("/usr/lib/mpv-mpris/mpris.so");
// Milliseconds waitForBusName allows for mpv's MPRIS name to appear.
constexpr int kAppearMs = 15000;

} // namespace

const QString MpvPlayer::kTitle = QStringLiteral("Preview Tone");

MpvPlayer::MpvPlayer() = default;

MpvPlayer::~MpvPlayer()
{
    // Nothing to stop when start failed before launching or mpv has already exited.
    if (m_mpv.state() == QProcess::NotRunning)
        return;
    m_mpv.kill();
    m_mpv.waitForFinished();
}

bool MpvPlayer::start(const QString &dir)
{
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (mpv.isEmpty() || !QFile::exists(kMprisScript)) {
        m_error = QStringLiteral("mpv or its MPRIS script is missing (Debian packages mpv, "
                                 "mpv-mpris)");
        return false;
    }
    // The directory must already exist and be writable, since sox writes the file there.
    const QString track = QDir(dir).filePath(QStringLiteral("tone.flac"));
    if (!writeTrack(track)) {
        m_error = QStringLiteral("sox could not write %1 (Debian package sox)").arg(track);
        return false;
    }
    m_mpv.setProgram(mpv);
    // --no-config ignores the user's mpv settings, and --loop-file=inf keeps the tone playing
    // until the process is killed.
    m_mpv.setArguments({QStringLiteral("--no-config"), QStringLiteral("--ao=null"),
                        QStringLiteral("--vo=null"), QStringLiteral("--script=") + kMprisScript,
                        QStringLiteral("--loop-file=inf"), QStringLiteral("--really-quiet"),
                        track});
    // mpv goes with the test even when the test crashes.
    m_mpv.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // mpv's error output reaches the test's stderr, while its standard output stays in the
    // process.
    m_mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mpv.start();
    if (!m_mpv.waitForStarted() || !waitForBusName()) {
        m_error = QStringLiteral("mpv did not appear on the session bus");
        return false;
    }
    return true;
}

QString MpvPlayer::errorString() const
{
    return m_error;
}

bool MpvPlayer::writeTrack(const QString &path)
{
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    // sox synthesizes ten seconds of a 440 Hz sine from null input, mono at 8000 Hz and 16 bit,
    // tagged with kTitle. execute returns -2 when sox cannot start and -1 when it crashes, so only
    // exit code 0 counts.
    return !sox.isEmpty() &&
           QProcess::execute(
               sox, {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                     QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                     QStringLiteral("16"), QStringLiteral("--comment"),
                     QStringLiteral("TITLE=") + kTitle, QStringLiteral("--add-comment"),
                     QStringLiteral("ARTIST=Dock Preview Tests"), path, QStringLiteral("synth"),
                     QStringLiteral("10"), QStringLiteral("sine"), QStringLiteral("440")}) == 0;
}

bool MpvPlayer::waitForBusName()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const QDeadlineTimer deadline(kAppearMs);
    // The loop also ends when mpv exits, so a crashed player fails at once instead of after the
    // full 15 s.
    while (!deadline.hasExpired() && m_mpv.state() == QProcess::Running) {
        // value() blocks until the bus replies; polling then repeats every 50 ms.
        const QStringList names = bus->registeredServiceNames().value();
        for (const QString &name : names) {
            if (name.startsWith(QLatin1String("org.mpris.MediaPlayer2.mpv")))
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}
