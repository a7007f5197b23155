#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QIODevice;
class QProcess;

// One long-running "nvidia-smi" in loop mode for the whole machine: its lines are read as they
// arrive and the last one of each adapter is kept, so no figure ever waits for the tool.
class NvidiaSmiReader : public QObject
{
    Q_OBJECT

public:
    // Monotonic time in nanoseconds.
    using Clock = std::function<qint64()>;

    // The figures of one adapter's last line.
    struct Reading
    {
        // The load as the monitor reads it: the larger utilisation, or a small estimate from
        // the memory held when both are 0.
        double usage = 0.0;
        // Degrees Celsius; -1.0 without a reading.
        double temperature = -1.0;
    };

    explicit NvidiaSmiReader(QObject *parent = nullptr);
    ~NvidiaSmiReader() override;

    void setClock(Clock clock);
    // Seam for tests: the first delay before a restart and the longest one.
    void setRestartDelays(int firstMs, int longestMs);

    // Starts the tool unless it runs or a restart is already due.
    void ensureRunning();
    // Stops the tool and forgets its lines; nothing restarts it until ensureRunning().
    void stop();
    bool isRunning() const;

    // The last line of the adapter at that PCI address ("0000:01:00.0"), or else the first
    // adapter's; nothing before the first line or after the tool stopped.
    std::optional<Reading> reading(const QString &pciAddress) const;

    // Takes the complete lines waiting in the tool's output: the tool's pipe while it runs, any
    // device for the fuzzer.
    void readLinesFrom(QIODevice &output);

signals:
    // A line of an adapter arrived.
    void readingsChanged();
    // The tool ended on its own and starts again after the delay.
    void restartScheduled(int delayMs);

private:
    struct Line
    {
        int index = 0;
        QString pciAddress;
        Reading reading;
    };

    void start();
    void readLines();
    void readErrors();
    void handleExit(const QString &why);
    std::optional<Line> parseLine(const QByteArray &text);
    void warnAboutLine(const QByteArray &text, qsizetype columns);
    void dropOverlongLine(QIODevice &output);
    // Parse warnings come at most once a minute.
    bool lineWarningDue();
    void discardProcess();

    QProcess *m_process = nullptr;
    QTimer m_restartTimer;
    int m_firstRestartDelayMs;
    int m_longestRestartDelayMs;
    int m_nextRestartDelayMs;
    // Last lines by adapter index.
    QHash<int, Line> m_lines;
    QByteArray m_lastError;
    std::optional<qint64> m_lastLineWarningNs;
    // Set while the rest of an overlong line is still to come.
    bool m_droppingLongLine = false;
    Clock m_clock;
};
