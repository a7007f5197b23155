#pragma once

#include <fixturetree.h>

#include <QByteArray>
#include <QString>

// A fixture machine for the monitor applet: /proc files whose figures can be moved between two
// refreshes, a private HOME and a PATH that holds only the stand-in programs it adds.
class MachineFixture
{
public:
    MachineFixture();

    FixtureTree tree;

    QString root() const { return tree.root(); }

    // /proc/stat with these busy and idle jiffies on its summary line.
    void writeCpu(quint64 busy, quint64 idle);
    // /proc/meminfo with these sizes in kB.
    void writeMemory(quint64 totalKb, quint64 availableKb);
    void writeUptime(const QByteArray &content);
    // Totals of one interface in /proc/net/dev.
    void writeNetwork(quint64 received, quint64 sent);
    // Sectors read and written by one disk in /proc/diskstats.
    void writeDisk(quint64 sectorsRead, quint64 sectorsWritten);

    // A process directory /proc/<pid> with the given cmdline (arguments joined by zero bytes)
    // and comm; a null QByteArray leaves that file out.
    void addProcess(const QByteArray &pid, const QByteArray &cmdline, const QByteArray &comm);

    // A stand-in program that appends its arguments, one per line, to "<name>.args" and exits.
    QString addRecordingProgram(const QString &name);
    QString recordedArguments(const QString &name) const;
};
