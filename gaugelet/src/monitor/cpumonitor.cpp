/*
 * Samples processor load, temperature, model name and clock speed from /proc and /sys, reading
 * every file through m_root so a fixture tree can stand in for "/". update() runs three
 * independent readers in turn. readUsage diffs the aggregate /proc/stat line against the previous
 * sample and appends to a bounded history. readTemperature tries a cached or newly found processor
 * sensor before two fixed fallback paths, and readInfo parses /proc/cpuinfo. setRootPrefix drops
 * the cached sensor so the next update searches again under the new root.
 */
#include "cpumonitor.h"

#include "readingrules.h"

#include "kernelfields.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace ReadingRules;

namespace {

// The usage history holds at most this many samples; the oldest is removed first.
constexpr int kHistoryLength = 60;

// Processor drivers under /sys/class/hwmon and the labels of their package or die sensor, in
// order of preference.
struct ProcessorSensorDriver
{
    // Compared with the trimmed contents of a hwmon directory's "name" file.
    QLatin1String name;
    // Tried in order; an empty entry is skipped by findLabelledInput, so coretemp has a single
    // prefix.
    std::array<QLatin1String, 2> labelPrefixes;
};

const std::array<ProcessorSensorDriver, 3> kProcessorDrivers = {{
    {QLatin1String("coretemp"), {QLatin1String("Package id"), QLatin1String()}},
    {QLatin1String("k10temp"), {QLatin1String("Tdie"), QLatin1String("Tctl")}},
    {QLatin1String("zenpower"), {QLatin1String("Tdie"), QLatin1String("Tctl")}},
}};

// Compared exactly with a zone's trimmed "type" file; used only when no hwmon driver sensor gives
// a reading.
const QLatin1String kPackageThermalZoneType("x86_pkg_temp");

// The sensors read before the processor's own ones were looked for, kept as the last resort.
const std::array<QLatin1String, 2> kLegacySensors = {
    QLatin1String("/sys/class/thermal/thermal_zone0/temp"),
    QLatin1String("/sys/class/hwmon/hwmon0/temp1_input"),
};

// Returns a pointer into the static table, or nullptr for an unknown or empty name.
const ProcessorSensorDriver *processorDriver(const QByteArray &name)
{
    for (const ProcessorSensorDriver &driver : kProcessorDrivers) {
        if (QLatin1String(name) == driver.name)
            return &driver;
    }
    return nullptr;
}

QStringList subdirectories(const QString &directory, const QString &pattern)
{
    // Entries come back sorted by name, so the search order is the same on every call; a missing
    // directory yields an empty list.
    return QDir(directory).entryList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

CpuMonitor::CpuMonitor(QObject *parent)
    : QObject(parent)
{}

void CpuMonitor::setRootPrefix(const QString &root)
{
    // The cached sensor path was found under the old root and must not be reused under the new
    // one.
    m_root = RootPrefix(root);
    m_sensorPath.clear();
}

double CpuMonitor::usage() const
{
    return m_usage;
}

double CpuMonitor::temperature() const
{
    return m_temperature;
}

QString CpuMonitor::model() const
{
    return m_model;
}

QString CpuMonitor::frequency() const
{
    return m_frequency;
}

QList<qreal> CpuMonitor::usageHistory() const
{
    return m_usageHistory;
}

void CpuMonitor::update()
{
    // Each reader returns early on its own missing file and keeps its previous values, so one
    // absent source does not block the others.
    readUsage();
    readTemperature();
    readInfo();
}

void CpuMonitor::readUsage()
{
    // The first line is the aggregate "cpu" line: a label followed by tick counters.
    const std::optional<QByteArray> line = m_root.readFirstLine(QStringLiteral("/proc/stat"));
    if (!line)
        return;
    const KernelFields parts = splitFields(*line);
    // Requires the label plus seven counters before any column is taken.
    if (parts.size() < 8)
        return;

    // user, nice, system, idle, iowait; irq, softirq and steal are deliberately left out.
    // Unsigned sums wrap instead of overflowing on nonsense input.
    std::array<quint64, 5> columns{};
    for (int i = 0; i < 5; ++i)
        columns[i] = quint64(parts.at(i + 1).toLongLong());
    // Time waiting on I/O counts as idle, not busy.
    const quint64 idle = columns[3] + columns[4];
    const quint64 total = columns[0] + columns[1] + columns[2] + columns[3] + columns[4];

    // There is no baseline yet, so usage reads 0 and neither a history entry nor a signal is
    // produced.
    if (m_firstRead) {
        m_previousIdle = idle;
        m_previousTotal = total;
        m_usage = 0.0;
        m_firstRead = false;
        return;
    }

    // Example: a previous total of 1000 with idle 800, then a total of 1100 with idle 850, gives
    // deltaTotal 100, deltaIdle 50, busy 50 and 50%. With no ticks elapsed (deltaTotal 0), the
    // previous usage is kept.
    const qint64 deltaTotal = qint64(total - m_previousTotal);
    const qint64 deltaIdle = qint64(idle - m_previousIdle);
    if (deltaTotal > 0) {
        // The subtraction is done unsigned and then read as signed, so an idle delta larger than
        // the total delta comes out negative and is clamped to 0.
        const double busy = double(qint64(quint64(deltaTotal) - quint64(deltaIdle)));
        // The kernel's iowait sum can go down between samples, which would read above 100.
        const double percent = std::clamp(busy / double(deltaTotal) * 100.0, 0.0, 100.0);
        if (assignIfDifferent(m_usage, percent))
            emit usageChanged();
    }
    m_previousIdle = idle;
    m_previousTotal = total;

    // The current usage is appended even when it did not change, so the history gets one entry per
    // sample after the first.
    m_usageHistory.append(m_usage);
    if (m_usageHistory.size() > kHistoryLength)
        m_usageHistory.removeFirst();
    emit usageHistoryChanged();
}

void CpuMonitor::readTemperature()
{
    double reading = readProcessorSensor();
    // Written as !(reading > 0) so that NaN, zero and negatives all fall through to the next
    // source.
    if (!(reading > 0))
        reading = readLegacySensors();
    if (!(reading > 0))
        reading = -1.0;
    if (assignIfDifferent(m_temperature, reading))
        emit temperatureChanged();
}

double CpuMonitor::readProcessorSensor()
{
    // The cached path is tried first. Any failure triggers a full search, repeated on every update
    // until a sensor is found again.
    if (!m_sensorPath.isEmpty()) {
        const double reading = readCelsius(m_sensorPath);
        if (reading > 0)
            return reading;
    }
    m_sensorPath = findProcessorSensor();
    // The search already checked for a positive reading; it is read once more here to return the
    // value.
    return m_sensorPath.isEmpty() ? -1.0 : readCelsius(m_sensorPath);
}

QString CpuMonitor::findProcessorSensor() const
{
    const QString hwmon = findHwmonProcessorSensor();
    // A hwmon driver sensor is preferred over the x86_pkg_temp thermal zone.
    return hwmon.isEmpty() ? findPackageThermalZone() : hwmon;
}

// The processor driver's package (Intel) or die (AMD) sensor; a thermal zone 0 is often the
// ACPI or a Wi-Fi sensor, and hwmon numbers change between boots.
QString CpuMonitor::findHwmonProcessorSensor() const
{
    const QString hwmonRoot = QStringLiteral("/sys/class/hwmon/");
    // Only the listing goes through m_root.path(). The path built from each entry stays rooted at
    // "/" and is passed to m_root's readers, like every other path here.
    for (const QString &entry : subdirectories(m_root.path(hwmonRoot), QStringLiteral("hwmon*"))) {
        const QString directory = hwmonRoot + entry;
        const QByteArray name =
            m_root.readFirstLine(directory + QStringLiteral("/name")).value_or(QByteArray());
        // A missing name file yields an empty name, which matches no driver, so the directory is
        // skipped.
        const ProcessorSensorDriver *driver = processorDriver(name.trimmed());
        if (!driver)
            continue;
        // Within a directory, an earlier prefix wins (Tdie before Tctl). Across directories, the
        // first directory in name order that yields an input wins.
        for (const QLatin1String &labelPrefix : driver->labelPrefixes) {
            const QString input = findLabelledInput(directory, labelPrefix);
            if (!input.isEmpty())
                return input;
        }
    }
    return QString();
}

// The temp*_input beside the first temp*_label that starts with the prefix and gives a reading.
QString CpuMonitor::findLabelledInput(const QString &directory, QLatin1String labelPrefix) const
{
    // Covers the empty second prefix slot of drivers with only one label.
    if (labelPrefix.isEmpty())
        return QString();
    const QStringList labelFiles =
        QDir(m_root.path(directory))
            .entryList({QStringLiteral("temp*_label")}, QDir::Files, QDir::Name);
    for (const QString &labelFile : labelFiles) {
        const QString labelPath = directory + QLatin1Char('/') + labelFile;
        const QByteArray label = m_root.readFirstLine(labelPath).value_or(QByteArray()).trimmed();
        // A prefix match, so "Package id 0" and "Package id 1" both qualify; the first label in
        // name order with a reading is taken.
        if (!QLatin1String(label).startsWith(labelPrefix))
            continue;
        // "temp1_label" -> "temp1_input"
        const QString input = labelPath.chopped(5) + QStringLiteral("input");
        // A matching label whose input is missing or reads zero is passed over for the next one.
        if (readCelsius(input) > 0)
            return input;
    }
    return QString();
}

QString CpuMonitor::findPackageThermalZone() const
{
    const QString thermalRoot = QStringLiteral("/sys/class/thermal/");
    for (const QString &entry :
         subdirectories(m_root.path(thermalRoot), QStringLiteral("thermal_zone*"))) {
        const QString directory = thermalRoot + entry;
        const QByteArray type =
            m_root.readFirstLine(directory + QStringLiteral("/type")).value_or(QByteArray());
        if (QLatin1String(type.trimmed()) != kPackageThermalZoneType)
            continue;
        const QString input = directory + QStringLiteral("/temp");
        // The zone must give a reading now to be chosen.
        if (readCelsius(input) > 0)
            return input;
    }
    return QString();
}

double CpuMonitor::readLegacySensors() const
{
    double reading = -1.0;
    // If every path fails, the last non-positive reading is returned, and the caller treats it as
    // missing.
    for (const QLatin1String &sensor : kLegacySensors) {
        reading = readCelsius(sensor);
        if (reading > 0)
            break;
    }
    return reading;
}

// Sensor files hold millidegrees Celsius; -1.0 when the file is missing.
double CpuMonitor::readCelsius(const QString &absolutePath) const
{
    const std::optional<QByteArray> line = m_root.readFirstLine(absolutePath);
    if (!line)
        return -1.0;
    // Example: "45000" gives 45.0. Unparsable text gives 0, which every caller treats as no
    // reading.
    return QString::fromUtf8(line->trimmed()).toDouble() / 1000.0;
}

void CpuMonitor::readInfo()
{
    const std::optional<QByteArray> content = m_root.readAll(QStringLiteral("/proc/cpuinfo"));
    if (!content)
        return;
    const QString text = QString::fromUtf8(*content);

    // Only the first match is used, i.e. the first processor's entry. The dot does not cross a
    // newline, so the capture ends at the line's end.
    static const QRegularExpression modelPattern(QStringLiteral("model name\\s*:\\s*(.*)"));
    const QRegularExpressionMatch modelMatch = modelPattern.match(text);
    if (modelMatch.hasMatch()) {
        const QString model = modelMatch.captured(1).trimmed();
        // If there is no model line, the previous model is kept.
        if (model != m_model) {
            m_model = model;
            emit modelChanged();
        }
    }

    // Processors that report no clock keep the previous text.
    static const QRegularExpression clockPattern(QStringLiteral("cpu MHz\\s*:\\s*(.*)"));
    const QRegularExpressionMatch clockMatch = clockPattern.match(text);
    if (clockMatch.hasMatch()) {
        // Example: "2400.000" gives "2.40 GHz". Non-numeric text becomes 0 and shows as "0.00
        // GHz".
        const double megahertz = clockMatch.captured(1).trimmed().toDouble();
        const QString frequency =
            QString::number(megahertz / 1000.0, 'f', 2) + QStringLiteral(" GHz");
        if (frequency != m_frequency) {
            m_frequency = frequency;
            emit frequencyChanged();
        }
    }
}
