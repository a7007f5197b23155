/*
 * Sums the receive and transmit byte counters of every interface in /proc/net/dev and turns their
 * change since the previous update into bytes per second. It also picks one IPv4 address to show.
 * That address comes from the interface of the first default route in /proc/net/route, or else
 * from the first interface that is up, running and not loopback. The interface list and the clock
 * are injected functions, so fixtures can replace them.
 */
#include "networkmonitor.h"

#include "readingrules.h"

#include "kernelfields.h"

#include <QNetworkInterface>

using namespace ReadingRules;

namespace {

constexpr quint64 kCounterWrap = Q_UINT64_C(4294967296);
// The destination column of a default route, written as eight hex digits.
constexpr QByteArrayView kDefaultDestination("00000000");

// A counter that went down is taken to have wrapped at 32 bits.
quint64 counterDelta(quint64 current, quint64 previous)
{
    // Wrap example: previous 4294967000 and current 100 give 4294967296 - 4294967000 + 100 = 396.
    return current >= previous ? current - previous : kCounterWrap - previous + current;
}

QString firstIpv4Address(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    return QString();
}

// Collects each interface's name, its up, running and loopback flags and all its addresses, in the
// order Qt enumerates them.
QList<NetworkMonitor::Interface> systemInterfaces()
{
    QList<NetworkMonitor::Interface> interfaces;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    interfaces.reserve(all.size());
    for (const QNetworkInterface &networkInterface : all) {
        const QNetworkInterface::InterfaceFlags flags = networkInterface.flags();
        QList<QHostAddress> addresses;
        for (const QNetworkAddressEntry &entry : networkInterface.addressEntries())
            addresses.append(entry.ip());
        interfaces.append({networkInterface.name(), flags.testFlag(QNetworkInterface::IsUp),
                           flags.testFlag(QNetworkInterface::IsRunning),
                           flags.testFlag(QNetworkInterface::IsLoopBack), addresses});
    }
    return interfaces;
}

} // namespace

NetworkMonitor::NetworkMonitor(QObject *parent)
    : QObject(parent)
    , m_interfaces(systemInterfaces)
    , m_clock(wallClockMs)
{}

void NetworkMonitor::setRootPrefix(const QString &root)
{
    m_root = RootPrefix(root);
}

void NetworkMonitor::setInterfaceList(InterfaceList interfaces)
{
    m_interfaces = std::move(interfaces);
}

void NetworkMonitor::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

double NetworkMonitor::downloadSpeed() const
{
    return m_downloadSpeed;
}

double NetworkMonitor::uploadSpeed() const
{
    return m_uploadSpeed;
}

QString NetworkMonitor::ipAddress() const
{
    return m_ipAddress;
}

qulonglong NetworkMonitor::totalDownload() const
{
    return m_totalDownload;
}

qulonglong NetworkMonitor::totalUpload() const
{
    return m_totalUpload;
}

void NetworkMonitor::update()
{
    readStats();
    readIp();
}

void NetworkMonitor::readStats()
{
    const std::optional<QByteArray> content = m_root.readAll(QStringLiteral("/proc/net/dev"));
    if (!content)
        return;

    quint64 received = 0;
    quint64 sent = 0;
    // The first two lines are column headers; loopback traffic is counted like any other.
    qsizetype lineNumber = 0;
    forEachLine(*content, [&](QByteArrayView line) {
        if (lineNumber++ < 2)
            return;
        const KernelFields parts = splitFields(line);
        // Lines with fewer than ten fields lack the transmit column and are skipped. Field 1 is
        // received bytes and field 9 is transmitted bytes.
        if (parts.size() < 10)
            return;
        received += parts.at(1).toULongLong();
        sent += parts.at(9).toULongLong();
    });

    const qint64 now = m_clock();
    const qint64 elapsedMs = now - m_lastTime;
    // The first update only records a baseline, since m_lastTime is still 0. Requiring at least 1
    // ms keeps a zero or backwards step out of the division.
    if (m_lastTime > 0 && elapsedMs >= 1) {
        // Bytes per second: 500000 bytes over 500 ms gives 1000000.
        const double downloadRate =
            double(counterDelta(received, m_lastReceived)) * 1000.0 / double(elapsedMs);
        if (isPublishableRate(downloadRate) && assignIfDifferent(m_downloadSpeed, downloadRate))
            emit downloadSpeedChanged();
        const double uploadRate =
            double(counterDelta(sent, m_lastSent)) * 1000.0 / double(elapsedMs);
        if (isPublishableRate(uploadRate) && assignIfDifferent(m_uploadSpeed, uploadRate))
            emit uploadSpeedChanged();
    }
    // The baseline advances even when no rate was published, so the next interval is measured from
    // here.
    m_lastReceived = received;
    m_lastSent = sent;
    m_lastTime = now;

    // Totals are the raw counter sums and are published on every change, independent of the rate
    // check.
    if (received != m_totalDownload) {
        m_totalDownload = received;
        emit totalDownloadChanged();
    }
    if (sent != m_totalUpload) {
        m_totalUpload = sent;
        emit totalUploadChanged();
    }
}

void NetworkMonitor::readIp()
{
    const QString routeInterface = defaultRouteInterface();
    const QList<Interface> interfaces = m_interfaces();

    QString address;
    // The default route's interface wins, but only with an IPv4 address of its own.
    if (!routeInterface.isEmpty()) {
        for (const Interface &candidate : interfaces) {
            if (candidate.name == routeInterface) {
                address = firstIpv4Address(candidate.addresses);
                break;
            }
        }
    }
    // Fallback: the first up, running, non-loopback interface that has an IPv4 address. If none
    // qualifies, the address becomes empty.
    if (address.isEmpty()) {
        for (const Interface &candidate : interfaces) {
            if (!candidate.up || !candidate.running || candidate.loopback)
                continue;
            address = firstIpv4Address(candidate.addresses);
            if (!address.isEmpty())
                break;
        }
    }

    if (address != m_ipAddress) {
        m_ipAddress = address;
        emit ipAddressChanged();
    }
}

// The interface of the first route whose destination is 0.0.0.0, or empty.
QString NetworkMonitor::defaultRouteInterface() const
{
    // Read whole: /proc files report a size of 0, which defeats QFile's line-by-line end checks.
    const std::optional<QByteArray> content = m_root.readAll(QStringLiteral("/proc/net/route"));
    if (!content)
        return QString();
    QString name;
    qsizetype lineNumber = 0;
    forEachLine(*content, [&](QByteArrayView line) {
        if (lineNumber++ == 0 || !name.isEmpty())
            return;
        // Tab-separated with empty fields kept: interface, destination, gateway, ...
        const QByteArrayView fields = line.trimmed();
        const qsizetype nameEnd = fields.indexOf('\t');
        if (nameEnd < 0)
            return;
        const QByteArrayView rest = fields.sliced(nameEnd + 1);
        const qsizetype destinationEnd = rest.indexOf('\t');
        // With no tab after the destination, the rest of the line is the destination.
        const QByteArrayView destination = destinationEnd < 0 ? rest : rest.first(destinationEnd);
        // For example, "eth0\t00000000\t..." yields "eth0".
        if (destination == kDefaultDestination)
            name = QString::fromUtf8(fields.first(nameEnd));
    });
    return name;
}
