#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// The bytes received and sent during the current day, kept across restarts in
// "traffic_data.json" and started again from zero when the date changes. While traffic flows
// the file is written at most once every 30 s; a day change and destruction write it at once.
class TrafficStorage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qulonglong todayTraffic READ todayTraffic NOTIFY todayTrafficChanged FINAL)

public:
    // The local calendar date.
    using DateSource = std::function<QDate()>;

    explicit TrafficStorage(QObject *parent = nullptr);
    // Seam for tests that cross midnight.
    explicit TrafficStorage(DateSource today, QObject *parent = nullptr);
    // Writes figures that are still unsaved.
    ~TrafficStorage() override;

    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;
    // Seam for tests that step over the save interval.
    void setClock(Clock clock);

    qulonglong todayTraffic() const;

    // Fed with the network totals since boot whenever one of them changes.
    void updateFromProcNetDev(quint64 rx, quint64 tx);
    void setBootBaseline(quint64 rx, quint64 tx);
    void checkDateRollover();
    void load();
    void save();
    QString storagePath() const;

signals:
    void todayTrafficChanged();

private:
    // Saves now unless the last save for traffic was less than the interval ago; then later.
    void saveThrottled();
    void saveUnsaved();
    bool write();

    QDate m_date;
    quint64 m_accumulated = 0;
    quint64 m_baseline = 0;
    quint64 m_today = 0;
    bool m_baselineSet = false;

    DateSource m_currentDate;
    Clock m_clock;
    QTimer m_saveTimer;
    std::optional<qint64> m_lastTrafficSaveMs;
    bool m_unsaved = false;
};
