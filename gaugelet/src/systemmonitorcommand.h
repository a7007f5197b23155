#pragma once

#include <QString>
#include <QStringList>

// The configured system monitor: the program to start with its arguments, and the process name
// that shows it running. Terminal programs are started inside the user's terminal.
class SystemMonitorCommand
{
public:
    // A value that names an existing program is that program; anything else is split into
    // words like a shell would, the first word being the program.
    explicit SystemMonitorCommand(const QString &setting);

    bool isEmpty() const;
    QString program() const;
    QStringList arguments() const;
    // The program's file name, which its process shows in cmdline and comm.
    QString processName() const;
    // htop, top and the like: they need a terminal to draw in.
    bool needsTerminal() const;

    // Starts it detached, through a terminal when it needs one. False when nothing could be
    // started (no terminal for a terminal program, or the program did not start).
    bool startDetached() const;

private:
    QString m_program;
    QStringList m_arguments;
};
