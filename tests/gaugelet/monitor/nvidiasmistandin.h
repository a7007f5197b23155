#pragma once

#include <fixturetree.h>

#include <QFile>
#include <QList>
#include <QSaveFile>

#include <cerrno>
#include <csignal>

// A stand-in "nvidia-smi" first on PATH, run by the system's own Python (a version manager's
// shim takes ten times as long to start). Every run appends its arguments to "calls.log" and its
// pid to "pids". In loop mode (-lms) it prints the file "lines" every 50 ms until it is killed;
// the file "mode" makes it "crash" (SIGKILL itself), "exit <code>" after writing "stderr", or
// "hang" without a line. Without -lms it prints "lines" once.
class NvidiaSmiStandIn
{
public:
    explicit NvidiaSmiStandIn(FixtureTree &tree)
        : m_tree(tree)
    {
        m_tree.makeDir(kDirectory);
        const QByteArray directory = m_tree.path(kDirectory).toLocal8Bit();
        m_tree.addProgram(QStringLiteral("nvidia-smi"),
                          "#!/usr/bin/python3\n"
                          "import os, sys, time\n"
                          "d = '" +
                              directory +
                              "'\n"
                              "def read(name, default=''):\n"
                              "    try:\n"
                              "        with open(os.path.join(d, name)) as f:\n"
                              "            return f.read()\n"
                              "    except OSError:\n"
                              "        return default\n"
                              "def append(name, text):\n"
                              "    with open(os.path.join(d, name), 'a') as f:\n"
                              "        f.write(text)\n"
                              "append('calls.log', ' '.join(sys.argv[1:]) + '\\n')\n"
                              "append('pids', '%d\\n' % os.getpid())\n"
                              "if '-lms' not in sys.argv:\n"
                              "    sys.stdout.write(read('lines'))\n"
                              "    sys.exit(0)\n"
                              "while True:\n"
                              "    mode = read('mode').split()\n"
                              "    if mode[:1] == ['crash']:\n"
                              "        os.kill(os.getpid(), 9)\n"
                              "    if mode[:1] == ['exit']:\n"
                              "        sys.stderr.write(read('stderr'))\n"
                              "        sys.exit(int(mode[1]))\n"
                              "    if mode[:1] != ['hang']:\n"
                              "        sys.stdout.write(read('lines'))\n"
                              "        sys.stdout.flush()\n"
                              "    time.sleep(0.05)\n");
    }

    void setLines(const QByteArray &lines) { write("lines", lines); }
    void setMode(const QByteArray &mode) { write("mode", mode); }
    void setError(const QByteArray &error) { write("stderr", error); }

    QByteArray calls() const { return read("calls.log"); }
    QList<qint64> pids() const
    {
        QList<qint64> pids;
        for (const QByteArray &line : read("pids").split('\n')) {
            if (!line.isEmpty())
                pids.append(line.toLongLong());
        }
        return pids;
    }

private:
    // Replaced whole, so the stand-in never prints half a line.
    void write(const char *name, const QByteArray &content)
    {
        QSaveFile file(m_tree.path(kDirectory + QLatin1Char('/') + QLatin1String(name)));
        if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
            file.commit();
    }

    QByteArray read(const char *name) const
    {
        QFile file(m_tree.path(kDirectory + QLatin1Char('/') + QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    inline static const QString kDirectory = QStringLiteral("nvidia-smi.d");
    FixtureTree &m_tree;
};

// True once the process is gone and reaped: a zombie still answers signal 0.
inline bool processIsGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}
