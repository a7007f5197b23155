/*
 * Exercises NetworkMonitor against net/dev and net/route text in a FixtureTree. The clock and
 * interface list are replaced by lambdas, so each test controls time and the machine's interfaces.
 * NetworkFixture::updateAt writes the counters, moves the clock and calls update. The tests then
 * check byte totals, per-second speeds derived from two readings, and the chosen IP address.
 * Speeds need an earlier reading, so most tests make a baseline update first.
 */
#include "monitor/networkmonitor.h"

#include <fixturetree.h>

#include <QSignalSpy>
#include <QTest>

namespace {

struct Traffic
{
    const char *name;
    quint64 received;
    quint64 sent;
};

// Emits the two header lines, then one row per interface with sixteen numbers after the colon.
// Received bytes come first and sent bytes ninth; the other fields are fixed filler.
QByteArray netDev(std::initializer_list<Traffic> interfaces)
{
    QByteArray text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    "
        "packets errs drop fifo colls carrier compressed\n";
    for (const Traffic &interface : interfaces) {
        text += QByteArray("  ") + interface.name + ": " + QByteArray::number(interface.received) +
                " 10 0 0 0 0 0 0 " + QByteArray::number(interface.sent) + " 12 0 0 0 0 0 0\n";
    }
    return text;
}

using Interface = NetworkMonitor::Interface;
using Interfaces = QList<Interface>;

// Aggregate order is name, up, running, loopback, then addresses, which are parsed from text so
// rows can mix IPv4 and IPv6.
Interface interface(const QString &name, const QStringList &addresses, bool up = true,
                    bool running = true, bool loopback = false)
{
    Interface result{name, up, running, loopback, {}};
    for (const QString &address : addresses)
        result.addresses.append(QHostAddress(address));
    return result;
}

// Writes a route table header and one row per interface and destination. The address rows call a
// destination of 00000000 the default route; the other columns are fixed.
QByteArray routes(const QList<QPair<QByteArray, QByteArray>> &interfaceAndDestination)
{
    QByteArray text =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow"
        "\tIRTT                                                       \n";
    for (const auto &[name, destination] : interfaceAndDestination)
        text += name + '\t' + destination + "\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0   \n";
    return text;
}

// A monitor on a fixture tree with a clock the test moves and interfaces the test chooses.
struct NetworkFixture
{
    // Both lambdas read this fixture's now and interfaces on every call, so a test steers the
    // monitor by assigning those members between updates.
    NetworkFixture()
    {
        network.setRootPrefix(tree.root());
        network.setClock([this] { return now; });
        network.setInterfaceList([this] { return interfaces; });
    }

    // The file is written before the clock moves and update runs, so each update sees the new
    // counters stamped with the new time.
    void updateAt(qint64 ms, const QByteArray &dev)
    {
        tree.writeFile(QStringLiteral("proc/net/dev"), dev);
        now = ms;
        network.update();
    }

    FixtureTree tree;
    NetworkMonitor network;
    qint64 now = 0;
    Interfaces interfaces;
};

} // namespace

class TestNetworkMonitor : public QObject
{
    Q_OBJECT

private slots:
    void firstUpdatePublishesTotalsOnly();
    void ratesCountEveryInterface();
    void wrappedCounter_data();
    void wrappedCounter();
    void rateCeiling();
    void sameMillisecondPublishesNoRate();
    void shortOrMalformedInput_data();
    void shortOrMalformedInput();
    void missingFileChangesNothing();
    void address_data();
    void address();
    void addressSignalsOnlyOnChange();
};

void TestNetworkMonitor::firstUpdatePublishesTotalsOnly()
{
    NetworkFixture fixture;
    QSignalSpy downSpy(&fixture.network, &NetworkMonitor::downloadSpeedChanged);
    QSignalSpy totalDownSpy(&fixture.network, &NetworkMonitor::totalDownloadChanged);
    QSignalSpy totalUpSpy(&fixture.network, &NetworkMonitor::totalUploadChanged);

    // Totals add every interface: 3000 + 120000 = 123000 received and 3000 + 7000 = 10000 sent. No
    // speed is emitted because there is no earlier reading to compare with.
    fixture.updateAt(10000, netDev({{"lo", 3000, 3000}, {"eth0", 120000, 7000}}));

    QCOMPARE(fixture.network.totalDownload(), 123000ULL);
    QCOMPARE(fixture.network.totalUpload(), 10000ULL);
    QCOMPARE(totalDownSpy.count(), 1);
    QCOMPARE(totalUpSpy.count(), 1);
    QCOMPARE(downSpy.count(), 0);
    QCOMPARE(fixture.network.downloadSpeed(), 0.0);
}

// Loopback traffic is included.
void TestNetworkMonitor::ratesCountEveryInterface()
{
    NetworkFixture fixture;
    fixture.updateAt(10000, netDev({{"lo", 3000, 3000}, {"eth0", 120000, 7000}}));
    QSignalSpy downSpy(&fixture.network, &NetworkMonitor::downloadSpeedChanged);
    QSignalSpy upSpy(&fixture.network, &NetworkMonitor::uploadSpeedChanged);

    fixture.updateAt(12000, netDev({{"lo", 5000, 5000}, {"eth0", 124000, 8000}}));

    // Over 2000 ms, received grows by 129000 - 123000 = 6000 bytes, giving 3000 per second. Sent
    // grows by 13000 - 10000 = 3000, giving 1500.
    QCOMPARE(fixture.network.downloadSpeed(), 3000.0);
    QCOMPARE(fixture.network.uploadSpeed(), 1500.0);
    QCOMPARE(downSpy.count(), 1);
    QCOMPARE(upSpy.count(), 1);
}

void TestNetworkMonitor::wrappedCounter_data()
{
    QTest::addColumn<quint64>("before");
    QTest::addColumn<quint64>("after");
    QTest::addColumn<qint64>("stepMs");
    QTest::addColumn<double>("rate");

    // The counter falls from 4294967000 to 100, read as 2^32 - 4294967000 + 100 = 396 bytes, the
    // same as plain growth from 100 to 496.
    QTest::newRow("32-bit wrap") << quint64(4294967000) << quint64(100) << qint64(1000) << 396.0;
    QTest::newRow("plain growth") << quint64(100) << quint64(496) << qint64(1000) << 396.0;
    // The rate follows the elapsed milliseconds, not whole seconds.
    QTest::newRow("plain growth over 1.5 s")
        << quint64(100) << quint64(1600) << qint64(1500) << 1000.0;
    // 396 bytes over 1500 ms gives 264 per second.
    QTest::newRow("32-bit wrap over 1.5 s")
        << quint64(4294967000) << quint64(100) << qint64(1500) << 264.0;
}

void TestNetworkMonitor::wrappedCounter()
{
    QFETCH(quint64, before);
    QFETCH(quint64, after);
    QFETCH(qint64, stepMs);
    QFETCH(double, rate);
    NetworkFixture fixture;
    fixture.updateAt(10000, netDev({{"eth0", before, before}}));
    fixture.updateAt(10000 + stepMs, netDev({{"eth0", after, after}}));

    QCOMPARE(fixture.network.downloadSpeed(), rate);
    QCOMPARE(fixture.network.uploadSpeed(), rate);
    // The total is the raw counter after the wrap, not an accumulated sum.
    QCOMPARE(fixture.network.totalDownload(), after);
}

void TestNetworkMonitor::rateCeiling()
{
    NetworkFixture fixture;
    fixture.updateAt(10000, netDev({{"eth0", 0, 0}}));
    fixture.updateAt(11000, netDev({{"eth0", 1000, 0}}));
    // Received grows by 1e11 in one second and the previous 1000 is expected to remain. Sent
    // growing by 99999999999 is accepted, so the ceiling lies between those two rates.
    fixture.updateAt(12000, netDev({{"eth0", 1000 + quint64(1e11), 99999999999}}));

    QCOMPARE(fixture.network.downloadSpeed(), 1000.0);
    QCOMPARE(fixture.network.uploadSpeed(), 99999999999.0);
}

void TestNetworkMonitor::sameMillisecondPublishesNoRate()
{
    NetworkFixture fixture;
    QSignalSpy downSpy(&fixture.network, &NetworkMonitor::downloadSpeedChanged);
    fixture.updateAt(10000, netDev({{"eth0", 0, 0}}));
    // A second reading at the same millisecond updates the total but publishes no speed. It
    // becomes the baseline, so the next reading gives (5100 - 5000) / 1 s = 100.
    fixture.updateAt(10000, netDev({{"eth0", 5000, 0}}));
    QCOMPARE(downSpy.count(), 0);
    QCOMPARE(fixture.network.totalDownload(), 5000ULL);

    fixture.updateAt(11000, netDev({{"eth0", 5100, 0}}));

    QCOMPARE(fixture.network.downloadSpeed(), 100.0);
}

void TestNetworkMonitor::shortOrMalformedInput_data()
{
    QTest::addColumn<QByteArray>("dev");
    QTest::addColumn<quint64>("received");

    QTest::newRow("headers only") << netDev({}) << quint64(0);
    // Without the two header lines the single row is not counted, so the total becomes 0.
    QTest::newRow("one line") << QByteArray("eth0: 1 2 3 4 5 6 7 8 9 10\n") << quint64(0);
    QTest::newRow("short interface line")
        << netDev({{"eth0", 100, 0}}) + "  wg0: 500 1 2 3 4 5 6 7\n"
        << quint64(100);
    QTest::newRow("blank lines") << netDev({{"eth0", 100, 0}}) + "\n   \n" << quint64(100);
}

void TestNetworkMonitor::shortOrMalformedInput()
{
    QFETCH(QByteArray, dev);
    QFETCH(quint64, received);
    NetworkFixture fixture;
    // A baseline of 7 shows that each row below replaces the total, even with 0, rather than
    // leaving it unchanged.
    fixture.updateAt(10000, netDev({{"eth0", 7, 0}}));

    fixture.updateAt(11000, dev);

    QCOMPARE(fixture.network.totalDownload(), received);
}

void TestNetworkMonitor::missingFileChangesNothing()
{
    NetworkFixture fixture;
    fixture.updateAt(10000, netDev({{"eth0", 1000, 0}}));
    // Unlike headers-only input, a missing file keeps the old total and emits nothing. The later
    // speed therefore spans 2000 ms: (3000 - 1000) / 2 = 1000 per second.
    QFile::remove(fixture.tree.path(QStringLiteral("proc/net/dev")));
    QSignalSpy totalSpy(&fixture.network, &NetworkMonitor::totalDownloadChanged);
    fixture.now = 11000;
    fixture.network.update();
    QCOMPARE(totalSpy.count(), 0);
    QCOMPARE(fixture.network.totalDownload(), 1000ULL);

    fixture.updateAt(12000, netDev({{"eth0", 3000, 0}}));

    // Measured from the reading at 10000 ms.
    QCOMPARE(fixture.network.downloadSpeed(), 1000.0);
}

void TestNetworkMonitor::address_data()
{
    QTest::addColumn<QByteArray>("routeTable");
    QTest::addColumn<Interfaces>("interfaces");
    QTest::addColumn<QString>("expected");

    const Interfaces machine = {
        interface(QStringLiteral("lo"), {QStringLiteral("127.0.0.1"), QStringLiteral("::1")}, true,
                  true, true),
        interface(QStringLiteral("eth0"), {QStringLiteral("fe80::1"), QStringLiteral("10.0.0.5")}),
        interface(QStringLiteral("wlan0"), {QStringLiteral("192.168.1.20")}),
    };
    QTest::newRow("default route")
        << routes({{"wlan0", "00000000"}}) << machine << QStringLiteral("192.168.1.20");
    // The first row with destination 00000000 decides, here wlan0, even though eth0 comes first
    // and also has such a row later.
    QTest::newRow("default route after others")
        << routes({{"eth0", "000200C0"}, {"wlan0", "00000000"}, {"eth0", "00000000"}}) << machine
        << QStringLiteral("192.168.1.20");
    // Without a usable default route, the fallback takes the first up, running, non-loopback
    // interface with an IPv4 address. eth0's fe80::1 is passed over for 10.0.0.5.
    QTest::newRow("no route file") << QByteArray() << machine << QStringLiteral("10.0.0.5");
    QTest::newRow("no default route")
        << routes({{"wlan0", "000200C0"}}) << machine << QStringLiteral("10.0.0.5");
    QTest::newRow("route interface unknown")
        << routes({{"ppp0", "00000000"}}) << machine << QStringLiteral("10.0.0.5");

    // The default route goes through an IPv6-only tunnel; the first usable IPv4 interface wins.
    const Interfaces tunnel = {
        interface(QStringLiteral("lo"), {QStringLiteral("127.0.0.1")}, true, true, true),
        interface(QStringLiteral("down0"), {QStringLiteral("10.9.9.9")}, false, false),
        interface(QStringLiteral("idle0"), {QStringLiteral("10.8.8.8")}, true, false),
        interface(QStringLiteral("wg0"), {QStringLiteral("fd00::2")}),
        interface(QStringLiteral("eth1"), {QStringLiteral("172.16.0.3")}),
        interface(QStringLiteral("eth2"), {QStringLiteral("172.16.0.4")}),
    };
    // down0 is down and idle0 is up but not running, so both are skipped along with loopback and
    // IPv6-only wg0, leaving eth1 ahead of eth2.
    QTest::newRow("default route through IPv6-only interface")
        << routes({{"wg0", "00000000"}}) << tunnel << QStringLiteral("172.16.0.3");
    // When the default route names an interface with IPv4, its up and running flags are not
    // checked.
    QTest::newRow("default route interface taken even when down")
        << routes({{"down0", "00000000"}}) << tunnel << QStringLiteral("10.9.9.9");
    // Only loopback and an IPv6-only interface remain, so the expected address is an empty string.
    QTest::newRow("nothing usable")
        << routes({{"wg0", "00000000"}})
        << Interfaces{interface(QStringLiteral("lo"), {QStringLiteral("127.0.0.1")}, true, true,
                                true),
                      interface(QStringLiteral("wg0"), {QStringLiteral("fd00::2")})}
        << QString();
}

void TestNetworkMonitor::address()
{
    QFETCH(QByteArray, routeTable);
    QFETCH(Interfaces, interfaces);
    QFETCH(QString, expected);
    NetworkFixture fixture;
    if (!routeTable.isEmpty())
        fixture.tree.writeFile(QStringLiteral("proc/net/route"), routeTable);
    fixture.interfaces = interfaces;

    // The address is chosen during update, so an update with no traffic rows is enough.
    fixture.updateAt(10000, netDev({}));

    QCOMPARE(fixture.network.ipAddress(), expected);
}

void TestNetworkMonitor::addressSignalsOnlyOnChange()
{
    NetworkFixture fixture;
    fixture.interfaces = {interface(QStringLiteral("eth0"), {QStringLiteral("10.0.0.5")})};
    QSignalSpy spy(&fixture.network, &NetworkMonitor::ipAddressChanged);
    fixture.updateAt(10000, netDev({}));
    fixture.updateAt(11000, netDev({}));
    QCOMPARE(spy.count(), 1);

    fixture.interfaces.clear();
    fixture.updateAt(12000, netDev({}));
    fixture.updateAt(13000, netDev({}));

    QCOMPARE(fixture.network.ipAddress(), QString());
    // Losing every interface clears the address, which signals once across the two updates.
    QCOMPARE(spy.count(), 2);
}

QTEST_GUILESS_MAIN(TestNetworkMonitor)
#include "tst_networkmonitor.moc"
