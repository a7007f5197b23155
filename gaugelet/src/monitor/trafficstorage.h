#pragma once

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

// The bytes received and sent during the current day, kept across restarts in
// "traffic_data.json" and started again from zero when the date changes.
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
    QDate m_date;
    quint64 m_accumulated = 0;
    quint64 m_baseline = 0;
    quint64 m_today = 0;
    bool m_baselineSet = false;

    DateSource m_currentDate;
};
