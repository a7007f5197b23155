/*
 * Turns the configured monitor setting into a program and its arguments, and starts it detached. A
 * program known to draw in a terminal is wrapped in the first terminal found, as "terminal -e
 * program arguments". Whether a terminal is needed depends only on the program's file name, not on
 * its directory or arguments.
 */
#include "systemmonitorcommand.h"

#include "gaugeletlog.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace {

// Programs that draw in a terminal and exit at once without one.
const std::array<QLatin1String, 6> kTerminalPrograms = {
    QLatin1String("htop"), QLatin1String("btop"),    QLatin1String("top"),
    QLatin1String("atop"), QLatin1String("glances"), QLatin1String("nvtop"),
};

// Looked for after x-terminal-emulator and $TERMINAL, in this order; each takes "-e program".
const std::array<QLatin1String, 8> kCommonTerminals = {
    QLatin1String("deepin-terminal"), QLatin1String("gnome-terminal"), QLatin1String("konsole"),
    QLatin1String("xfce4-terminal"),  QLatin1String("mate-terminal"),  QLatin1String("lxterminal"),
    QLatin1String("kitty"),           QLatin1String("xterm"),
};

// True when the value resolves to an executable, either as a path or through a search of PATH.
bool isExistingProgram(const QString &value)
{
    return !QStandardPaths::findExecutable(value).isEmpty();
}

// The terminal to run a terminal program in, as a program and its leading arguments.
QStringList findTerminal()
{
    if (isExistingProgram(QStringLiteral("x-terminal-emulator")))
        return {QStringLiteral("x-terminal-emulator")};
    // $TERMINAL may carry its own arguments, such as "kitty --single-instance", and those stay
    // ahead of "-e".
    const QStringList preferred = QProcess::splitCommand(qEnvironmentVariable("TERMINAL"));
    if (!preferred.isEmpty() && isExistingProgram(preferred.first()))
        return preferred;
    for (const QLatin1String &terminal : kCommonTerminals) {
        if (isExistingProgram(terminal))
            return {terminal};
    }
    // An empty list means no terminal was found, and startDetached() then gives up with a warning.
    return {};
}

} // namespace

SystemMonitorCommand::SystemMonitorCommand(const QString &setting)
{
    // This check comes first, so a path with spaces such as "/opt/My Monitor/run" stays one
    // program instead of being split at the space.
    if (isExistingProgram(setting)) {
        m_program = setting;
        return;
    }
    QStringList words = QProcess::splitCommand(setting);
    // An empty or all-blank setting leaves m_program empty, which isEmpty() reports.
    if (words.isEmpty())
        return;
    m_program = words.takeFirst();
    m_arguments = words;
}

bool SystemMonitorCommand::isEmpty() const
{
    return m_program.isEmpty();
}

QString SystemMonitorCommand::program() const
{
    return m_program;
}

QStringList SystemMonitorCommand::arguments() const
{
    return m_arguments;
}

QString SystemMonitorCommand::processName() const
{
    return QFileInfo(m_program).fileName();
}

bool SystemMonitorCommand::needsTerminal() const
{
    const QString name = processName();
    // The comparison is exact on the file name, so "/usr/bin/htop" matches but "htop-wrapper" does
    // not.
    for (const QLatin1String &terminalProgram : kTerminalPrograms) {
        if (name == terminalProgram)
            return true;
    }
    return false;
}

bool SystemMonitorCommand::startDetached() const
{
    if (isEmpty())
        return false;
    if (!needsTerminal())
        return QProcess::startDetached(m_program, m_arguments, QString());
    QStringList terminal = findTerminal();
    if (terminal.isEmpty()) {
        qCWarning(ds::dock::gaugeletLog)
            << "No terminal found to run the system monitor" << processName();
        return false;
    }
    const QString terminalProgram = terminal.takeFirst();
    // With the terminal {"kitty", "--single-instance"} and the command "htop -d 10", this gives:
    // kitty --single-instance -e htop -d 10.
    const QStringList arguments =
        terminal + QStringList{QStringLiteral("-e"), m_program} + m_arguments;
    return QProcess::startDetached(terminalProgram, arguments, QString());
}
