#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// One run of the dock-preview program, with the dock's search paths set for the test.
class PreviewRun
{
public:
    PreviewRun(const QString &pluginPath, const QString &packagePath);
    ~PreviewRun();
    PreviewRun(const PreviewRun &) = delete;
    PreviewRun &operator=(const PreviewRun &) = delete;

    void setEnvironmentValue(const QString &name, const QString &value);
    // Runs to the end; false when it did not end within timeoutMs.
    bool run(const QStringList &arguments, int timeoutMs = 60000);
    // Waits for a started preview to end on its own.
    bool finish(int timeoutMs = 60000);
    // Starts and leaves it running.
    bool start(const QStringList &arguments);
    // The next line of standard output parsed as JSON, or an empty object after timeoutMs.
    QJsonObject nextJsonLine(int timeoutMs = 20000);
    // Ends a running preview with SIGTERM; true when it exits cleanly.
    bool terminate();

    int exitCode() const;
    QByteArray standardOutput();
    QByteArray standardError();

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};
