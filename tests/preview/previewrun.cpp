/*
 * Runs the dock preview program once under the offscreen platform, with the plugin and package
 * paths given in its environment. Callers add variables, then use run for a start-and-wait or
 * start with nextJsonLine to read its JSON lines as they come. Lines read are kept in m_out, so
 * standardOutput returns them together with output not yet read.
 */
#include "previewrun.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/prctl.h>

PreviewRun::PreviewRun(const QString &pluginPath, const QString &packagePath)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DDE_SHELL_PLUGIN_PATH"), pluginPath);
    environment.insert(QStringLiteral("DDE_SHELL_PACKAGE_PATH"), packagePath);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(QStringLiteral(DOCK_PREVIEW_PROGRAM));
    // The preview goes with the test even when the test crashes.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

PreviewRun::~PreviewRun()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}

// Takes effect only for a start made after this call.
void PreviewRun::setEnvironmentValue(const QString &name, const QString &value)
{
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert(name, value);
    m_process.setProcessEnvironment(environment);
}

bool PreviewRun::run(const QStringList &arguments, int timeoutMs)
{
    return start(arguments) && finish(timeoutMs);
}

bool PreviewRun::finish(int timeoutMs)
{
    // False on timeout or crash; a nonzero exit code still returns true and is read through
    // exitCode.
    return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit;
}

bool PreviewRun::start(const QStringList &arguments)
{
    m_process.setArguments(arguments);
    m_process.start();
    return m_process.waitForStarted();
}

QJsonObject PreviewRun::nextJsonLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Waits until a whole line is buffered; an empty object comes back on timeout or when the
    // process ends first.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return {};
        // A timeoutMs of -1 gives a deadline that never expires, whose remaining time of -1 makes
        // this wait without limit.
        m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    const QByteArray line = m_process.readLine();
    m_out += line;
    // A line that is not a JSON object yields an empty object.
    return QJsonDocument::fromJson(line).object();
}

bool PreviewRun::terminate()
{
    m_process.terminate();
    // True only when the preview exits by itself within 20 s of the termination request; death by
    // the signal counts as a crash.
    return m_process.waitForFinished(20000) && m_process.exitStatus() == QProcess::NormalExit;
}

int PreviewRun::exitCode() const
{
    return m_process.exitCode();
}

QByteArray PreviewRun::standardOutput()
{
    // Appends, so repeated calls return all output so far and not just the newest part.
    m_out += m_process.readAllStandardOutput();
    return m_out;
}

QByteArray PreviewRun::standardError()
{
    m_err += m_process.readAllStandardError();
    return m_err;
}
