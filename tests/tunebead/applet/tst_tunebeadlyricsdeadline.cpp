/*
 * Tests NetworkLyricsClient against a local CoverServer that can trickle, hold and release the
 * reply on a path. Each case gets a fresh server and a client whose transfer timeout is 400 ms.
 * Two cases send a slowly trickled reply and expect the deadline to end the transfer: a lookup
 * reports it through fetchError, and verifyConnection reports it as a false result. The other two
 * check that cancel clears the loading state, leaves the held connection to be closed, and emits
 * nothing when no lookup is running.
 */
#include "lyrics/networklyricsclient.h"

#include "coverserver.h"

#include <QSignalSpy>
#include <QTest>

// The lyrics lookup the applet starts for each track: a server that trickles its answer cannot
// keep it (or the server check) open past the deadline, and a cancelled lookup reports nothing.
class TestTunebeadLyricsDeadline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void lookup_deadlineCoversTheWholeTransfer();
    void serverCheck_deadlineCoversTheWholeTransfer();
    void cancel_dropsTheLookupInFlight();
    void cancel_withoutLookup_changesNothing();

private:
    void enable(const QString &path);

    std::unique_ptr<CoverServer> m_server;
    std::unique_ptr<NetworkLyricsClient> m_client;
};

namespace {

// Long enough to outlast the deadline many times over at a byte per 50 ms.
QByteArray slowReply()
{
    // The 200 filler bytes alone take 10 s at the rate the comment above gives, far past the 400
    // ms deadline.
    return QByteArrayLiteral("{\"syncedLyrics\": \"[00:01.00]") + QByteArray(200, 'x') +
           QByteArrayLiteral("\"}");
}

} // namespace

void TestTunebeadLyricsDeadline::init()
{
    m_server = std::make_unique<CoverServer>();
    QVERIFY(m_server->listen());
    m_client = std::make_unique<NetworkLyricsClient>();
    // Every wait in these cases is 5000 ms, so a timeout at 400 ms finishes well inside them.
    m_client->setTransferTimeout(400);
}

void TestTunebeadLyricsDeadline::enable(const QString &path)
{
    m_client->setEnableNetworkLyrics(true);
    m_client->setServerUrl(m_server->url(path));
}

void TestTunebeadLyricsDeadline::lookup_deadlineCoversTheWholeTransfer()
{
    m_server->trickle(QStringLiteral("/api/get"), slowReply());
    enable(QStringLiteral("/api/get"));
    QSignalSpy failed(m_client.get(), &NetworkLyricsClient::fetchError);
    QSignalSpy fetched(m_client.get(), &NetworkLyricsClient::lyricsFetched);
    // Registered before fetch because the warning is printed when the deadline fires; QTest also
    // fails the case if this message never appears.
    QTest::ignoreMessage(QtWarningMsg, "Error: Request timed out");

    QVERIFY(m_client->fetch(QStringLiteral("Song"), QStringLiteral("Band"), QString(), 0));

    QVERIFY(failed.wait(5000));
    // The first argument of the first fetchError emission carries the error text.
    QCOMPARE(failed.constFirst().at(0).toString(), QStringLiteral("Request timed out"));
    QCOMPARE(fetched.count(), 0);
    // A timed-out lookup must leave the client no longer loading.
    QVERIFY(!m_client->isLoading());
}

void TestTunebeadLyricsDeadline::serverCheck_deadlineCoversTheWholeTransfer()
{
    m_server->trickle(QStringLiteral("/api/get"), slowReply());
    // results is captured by reference, so the callback may only run while this frame is alive;
    // the QTRY wait below keeps the frame alive until it has run.
    QObject context;
    QList<bool> results;

    m_client->verifyConnection(m_server->url(QStringLiteral("/api/get")), &context,
                               [&results](bool ok) { results << ok; });

    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
    // Exactly one result, and it is false because the trickled reply outlasted the deadline.
    QCOMPARE(results.constFirst(), false);
}

void TestTunebeadLyricsDeadline::cancel_dropsTheLookupInFlight()
{
    m_server->serve(QStringLiteral("/api/get"),
                    QByteArrayLiteral("{\"syncedLyrics\": \"[00:01.00]a\"}"));
    // Held requests are not answered until release, so the cancel below happens while the lookup
    // is still in flight.
    m_server->hold(QStringLiteral("/api/get"));
    enable(QStringLiteral("/api/get"));
    QSignalSpy failed(m_client.get(), &NetworkLyricsClient::fetchError);
    QSignalSpy fetched(m_client.get(), &NetworkLyricsClient::lyricsFetched);
    QSignalSpy loading(m_client.get(), &NetworkLyricsClient::isLoadingChanged);
    QSignalSpy requested(m_server.get(), &CoverServer::requested);
    QVERIFY(m_client->fetch(QStringLiteral("Song"), QStringLiteral("Band"), QString(), 0));
    // Waiting for the server's requested signal guarantees the request has arrived before cancel
    // runs.
    QVERIFY(requested.wait(5000));

    m_client->cancel();

    QVERIFY(!m_client->isLoading());
    // Two changes: loading turns on at fetch and off at cancel.
    QCOMPARE(loading.count(), 2);
    // Releasing after the cancel lets the server try to answer. The closed connection shows the
    // client dropped it, and the 100 ms wait gives any late signal time to arrive before both
    // counts must still be zero.
    m_server->release(QStringLiteral("/api/get"));
    QTRY_COMPARE(m_server->closedConnections(), 1);
    QTest::qWait(100);
    QCOMPARE(fetched.count(), 0);
    QCOMPARE(failed.count(), 0);
}

void TestTunebeadLyricsDeadline::cancel_withoutLookup_changesNothing()
{
    QSignalSpy loading(m_client.get(), &NetworkLyricsClient::isLoadingChanged);
    m_client->cancel();
    // With nothing in flight, cancel must not touch the loading state.
    QCOMPARE(loading.count(), 0);
}

QTEST_GUILESS_MAIN(TestTunebeadLyricsDeadline)
#include "tst_tunebeadlyricsdeadline.moc"
