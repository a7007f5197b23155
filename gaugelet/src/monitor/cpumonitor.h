#pragma once

#include "rootprefix.h"

#include <QList>
#include <QObject>
#include <QString>

// Processor load, temperature, model and clock from /proc and /sys, refreshed by update().
class CpuMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double usage READ usage NOTIFY usageChanged FINAL)
    Q_PROPERTY(double temperature READ temperature NOTIFY temperatureChanged FINAL)
    Q_PROPERTY(QString model READ model NOTIFY modelChanged FINAL)
    Q_PROPERTY(QString frequency READ frequency NOTIFY frequencyChanged FINAL)
    Q_PROPERTY(QList<qreal> usageHistory READ usageHistory NOTIFY usageHistoryChanged FINAL)

public:
    explicit CpuMonitor(QObject *parent = nullptr);

    // Reads /proc and /sys under another root (a fixture tree) instead of "/".
    void setRootPrefix(const QString &root);

    double usage() const;
    double temperature() const;
    QString model() const;
    QString frequency() const;
    QList<qreal> usageHistory() const;

    void update();

signals:
    void usageChanged();
    void temperatureChanged();
    void modelChanged();
    void frequencyChanged();
    void usageHistoryChanged();

private:
    void readUsage();
    void readTemperature();
    void readInfo();

    double readProcessorSensor();
    QString findProcessorSensor() const;
    QString findHwmonProcessorSensor() const;
    QString findLabelledInput(const QString &directory, QLatin1String labelPrefix) const;
    QString findPackageThermalZone() const;
    double readLegacySensors() const;
    double readCelsius(const QString &absolutePath) const;

    double m_usage = 0.0;
    double m_temperature = -1.0;
    QString m_model;
    QString m_frequency;
    QList<qreal> m_usageHistory;
    quint64 m_previousIdle = 0;
    quint64 m_previousTotal = 0;
    bool m_firstRead = true;

    RootPrefix m_root;
    // The processor sensor found last time; looked for again once it stops giving a reading.
    QString m_sensorPath;
};
