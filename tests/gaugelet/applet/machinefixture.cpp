/*
 * Builds a small Linux machine inside a FixtureTree. The constructor makes the tree HOME, limits
 * PATH to its bin directory and writes starting /proc figures. Each write method rewrites one
 * file, so figures can change between two refreshes. addRecordingProgram puts shell scripts on
 * that PATH, and recordedArguments reads back what their last run logged.
 */
#include "machinefixture.h"

#include <QFile>

MachineFixture::MachineFixture()
{
    tree.useAsHome();
    tree.makeDir(QStringLiteral("bin"));
    // Nothing of this machine's own programs: no system monitor, no nvidia-smi.
    tree.setEnv("PATH", tree.path(QStringLiteral("bin")).toLocal8Bit());
    tree.setEnv("TERMINAL", QByteArray());
    writeCpu(100, 900);
    // 8 GiB total with 6 GiB available: 25 % in use.
    writeMemory(8 * 1024 * 1024, 6 * 1024 * 1024);
    // 3725 whole seconds, which is one hour and two minutes.
    writeUptime("3725.50 7000.00\n");
    writeNetwork(1000, 500);
    writeDisk(100, 50);
    tree.writeFile(QStringLiteral("proc/cpuinfo"),
                   "processor\t: 0\nmodel name\t: Fixture CPU 3000\ncpu MHz\t\t: 2400.000\n");
    tree.writeFile(QStringLiteral("proc/net/route"),
                   "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n");
    // An empty drm directory means there is no graphics card.
    tree.makeDir(QStringLiteral("sys/class/drm"));
}

void MachineFixture::writeCpu(quint64 busy, quint64 idle)
{
    // Busy fills the first field and idle the fourth, so busy plus idle is the whole total.
    tree.writeFile(QStringLiteral("proc/stat"), "cpu  " + QByteArray::number(busy) + " 0 0 " +
                                                    QByteArray::number(idle) + " 0 0 0 0 0 0\n");
}

void MachineFixture::writeMemory(quint64 totalKb, quint64 availableKb)
{
    tree.writeFile(QStringLiteral("proc/meminfo"),
                   "MemTotal:       " + QByteArray::number(totalKb) +
                       " kB\nMemFree:         1000 kB\nMemAvailable:   " +
                       QByteArray::number(availableKb) + " kB\n");
}

void MachineFixture::writeUptime(const QByteArray &content)
{
    tree.writeFile(QStringLiteral("proc/uptime"), content);
}

void MachineFixture::writeNetwork(quint64 received, quint64 sent)
{
    tree.writeFile(QStringLiteral("proc/net/dev"),
                   "Inter-|   Receive                            |  Transmit\n"
                   " face |bytes    packets errs drop fifo frame compressed multicast|bytes\n"
                   "  eth0: " +
                       QByteArray::number(received) + " 10 0 0 0 0 0 0 " +
                       QByteArray::number(sent) + " 10 0 0 0 0 0 0\n");
}

void MachineFixture::writeDisk(quint64 sectorsRead, quint64 sectorsWritten)
{
    // At 512 bytes a sector, 4 more sectors read over 2 s give 1024 bytes per second.
    tree.writeFile(QStringLiteral("proc/diskstats"),
                   "   8       0 sda 10 0 " + QByteArray::number(sectorsRead) + " 5 20 0 " +
                       QByteArray::number(sectorsWritten) + " 7 0 12 30 0 0 0 0\n");
}

void MachineFixture::addProcess(const QByteArray &pid, const QByteArray &cmdline,
                                const QByteArray &comm)
{
    const QString directory = QStringLiteral("proc/") + QString::fromLatin1(pid);
    tree.makeDir(directory);
    // The check is isNull, not isEmpty: an empty but non-null array still writes an empty file.
    if (!cmdline.isNull())
        tree.writeFile(directory + QStringLiteral("/cmdline"), cmdline);
    if (!comm.isNull())
        tree.writeFile(directory + QStringLiteral("/comm"), comm);
}

QString MachineFixture::addRecordingProgram(const QString &name)
{
    const QByteArray log = tree.path(name + QStringLiteral(".args")).toLocal8Bit();
    // Each argument and a closing '--' go to '<name>.args.part', which is renamed to '<name>.args'
    // only at the end. A reader therefore never sees half a record, and each run replaces the last
    // one. mv needs its full path because PATH holds only the fixture's bin.
    return tree.addProgram(name, "#!/bin/sh\n"
                                 "for argument in \"$@\"; do\n"
                                 "  printf '%s\\n' \"$argument\" >> '" +
                                     log +
                                     ".part'\n"
                                     "done\n"
                                     "printf '%s\\n' '--' >> '" +
                                     log +
                                     ".part'\n"
                                     "/bin/mv '" +
                                     log + ".part' '" + log + "'\n");
}

QString MachineFixture::recordedArguments(const QString &name) const
{
    QFile file(tree.path(name + QStringLiteral(".args")));
    // If no file exists yet, the result is an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
