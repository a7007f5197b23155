#pragma once

#include "rootprefix.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Combined network throughput and byte totals from /proc/net/dev and the address to show,
// refreshed by update().
class NetworkMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double downloadSpeed READ downloadSpeed NOTIFY downloadSpeedChanged FINAL)
    Q_PROPERTY(double uploadSpeed READ uploadSpeed NOTIFY uploadSpeedChanged FINAL)
    Q_PROPERTY(QString ipAddress READ ipAddress NOTIFY ipAddressChanged FINAL)
    Q_PROPERTY(qulonglong totalDownload READ totalDownload NOTIFY totalDownloadChanged FINAL)
    Q_PROPERTY(qulonglong totalUpload READ totalUpload NOTIFY totalUploadChanged FINAL)

public:
    // What the address choice needs to know of one network interface.
    struct Interface
    {
        QString name;
        bool up = false;
        bool running = false;
        bool loopback = false;
        QList<QHostAddress> addresses;
    };
    // The machine's interfaces in enumeration order.
    using InterfaceList = std::function<QList<Interface>()>;
    // Wall-clock milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    explicit NetworkMonitor(QObject *parent = nullptr);

    // Seams for tests: another root for /proc, other interfaces, another clock.
    void setRootPrefix(const QString &root);
    void setInterfaceList(InterfaceList interfaces);
    void setClock(Clock clock);

    double downloadSpeed() const;
    double uploadSpeed() const;
    QString ipAddress() const;
    qulonglong totalDownload() const;
    qulonglong totalUpload() const;

    void update();

signals:
    void downloadSpeedChanged();
    void uploadSpeedChanged();
    void ipAddressChanged();
    void totalDownloadChanged();
    void totalUploadChanged();

private:
    void readStats();
    void readIp();
    QString defaultRouteInterface() const;

    double m_downloadSpeed = 0.0;
    double m_uploadSpeed = 0.0;
    QString m_ipAddress;
    quint64 m_lastReceived = 0;
    quint64 m_lastSent = 0;
    qint64 m_lastTime = 0;
    quint64 m_totalDownload = 0;
    quint64 m_totalUpload = 0;

    RootPrefix m_root;
    InterfaceList m_interfaces;
    Clock m_clock;
};
