#include "trafficstorage.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <chrono>
#include <cmath>

namespace {

const QLatin1String kDateKey("date");
const QLatin1String kTrafficKey("traffic");
// Every save syncs the file to disk: at most one per this interval while traffic flows.
constexpr qint64 kSaveIntervalMs = 30000;

qint64 steadyClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A stored count that is negative, not finite or beyond 64 bits is no count at all.
quint64 byteCountFromJson(const QJsonValue &value)
{
    const double number = value.toDouble(0.0);
    if (!std::isfinite(number) || number < 0 || number >= 18446744073709551616.0)
        return 0;
    return quint64(number);
}

} // namespace

TrafficStorage::TrafficStorage(QObject *parent)
    : TrafficStorage(&QDate::currentDate, parent)
{}

TrafficStorage::TrafficStorage(DateSource today, QObject *parent)
    : QObject(parent)
    , m_currentDate(std::move(today))
    , m_clock(&steadyClockMs)
{
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, &TrafficStorage::saveUnsaved);
    load();
    checkDateRollover();
}

TrafficStorage::~TrafficStorage()
{
    saveUnsaved();
}

void TrafficStorage::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qulonglong TrafficStorage::todayTraffic() const
{
    return m_today;
}

void TrafficStorage::updateFromProcNetDev(quint64 rx, quint64 tx)
{
    checkDateRollover();
    // The first call after start or after midnight only takes the baseline.
    if (!m_baselineSet) {
        setBootBaseline(rx, tx);
        return;
    }
    const quint64 current = rx + tx;
    // A total that went down (an interface went away) adds nothing until it passes the baseline.
    const quint64 growth = current >= m_baseline ? current - m_baseline : 0;
    const quint64 candidate = m_accumulated + growth;
    if (candidate == m_today)
        return;
    m_today = candidate;
    emit todayTrafficChanged();
    m_accumulated = candidate;
    m_baseline = current;
    saveThrottled();
}

void TrafficStorage::setBootBaseline(quint64 rx, quint64 tx)
{
    checkDateRollover();
    if (m_baselineSet)
        return;
    m_baselineSet = true;
    m_baseline = rx + tx;
}

void TrafficStorage::checkDateRollover()
{
    const QDate today = m_currentDate();
    if (today == m_date)
        return;
    m_date = today;
    m_accumulated = 0;
    m_baseline = 0;
    m_today = 0;
    m_baselineSet = false;
    save();
    // The new day's first traffic is written at once too.
    m_lastTrafficSaveMs.reset();
    emit todayTrafficChanged();
}

void TrafficStorage::load()
{
    QFile file(storagePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return;
    const QJsonObject object = document.object();
    m_date = QDate::fromString(object.value(kDateKey).toString(), Qt::ISODate);
    m_accumulated = byteCountFromJson(object.value(kTrafficKey));
}

void TrafficStorage::save()
{
    m_saveTimer.stop();
    m_unsaved = !write();
}

void TrafficStorage::saveThrottled()
{
    m_unsaved = true;
    const qint64 now = m_clock();
    if (!m_lastTrafficSaveMs || now - *m_lastTrafficSaveMs >= kSaveIntervalMs) {
        saveUnsaved();
        return;
    }
    if (!m_saveTimer.isActive())
        m_saveTimer.start(int(kSaveIntervalMs - (now - *m_lastTrafficSaveMs)));
}

// A failed save does not count, so the next change tries again at once.
void TrafficStorage::saveUnsaved()
{
    if (!m_unsaved)
        return;
    save();
    if (!m_unsaved)
        m_lastTrafficSaveMs = m_clock();
}

// Written beside and then renamed over the old file, so a crash or a full disk never leaves a
// half-written day behind; the rename follows a sync of the data.
bool TrafficStorage::write()
{
    const QJsonObject object{
        {kDateKey, m_date.toString(Qt::ISODate)},
        {kTrafficKey, double(m_accumulated)},
    };
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // Unbuffered, so a short write shows here: QSaveFile would rename a file whose buffered
    // flush failed.
    QSaveFile file(storagePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(text) != text.size())
        file.cancelWriting();
    return file.commit();
}

QString TrafficStorage::storagePath() const
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(directory);
    return directory + QStringLiteral("/traffic_data.json");
}
