/*
 * Reads /proc/meminfo on each update and derives the used share and both sizes from MemTotal and
 * MemAvailable. When the file or either field is missing, the previous values and signals stay as
 * they were.
 */
#include "memorymonitor.h"

#include "readingrules.h"

#include <QRegularExpression>

using namespace ReadingRules;

namespace {

// For example, 16777216 kB becomes 16.0.
double kibibytesToGibibytes(qint64 kibibytes)
{
    return double(kibibytes) / 1024.0 / 1024.0;
}

} // namespace

MemoryMonitor::MemoryMonitor(QObject *parent)
    : QObject(parent)
{}

void MemoryMonitor::setRootPrefix(const QString &root)
{
    m_root = RootPrefix(root);
}

double MemoryMonitor::usage() const
{
    return m_usage;
}

double MemoryMonitor::total() const
{
    return m_total;
}

double MemoryMonitor::available() const
{
    return m_available;
}

void MemoryMonitor::update()
{
    const std::optional<QByteArray> content = m_root.readAll(QStringLiteral("/proc/meminfo"));
    if (!content)
        return;
    const QString text = QString::fromUtf8(*content);

    static const QRegularExpression totalPattern(QStringLiteral("MemTotal:\\s+(\\d+)\\s+kB"));
    static const QRegularExpression availablePattern(
        QStringLiteral("MemAvailable:\\s+(\\d+)\\s+kB"));
    const QRegularExpressionMatch totalMatch = totalPattern.match(text);
    const QRegularExpressionMatch availableMatch = availablePattern.match(text);
    if (!totalMatch.hasMatch() || !availableMatch.hasMatch())
        return;

    const qint64 totalKib = totalMatch.captured(1).toLongLong();
    const qint64 availableKib = availableMatch.captured(1).toLongLong();
    // Used is total minus available: 16000000 kB total with 4000000 available gives 75. A zero
    // total gives 0 instead of a division by zero.
    const double usage =
        totalKib > 0 ? double(totalKib - availableKib) / double(totalKib) * 100.0 : 0.0;

    // Each signal fires only when assignIfDifferent reports that the stored value changed.
    if (assignIfDifferent(m_usage, usage))
        emit usageChanged();
    if (assignIfDifferent(m_total, kibibytesToGibibytes(totalKib)))
        emit totalChanged();
    if (assignIfDifferent(m_available, kibibytesToGibibytes(availableKib)))
        emit availableChanged();
}
