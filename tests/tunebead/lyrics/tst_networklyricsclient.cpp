/*
 * Tests NetworkLyricsClient on its own against a local test server. The tests cover its settings
 * and defaults, the cases in which fetch refuses a lookup, how each kind of reply becomes
 * lyricsFetched or fetchError, and the query the GET carries. They also cover the one-minute
 * repeat guard, driven by an injectable clock, a lookup cut off by a newer one, the transfer
 * timeout, and verifyConnection with its callback and context object. Each test gets a new server
 * and client, and cleanup destroys the client before the server. The loading flag must turn on
 * inside a successful fetch and be off again once a result has arrived.
 */
#include "lyrics/networklyricsclient.h"

#include "lyricstestserver.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

using Items = QList<QPair<QString, QString>>;

// Decodes the query the way a lyrics server does: as a form, where "+" stands for a space.
Items queryItemsOf(const QUrl &url)
{
    // '+' becomes a space before percent-decoding, so an escaped "%2B" still decodes to a literal
    // '+': "C%2B%2B+Love" → "C++ Love". Latin-1 conversion is enough because a fully encoded query
    // is ASCII, and the bytes are decoded as UTF-8.
    const auto formDecoded = [](QString text) {
        return QUrl::fromPercentEncoding(
            text.replace(QLatin1Char('+'), QLatin1Char(' ')).toLatin1());
    };
    Items items;
    // FullyEncoded keeps escaped '&' and '=' escaped, so splitting on the raw characters never
    // cuts inside a value; empty parts from "&&" are dropped.
    const QStringList pairs =
        url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        // Only the first '=' splits the pair, so any later '=' stays in the value.
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        items.append({formDecoded(pair.left(equals)), formDecoded(pair.mid(equals + 1))});
    }
    return items;
}

} // namespace

class TestNetworkLyricsClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void defaults();
    void fetchRefusesIncompleteLookups_data();
    void fetchRefusesIncompleteLookups();
    void fetchWithoutServerWarns();
    void replyHandling_data();
    void replyHandling();
    void queryItems_data();
    void queryItems();
    void serverQueryIsReplacedPathKept();
    void sameTrackIsAskedOncePerMinute();
    void laterLookupAbortsEarlierOne();
    void silentServerTimesOut();
    void serverCheck_data();
    void serverCheck();
    void serverCheckNeedsCallbackAndContext();
    void serverCheckDroppedWithContext();
    void destroyedWhileFetching();

private:
    void enable(const QString &path = QStringLiteral("/api/get"));

    std::unique_ptr<LyricsTestServer> m_server;
    // Each test gets a new client, so one test's repeat-guard window does not carry into the next.
    std::unique_ptr<NetworkLyricsClient> m_client;
};

void TestNetworkLyricsClient::init()
{
    m_server = std::make_unique<LyricsTestServer>();
    QVERIFY(m_server->listen());
    m_client = std::make_unique<NetworkLyricsClient>();
}

void TestNetworkLyricsClient::cleanup()
{
    m_client.reset();
    m_server.reset();
}

void TestNetworkLyricsClient::enable(const QString &path)
{
    // Sets both things fetch needs; a path that carries its own query is tested in
    // serverQueryIsReplacedPathKept.
    m_client->setEnableNetworkLyrics(true);
    m_client->setServerUrl(m_server->address(path));
}

void TestNetworkLyricsClient::defaults()
{
    QVERIFY(!m_client->enableNetworkLyrics());
    QVERIFY(m_client->serverUrl().isEmpty());
    QVERIFY(!m_client->isLoading());
    // The transfer timeout defaults to 15000 ms.
    QCOMPARE(m_client->transferTimeout(), 15000);

    QSignalSpy enabled(m_client.get(), &NetworkLyricsClient::enableNetworkLyricsChanged);
    QSignalSpy server(m_client.get(), &NetworkLyricsClient::serverUrlChanged);
    // Each value is set twice, yet each change signal fires once.
    m_client->setEnableNetworkLyrics(true);
    m_client->setEnableNetworkLyrics(true);
    m_client->setServerUrl(QStringLiteral("http://127.0.0.1:1/"));
    m_client->setServerUrl(QStringLiteral("http://127.0.0.1:1/"));
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(server.count(), 1);
}

void TestNetworkLyricsClient::fetchRefusesIncompleteLookups_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");

    // Each row breaks exactly one precondition of fetch.
    QTest::newRow("disabled") << false << QStringLiteral("Song") << QStringLiteral("Band");
    QTest::newRow("no title") << true << QString() << QStringLiteral("Band");
    QTest::newRow("no artist") << true << QStringLiteral("Song") << QString();
}

void TestNetworkLyricsClient::fetchRefusesIncompleteLookups()
{
    QFETCH(bool, enabled);
    QFETCH(QString, title);
    QFETCH(QString, artist);

    m_server->respondWith(LyricsTestServer::json(R"({"syncedLyrics":"[00:01]x"})"));
    enable();
    // enable() supplies a server, then the row's flag overrides the switch, so only the row's
    // missing piece can cause the refusal.
    m_client->setEnableNetworkLyrics(enabled);
    QSignalSpy loading(m_client.get(), &NetworkLyricsClient::isLoadingChanged);
    // A refused lookup returns false and leaves loading untouched.
    QVERIFY(!m_client->fetch(title, artist, QStringLiteral("Album"), 1000));
    QCOMPARE(loading.count(), 0);

    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(), 0);

    // A refused lookup is not counted against the track.
    if (enabled)
        return;
    // Only the "disabled" row gets here; it has a title and artist, so after enabling, the very
    // same track must go through at once, with an empty album and a length of 0.
    m_client->setEnableNetworkLyrics(true);
    QVERIFY(m_client->fetch(title, artist, QString(), 0));
    QTRY_COMPARE(m_server->requestCount(), 1);
    QTRY_VERIFY(!m_client->isLoading());
}

void TestNetworkLyricsClient::fetchWithoutServerWarns()
{
    m_client->setEnableNetworkLyrics(true);
    QTest::ignoreMessage(QtWarningMsg, "Server URL not configured");
    QVERIFY(!m_client->fetch(QStringLiteral("Song"), QStringLiteral("Band"), QString(), 0));
    QVERIFY(!m_client->isLoading());
}

void TestNetworkLyricsClient::replyHandling_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<QString>("lyrics");
    QTest::addColumn<QString>("error");

    // The body alone is kMaxReplySize bytes, so the JSON wrapper pushes the reply past the limit;
    // the two "too large" rows differ only in whether the length is sent, and both must end in the
    // same error.
    const QByteArray huge =
        "{\"syncedLyrics\":\"" + QByteArray(NetworkLyricsClient::kMaxReplySize, 'a') + "\"}";

    // Only a JSON object with a string syncedLyrics succeeds; arrays, non-JSON and empty bodies
    // are "Invalid response"; an object without a string syncedLyrics is "No lyrics found"; an
    // HTTP error reports its reason phrase even when the body holds lyrics.
    QTest::newRow("synced lyrics") << 200 << QByteArray(R"({"syncedLyrics":"[00:01.00]Hi"})")
                                   << true << QStringLiteral("[00:01.00]Hi") << QString();
    QTest::newRow("array") << 200 << QByteArray(R"([{"syncedLyrics":"[00:01.00]Hi"}])") << true
                           << QString() << QStringLiteral("Invalid response");
    QTest::newRow("not json") << 200 << QByteArray("<html>busy</html>") << true << QString()
                              << QStringLiteral("Invalid response");
    QTest::newRow("empty body") << 200 << QByteArray() << true << QString()
                                << QStringLiteral("Invalid response");
    QTest::newRow("null lyrics") << 200 << QByteArray(R"({"syncedLyrics":null})") << true
                                 << QString() << QStringLiteral("No lyrics found");
    QTest::newRow("missing lyrics") << 200 << QByteArray(R"({"plainLyrics":"Hi"})") << true
                                    << QString() << QStringLiteral("No lyrics found");
    QTest::newRow("number lyrics") << 200 << QByteArray(R"({"syncedLyrics":12})") << true
                                   << QString() << QStringLiteral("No lyrics found");
    QTest::newRow("http 404") << 404 << QByteArray(R"({"syncedLyrics":"[00:01.00]Hi"})") << true
                              << QString() << QStringLiteral("Not Found");
    QTest::newRow("http 500") << 500 << QByteArray("{}") << true << QString()
                              << QStringLiteral("Internal Server Error");
    QTest::newRow("too large, announced")
        << 200 << huge << true << QString() << QStringLiteral("Response too large");
    QTest::newRow("too large, unannounced")
        << 200 << huge << false << QString() << QStringLiteral("Response too large");
}

void TestNetworkLyricsClient::replyHandling()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, sendLength);
    QFETCH(QString, lyrics);
    QFETCH(QString, error);

    m_server->respondWith(LyricsTestServer::Response{status, body, sendLength, true});
    enable();
    QSignalSpy fetched(m_client.get(), &NetworkLyricsClient::lyricsFetched);
    QSignalSpy failed(m_client.get(), &NetworkLyricsClient::fetchError);
    // Records the flag at each change signal, so it must flip exactly twice: on inside fetch and
    // off once a result is out.
    QList<bool> loadingAnnounced;
    connect(m_client.get(), &NetworkLyricsClient::isLoadingChanged, this,
            [&]() { loadingAnnounced << m_client->isLoading(); });
    // HTTP errors and the size limit also log a warning starting with "Error: "; ignoreMessage
    // makes that warning expected, and the test fails if it is missing.
    if (status != 200 || error == QLatin1String("Response too large"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error: ")));

    QVERIFY(m_client->fetch(QStringLiteral("Song"), QStringLiteral("Band"), QString(), 0));
    QVERIFY(m_client->isLoading());
    QCOMPARE(loadingAnnounced, QList<bool>{true});
    // A longer limit leaves time for the oversized body.
    QTRY_COMPARE_WITH_TIMEOUT(fetched.count() + failed.count(), 1, 10000);
    QVERIFY(!m_client->isLoading());
    QCOMPARE(loadingAnnounced, (QList<bool>{true, false}));

    if (lyrics.isEmpty()) {
        QCOMPARE(fetched.count(), 0);
        // contains rather than equality lets the message carry more text around the expected
        // phrase; QVERIFY2 prints the actual one.
        QVERIFY2(failed.at(0).at(0).toString().contains(error),
                 qPrintable(failed.at(0).at(0).toString()));
    } else {
        QCOMPARE(failed.count(), 0);
        QCOMPARE(fetched.at(0).at(0).toString(), lyrics);
    }
    // No second signal may follow the first.
    QTest::qWait(50);
    QCOMPARE(fetched.count() + failed.count(), 1);
}

void TestNetworkLyricsClient::queryItems_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<Items>("expected");

    const QString t = QStringLiteral("track_name");
    const QString a = QStringLiteral("artist_name");
    const QString al = QStringLiteral("album_name");
    const QString d = QStringLiteral("duration");

    // Items come in the order track, artist, album, duration; the length is milliseconds rounded
    // to the nearest second (215499 → 215, 215500 → 216); an empty album or a length of 0 leaves
    // that item out.
    QTest::newRow("all items, seconds")
        << QStringLiteral("Song") << QStringLiteral("Band") << QStringLiteral("Record") << 215000
        << Items{{t, QStringLiteral("Song")},
                 {a, QStringLiteral("Band")},
                 {al, QStringLiteral("Record")},
                 {d, QStringLiteral("215")}};
    QTest::newRow("no album, unknown length")
        << QStringLiteral("Song") << QStringLiteral("Band") << QString() << 0
        << Items{{t, QStringLiteral("Song")}, {a, QStringLiteral("Band")}};
    QTest::newRow("rounded down") << QStringLiteral("Song") << QStringLiteral("Band") << QString()
                                  << 215499
                                  << Items{{t, QStringLiteral("Song")},
                                           {a, QStringLiteral("Band")},
                                           {d, QStringLiteral("215")}};
    QTest::newRow("rounded up") << QStringLiteral("Song") << QStringLiteral("Band") << QString()
                                << 215500
                                << Items{{t, QStringLiteral("Song")},
                                         {a, QStringLiteral("Band")},
                                         {d, QStringLiteral("216")}};
    // '&', '=', '#', '?', '/' and '%' in values must be escaped so that each value comes back
    // whole.
    QTest::newRow("delimiters in values")
        << QStringLiteral("Rock & Roll = Life #1?") << QStringLiteral("AC/DC")
        << QStringLiteral("50% off") << 1000
        << Items{{t, QStringLiteral("Rock & Roll = Life #1?")},
                 {a, QStringLiteral("AC/DC")},
                 {al, QStringLiteral("50% off")},
                 {d, QStringLiteral("1")}};
    // A raw '+' would be read back as a space and a raw "%41" as an escape, so both must be sent
    // escaped to arrive unchanged.
    QTest::newRow("plus and escapes in values")
        << QStringLiteral("C++ Love + Hate") << QStringLiteral("%41 B") << QStringLiteral("1+1=2")
        << 0
        << Items{{t, QStringLiteral("C++ Love + Hate")},
                 {a, QStringLiteral("%41 B")},
                 {al, QStringLiteral("1+1=2")}};
    // Non-Latin text is sent as percent-encoded UTF-8 and must decode back to the same characters.
    QTest::newRow("non-latin") << QStringLiteral("晴天") << QStringLiteral("周杰伦") << QString()
                               << 269000
                               << Items{{t, QStringLiteral("晴天")},
                                        {a, QStringLiteral("周杰伦")},
                                        {d, QStringLiteral("269")}};
}

void TestNetworkLyricsClient::queryItems()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, album);
    QFETCH(int, durationMs);
    QFETCH(Items, expected);

    // A 404 reply is enough here, since only the request is inspected; its "Error: " warning is
    // expected.
    m_server->respondWith(LyricsTestServer::status(404));
    enable();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error: ")));
    QVERIFY(m_client->fetch(title, artist, album, durationMs));
    QTRY_COMPARE(m_server->requestCount(), 1);

    const LyricsTestServer::Request request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.url.path(), QStringLiteral("/api/get"));
    QCOMPARE(queryItemsOf(request.url), expected);
    // Every lookup is sent with a fixed User-Agent header.
    QCOMPARE(request.headers.value("user-agent"), QByteArray("DDE-Shell-Tunebead/2.0"));
    QTRY_VERIFY(!m_client->isLoading());
}

void TestNetworkLyricsClient::serverQueryIsReplacedPathKept()
{
    m_server->respondWith(LyricsTestServer::json(R"({"syncedLyrics":"[00:01]x"})"));
    // The configured URL has its own query; the lookup keeps its path and replaces that whole
    // query with the track items.
    enable(QStringLiteral("/lrclib/api/get?token=secret&track_name=Other"));
    QSignalSpy fetched(m_client.get(), &NetworkLyricsClient::lyricsFetched);
    QVERIFY(m_client->fetch(QStringLiteral("Song"), QStringLiteral("Band"), QString(), 0));
    QVERIFY(fetched.wait());

    const QUrl url = m_server->requests().first().url;
    QCOMPARE(url.path(), QStringLiteral("/lrclib/api/get"));
    QCOMPARE(queryItemsOf(url), (Items{{QStringLiteral("track_name"), QStringLiteral("Song")},
                                       {QStringLiteral("artist_name"), QStringLiteral("Band")}}));
}

void TestNetworkLyricsClient::sameTrackIsAskedOncePerMinute()
{
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // The lambda captures now by reference, so moving now also moves the client's clock.
    m_client->setClock([&now]() { return now; });
    m_server->respondWith(LyricsTestServer::json(R"({"syncedLyrics":"[00:01]x"})"));
    enable();
    QSignalSpy fetched(m_client.get(), &NetworkLyricsClient::lyricsFetched);

    const QString song = QStringLiteral("Song");
    const QString band = QStringLiteral("Band");
    QVERIFY(m_client->fetch(song, band, QString(), 0));
    QVERIFY(fetched.wait());
    // Refused even with another album and length: only title and artist form the key.
    QVERIFY(!m_client->fetch(song, band, QStringLiteral("Other album"), 1000));

    // Keys are title and artist, compared with case.
    QVERIFY(m_client->fetch(QStringLiteral("song"), band, QString(), 0));
    QVERIFY(fetched.wait());
    QVERIFY(m_client->fetch(song, QStringLiteral("Other band"), QString(), 0));
    QVERIFY(fetched.wait());

    // 59 s later the repeat is still refused, and at 60 s it is allowed; that request starts a new
    // window, so the immediate repeat is refused again.
    now = now.addSecs(59);
    QVERIFY(!m_client->fetch(song, band, QString(), 0));
    now = now.addSecs(1);
    QVERIFY(m_client->fetch(song, band, QString(), 0));
    QVERIFY(fetched.wait());
    QVERIFY(!m_client->fetch(song, band, QString(), 0));

    QTest::qWait(50);
    // The requests were Song/Band, song/Band, Song/Other band, and Song/Band again after a minute:
    // four in all.
    QCOMPARE(m_server->requestCount(), 4);
    QCOMPARE(fetched.count(), 4);
}

void TestNetworkLyricsClient::laterLookupAbortsEarlierOne()
{
    // "First" never gets an answer, so only being cut off can end that lookup.
    m_server->respondWith([](const LyricsTestServer::Request &request) {
        if (QUrlQuery(request.url).queryItemValue(QStringLiteral("track_name")) ==
            QLatin1String("First"))
            return LyricsTestServer::silence();
        return LyricsTestServer::json(R"({"syncedLyrics":"[00:02]second"})");
    });
    enable();
    QSignalSpy fetched(m_client.get(), &NetworkLyricsClient::lyricsFetched);
    QSignalSpy failed(m_client.get(), &NetworkLyricsClient::fetchError);

    QVERIFY(m_client->fetch(QStringLiteral("First"), QStringLiteral("Band"), QString(), 0));
    // Waits until the first request has reached the server, so the second one replaces a lookup
    // that is really in flight.
    QTRY_COMPARE(m_server->requestCount(), 1);
    QVERIFY(m_client->fetch(QStringLiteral("Second"), QStringLiteral("Band"), QString(), 0));
    QVERIFY(fetched.wait());

    QTest::qWait(100);
    // The cut-off lookup emits neither signal: one lyricsFetched for "Second" and no fetchError.
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(fetched.at(0).at(0).toString(), QStringLiteral("[00:02]second"));
    QCOMPARE(failed.count(), 0);
    QVERIFY(!m_client->isLoading());
}

void TestNetworkLyricsClient::silentServerTimesOut()
{
    m_server->respondWith(LyricsTestServer::silence());
    enable();
    // A 300 ms timeout keeps the test short; the timeout must show up both as a warning and as the
    // error text.
    m_client->setTransferTimeout(300);
    QSignalSpy failed(m_client.get(), &NetworkLyricsClient::fetchError);
    QTest::ignoreMessage(QtWarningMsg, "Error: Request timed out");

    QVERIFY(m_client->fetch(QStringLiteral("Song"), QStringLiteral("Band"), QString(), 0));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Request timed out"));
    QVERIFY(!m_client->isLoading());
}

void TestNetworkLyricsClient::serverCheck_data()
{
    QTest::addColumn<LyricsTestServer::Response>("response");
    QTest::addColumn<bool>("expected");

    // "[]" counts as reachable although a fetch would call it invalid; a silent server counts as
    // unreachable once the 300 ms timeout has passed.
    QTest::newRow("answers") << LyricsTestServer::json("[]") << true;
    QTest::newRow("not found") << LyricsTestServer::status(404) << false;
    QTest::newRow("server error") << LyricsTestServer::status(500) << false;
    QTest::newRow("never answers") << LyricsTestServer::silence() << false;
}

void TestNetworkLyricsClient::serverCheck()
{
    QFETCH(LyricsTestServer::Response, response);
    QFETCH(bool, expected);

    m_server->respondWith(response);
    m_client->setTransferTimeout(300);
    QObject context;
    QList<bool> results;
    // Unlike fetch, verifyConnection requests this address with its own query unchanged.
    const QString address = m_server->address(QStringLiteral("/api/get?probe=1"));
    m_client->verifyConnection(address, &context, [&results](bool ok) { results << ok; });

    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
    QCOMPARE(results.first(), expected);
    QCOMPARE(m_server->requests().first().url.toString(), address);
    QCOMPARE(m_server->requests().first().headers.value("user-agent"),
             QByteArray("DDE-Shell-Tunebead/2.0"));
    // A server check does not set the loading flag.
    QVERIFY(!m_client->isLoading());
}

void TestNetworkLyricsClient::serverCheckNeedsCallbackAndContext()
{
    m_server->respondWith(LyricsTestServer::json("{}"));
    QObject context;
    bool called = false;
    const QString address = m_server->address(QStringLiteral("/"));
    // A missing context or a missing callback drops the check before any request, and the callback
    // is never called.
    m_client->verifyConnection(address, nullptr, [&called](bool) { called = true; });
    m_client->verifyConnection(address, &context, nullptr);
    QTest::qWait(100);
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(!called);
}

void TestNetworkLyricsClient::serverCheckDroppedWithContext()
{
    m_server->respondWith(LyricsTestServer::json("{}"));
    auto context = std::make_unique<QObject>();
    bool called = false;
    m_client->verifyConnection(m_server->address(QStringLiteral("/")), context.get(),
                               [&called](bool) { called = true; });
    // The context is destroyed before the reply arrives; the request is still sent, but the
    // callback is never called.
    context.reset();
    QTRY_COMPARE(m_server->requestCount(), 1);
    QTest::qWait(100);
    QVERIFY(!called);
}

void TestNetworkLyricsClient::destroyedWhileFetching()
{
    m_server->respondWith(LyricsTestServer::silence());
    enable();
    QVERIFY(m_client->fetch(QStringLiteral("Song"), QStringLiteral("Band"), QString(), 0));
    QTRY_COMPARE(m_server->requestCount(), 1);
    // Destroys the client while a request that the server never answers is still open; the wait
    // gives any late event a chance to run against the freed client.
    m_client.reset();
    QTest::qWait(50);
}

QTEST_GUILESS_MAIN(TestNetworkLyricsClient)

#include "tst_networklyricsclient.moc"
