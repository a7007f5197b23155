/*
 * Sets up what a benchmark runs against: a dbus-daemon whose printed address becomes this
 * process's session bus, and fixture files written after their parent folders are made.
 */
#include "benchfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>

namespace benchfixture {

bool startPrivateBus(QProcess &daemon)
{
    daemon.setProgram(QStringLiteral("dbus-daemon"));
    daemon.setArguments({QStringLiteral("--config-file=" DOCK_SESSION_BUS_CONFIG),
                         QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The child asks the kernel for SIGKILL when its parent dies, so the daemon never outlives the
    // benchmark.
    daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    daemon.setStandardErrorFile(QProcess::nullDevice());
    daemon.start();
    if (!daemon.waitForStarted())
        return false;
    // --print-address=1 puts the address on stdout; this waits up to 5 s per read for one whole
    // line and gives up after that.
    while (!daemon.canReadLine()) {
        if (!daemon.waitForReadyRead(5000))
            return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
    return true;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // False when the file cannot be opened or fewer bytes were written than given.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace benchfixture
