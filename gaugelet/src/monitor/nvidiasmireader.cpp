/*
 * Runs one nvidia-smi that prints a CSV line per adapter every second and parses each line into a
 * load and a temperature, kept by adapter index. Lookups by PCI address are answered from those
 * lines. When the process exits, crashes or cannot start, its lines are dropped and a single-shot
 * timer restarts it. The restart delay doubles with each failure up to a ceiling and returns to
 * the first delay once a line parses. Output too long to be a line is skipped, and parse warnings
 * are throttled to one a minute.
 */
#include "nvidiasmireader.h"

#include "childreaper.h"
#include "readingrules.h"

#include <QDebug>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

const QString kProgram = QStringLiteral("nvidia-smi");
// One line per adapter every second, in this column order.
const QStringList kArguments = {
    QStringLiteral("--query-gpu=index,pci.bus_id,utilization.gpu,utilization.memory,"
                   "memory.used,memory.total,temperature.gpu"),
    QStringLiteral("--format=csv,noheader,nounits"),
    QStringLiteral("-lms"),
    QStringLiteral("1000"),
};
// Columns ends the enum, so it equals the number of fields a line must have: seven.
enum Column { Index, BusId, GpuUtil, MemoryUtil, MemoryUsed, MemoryTotal, Temperature, Columns };

constexpr int kFirstRestartDelayMs = 1000;
constexpr int kLongestRestartDelayMs = 60000;
constexpr qint64 kLineWarningIntervalNs = 60LL * 1000 * 1000 * 1000;
// Only the last 512 bytes of standard error are kept for the exit warning.
constexpr qsizetype kErrorTailBytes = 512;
// An adapter's line is under a hundred bytes; output without a line end is not held beyond this.
constexpr qsizetype kLongestLineBytes = 4096;
// An idle adapter that holds memory shows a small load, never more than this.
constexpr double kMemoryEstimateCap = 5.0;

qint64 steadyClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// nvidia-smi writes "00000000:01:00.0", sysfs "0000:01:00.0": the domain as four hex digits.
QString normalisedPciAddress(const QString &address)
{
    const QString lower = address.trimmed().toLower();
    const qsizetype colon = lower.indexOf(QLatin1Char(':'));
    bool parsed = false;
    // For "00000000:01:00.0" the domain parses as 0 and is rewritten as "0000", giving
    // "0000:01:00.0". Upper-case hex is lowered first.
    const uint domain = lower.left(colon).toUInt(&parsed, 16);
    // Without a colon or a hex domain, the lowered text is compared as it stands.
    if (colon < 0 || !parsed)
        return lower;
    return QStringLiteral("%1").arg(domain, 4, 16, QLatin1Char('0')) + lower.mid(colon);
}

double usageOf(const QStringList &parts, int index)
{
    const std::optional<double> gpuUtil = ReadingRules::finiteNumber(parts.at(GpuUtil).trimmed());
    const std::optional<double> memoryUtil =
        ReadingRules::finiteNumber(parts.at(MemoryUtil).trimmed());
    const qint64 memoryUsed = parts.at(MemoryUsed).trimmed().toLongLong();
    const qint64 memoryTotal = parts.at(MemoryTotal).trimmed().toLongLong();
    qDebug() << "[GpuMonitor] NVIDIA GPU" << index << "- GPU Util:" << gpuUtil.value_or(0.0) << "%"
             << "Mem Util:" << memoryUtil.value_or(0.0) << "%"
             << "Mem Used:" << memoryUsed << "/" << memoryTotal << "MB";

    // The load is the larger of the engine and memory-controller utilisation. It is 0 if either
    // one does not parse.
    double usage = gpuUtil && memoryUtil ? std::max(*gpuUtil, *memoryUtil) : 0.0;
    // A zero load with memory in use becomes the used share of memory, capped at 5: 300 of 8000 MB
    // gives 3.75, and 1000 of 8000 gives 5. An unknown total counts as 1 MB, so the cap applies.
    if (usage == 0.0 && memoryUsed >= 1) {
        const double total = memoryTotal > 0 ? double(memoryTotal) : 1.0;
        usage = std::min(double(memoryUsed) * 100.0 / total, kMemoryEstimateCap);
        qDebug() << "[GpuMonitor] Adjusted usage based on memory:" << usage << "%";
    }
    return usage;
}

double temperatureOf(const QString &text)
{
    const double celsius = ReadingRules::finiteNumber(text.trimmed()).value_or(0.0);
    // Zero, negative or unparsable readings become -1, the value that means no temperature.
    return celsius > 0 ? celsius : -1.0;
}

} // namespace

NvidiaSmiReader::NvidiaSmiReader(QObject *parent)
    : QObject(parent)
    , m_firstRestartDelayMs(kFirstRestartDelayMs)
    , m_longestRestartDelayMs(kLongestRestartDelayMs)
    , m_nextRestartDelayMs(kFirstRestartDelayMs)
    , m_clock(&steadyClockNs)
{
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &NvidiaSmiReader::start);
}

NvidiaSmiReader::~NvidiaSmiReader()
{
    discardProcess();
}

void NvidiaSmiReader::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void NvidiaSmiReader::setRestartDelays(int firstMs, int longestMs)
{
    m_firstRestartDelayMs = firstMs;
    m_longestRestartDelayMs = longestMs;
    m_nextRestartDelayMs = firstMs;
}

void NvidiaSmiReader::ensureRunning()
{
    // A running process or a pending restart is left alone. Calls on every refresh therefore
    // neither start a second process nor cut the back-off short.
    if (m_process || m_restartTimer.isActive())
        return;
    start();
}

void NvidiaSmiReader::stop()
{
    m_restartTimer.stop();
    // After a stop, the next failure waits only the first delay again.
    m_nextRestartDelayMs = m_firstRestartDelayMs;
    discardProcess();
    m_lines.clear();
}

bool NvidiaSmiReader::isRunning() const
{
    return m_process != nullptr;
}

std::optional<NvidiaSmiReader::Reading> NvidiaSmiReader::reading(const QString &pciAddress) const
{
    // Nothing is returned before the first line parses.
    if (m_lines.isEmpty())
        return std::nullopt;
    const QString wanted = normalisedPciAddress(pciAddress);
    const Line *first = nullptr;
    for (const Line &line : m_lines) {
        if (line.pciAddress == wanted)
            return line.reading;
        if (!first || line.index < first->index)
            first = &line;
    }
    // When no line carries the wanted address, the line with the lowest index answers.
    return first->reading;
}

void NvidiaSmiReader::start()
{
    m_droppingLongLine = false;
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &NvidiaSmiReader::readLines);
    connect(m_process, &QProcess::readyReadStandardError, this, &NvidiaSmiReader::readErrors);
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                handleExit(status == QProcess::CrashExit
                               ? QStringLiteral("crashed")
                               : QStringLiteral("exited with code %1").arg(exitCode));
            });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start is handled here; for a process that ran, finished reports the exit.
        if (error == QProcess::FailedToStart)
            handleExit(QStringLiteral("could not be started"));
    });
    m_process->start(kProgram, kArguments, QIODevice::ReadOnly);
}

void NvidiaSmiReader::readLines()
{
    if (m_process)
        readLinesFrom(*m_process);
}

void NvidiaSmiReader::readLinesFrom(QIODevice &output)
{
    bool changed = false;
    while (output.canReadLine()) {
        const QByteArray text = output.readLine();
        // The end of a line that was dropped as too long.
        if (std::exchange(m_droppingLongLine, false))
            continue;
        const std::optional<Line> line = parseLine(text);
        if (!line)
            continue;
        // Keyed by index, so each adapter's newest line replaces its previous one.
        m_lines.insert(line->index, *line);
        // A tool that delivers again has earned a quick restart.
        m_nextRestartDelayMs = m_firstRestartDelayMs;
        changed = true;
    }
    // Whatever the loop leaves unread has no line end yet.
    dropOverlongLine(output);
    if (changed)
        emit readingsChanged();
}

void NvidiaSmiReader::dropOverlongLine(QIODevice &output)
{
    // Once more than 4096 bytes sit without a line end, all of them are skipped. The flag makes
    // readLinesFrom discard the rest up to the next line end.
    if (output.bytesAvailable() <= kLongestLineBytes)
        return;
    if (!m_droppingLongLine && lineWarningDue()) {
        qWarning() << "[GpuMonitor] nvidia-smi wrote a line longer than" << kLongestLineBytes
                   << "bytes - skipping" << output.peek(32);
    }
    output.skip(output.bytesAvailable());
    m_droppingLongLine = true;
}

void NvidiaSmiReader::readErrors()
{
    m_lastError += m_process->readAllStandardError();
    if (m_lastError.size() > kErrorTailBytes)
        m_lastError = m_lastError.right(kErrorTailBytes);
}

void NvidiaSmiReader::handleExit(const QString &why)
{
    if (m_process) {
        // Disconnecting first keeps late signals from the old process from reaching readLines or
        // handleExit.
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    m_lines.clear();
    const int delay = m_nextRestartDelayMs;
    // Back-off sequence: 1000, 2000, 4000 and so on up to 32000, then 60000 from there on, until a
    // parsed line resets it.
    m_nextRestartDelayMs = std::min(delay * 2, m_longestRestartDelayMs);
    qWarning().noquote() << "[GpuMonitor] nvidia-smi" << why << "- restarting in" << delay << "ms";
    if (!m_lastError.trimmed().isEmpty())
        qWarning() << "[GpuMonitor] nvidia-smi error:" << QString::fromUtf8(m_lastError.trimmed());
    m_lastError.clear();
    m_restartTimer.start(delay);
    emit restartScheduled(delay);
}

std::optional<NvidiaSmiReader::Line> NvidiaSmiReader::parseLine(const QByteArray &text)
{
    const QString trimmed = QString::fromUtf8(text).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Lines with fewer than seven non-empty columns are rejected.
    const QStringList parts = trimmed.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() < Columns) {
        warnAboutLine(text, parts.size());
        return std::nullopt;
    }
    Line line;
    bool indexParsed = false;
    // An index that does not parse rejects the line, because the index is the key into m_lines.
    line.index = parts.at(Index).trimmed().toInt(&indexParsed);
    if (!indexParsed) {
        warnAboutLine(text, parts.size());
        return std::nullopt;
    }
    line.pciAddress = normalisedPciAddress(parts.at(BusId));
    line.reading.usage = usageOf(parts, line.index);
    line.reading.temperature = temperatureOf(parts.at(Temperature));
    return line;
}

// At most one warning a minute: a tool that writes nonsense once a second must not flood the log.
void NvidiaSmiReader::warnAboutLine(const QByteArray &text, qsizetype columns)
{
    if (!lineWarningDue())
        return;
    qWarning() << "[GpuMonitor] Failed to parse nvidia-smi output:" << columns << "columns expected"
               << int(Columns) << "- skipping" << text.trimmed();
}

bool NvidiaSmiReader::lineWarningDue()
{
    const qint64 now = m_clock();
    // The first warning is always due; after that, only once 60 s have passed since the last one.
    if (m_lastLineWarningNs && now - *m_lastLineWarningNs < kLineWarningIntervalNs)
        return false;
    m_lastLineWarningNs = now;
    return true;
}

void NvidiaSmiReader::discardProcess()
{
    m_lastError.clear();
    if (!m_process)
        return;
    QProcess *process = m_process;
    // m_process is cleared before the handover, so isRunning reports false and readLines ignores
    // any later output.
    m_process = nullptr;
    ChildReaper::adopt(process);
}
