/*
 * Tests LyricsManager as the owner of a local LyricsClient and a NetworkLyricsClient that it keeps
 * in step with its own settings. Each test starts with a fresh fixture tree used as home, a local
 * test server whose default reply is one synced line, and a new manager. fetchTrack runs a lookup
 * through the manager and waits only until the folder walk ends. Tests can then check whether the
 * manager fell back to the network, what query reached the server and which lines the client
 * holds. The last two tests check that a server check passes its boolean result to a script
 * callback, and only after the reply handlers have returned.
 */
#include "lyrics/lyricsclient.h"
#include "lyrics/lyricsmanager.h"
#include "lyrics/networklyricsclient.h"

#include "fixturetree.h"
#include "lyricstestserver.h"

#include <QJSEngine>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <limits>
#include <memory>

class TestLyricsManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void ownsBothClients();
    void settingsPassToNetworkClient();
    void fetchLyricsHandsTrackToClient_data();
    void fetchLyricsHandsTrackToClient();
    void fetchLyricsWithoutTitleDoesNothing();
    void networkFallback_data();
    void networkFallback();
    void lateServerLyricsOfPreviousTrackAreDropped();
    void sameTrackReachesNetworkOncePerMinute();
    void fallbackNeedsBothSettings_data();
    void fallbackNeedsBothSettings();
    void serverCheckCallsScriptLater_data();
    void serverCheckCallsScriptLater();
    void serverCheckNeedsCallable();

private:
    LyricsClient *client() const;
    NetworkLyricsClient *network() const;
    void enableNetwork();
    void fetchTrack(const QString &title, const QString &artist = QStringLiteral("Band"));

    // Cleanup resets these in reverse order of creation: the manager and both clients first, then
    // the server they may be querying, and last the tree used as home.
    std::unique_ptr<FixtureTree> m_tree;
    std::unique_ptr<LyricsTestServer> m_server;
    std::unique_ptr<LyricsManager> m_manager;
};

void TestLyricsManager::init()
{
    m_tree = std::make_unique<FixtureTree>();
    // QVERIFY returns from init on failure, so the server and manager are never built on an
    // invalid tree.
    QVERIFY(m_tree->isValid());
    m_tree->useAsHome();
    m_server = std::make_unique<LyricsTestServer>();
    QVERIFY(m_server->listen());
    // Default reply for every test: one synced line at 17.12 s, which networkFallback expects to
    // load as the line "net" starting at 17120 ms.
    m_server->respondWith(LyricsTestServer::json(R"({"syncedLyrics":"[00:17.12]net"})"));
    m_manager = std::make_unique<LyricsManager>();
}

void TestLyricsManager::cleanup()
{
    m_manager.reset();
    m_server.reset();
    m_tree.reset();
}

LyricsClient *TestLyricsManager::client() const
{
    // qobject_cast yields null when the object is not a LyricsClient, and ownsBothClients asserts
    // that it is not null.
    return qobject_cast<LyricsClient *>(m_manager->lyricsClient());
}

NetworkLyricsClient *TestLyricsManager::network() const
{
    return qobject_cast<NetworkLyricsClient *>(m_manager->networkLyricsClient());
}

void TestLyricsManager::enableNetwork()
{
    // A fallback needs both settings, as fallbackNeedsBothSettings shows; the server path is
    // appended to the test server's own address.
    m_manager->setEnableNetworkLyrics(true);
    m_manager->setLyricsServerUrl(m_server->address(QStringLiteral("/api/get")));
}

void TestLyricsManager::fetchTrack(const QString &title, const QString &artist)
{
    // The spy is made before fetchLyrics so that a loading change emitted inside the call is not
    // missed.
    QSignalSpy loading(client(), &LyricsClient::isLoadingChanged);
    // 215000000 µs is 215 s, which reaches the server query as "215"; the folder searched for
    // local files is home/library in the fixture tree.
    m_manager->fetchLyrics(title, artist, QStringLiteral("Record"), 215000000, QString(),
                           m_tree->path(QStringLiteral("home/library")));
    // The folders are walked away from this thread; the fallback decision comes at the walk's
    // end, and the wait stops right there, before any server reply can be handled.
    if (client()->isLoading())
        QVERIFY(loading.wait());
    // Holds whether the walk ended inside fetchLyrics or only after the wait.
    QVERIFY(!client()->isLoading());
}

void TestLyricsManager::ownsBothClients()
{
    QVERIFY(client());
    QVERIFY(network());
    QCOMPARE(client()->parent(), m_manager.get());
    QCOMPARE(network()->parent(), m_manager.get());
    // Reading through the meta-object must give the same pointers as the accessors, so both
    // clients are exposed as QObject* properties.
    QCOMPARE(m_manager->property("lyricsClient").value<QObject *>(), client());
    QCOMPARE(m_manager->property("networkLyricsClient").value<QObject *>(), network());
    // Defaults: network lyrics off and no server URL.
    QVERIFY(!m_manager->enableNetworkLyrics());
    QVERIFY(m_manager->lyricsServerUrl().isEmpty());
}

void TestLyricsManager::settingsPassToNetworkClient()
{
    QSignalSpy enabled(m_manager.get(), &LyricsManager::enableNetworkLyricsChanged);
    QSignalSpy server(m_manager.get(), &LyricsManager::lyricsServerUrlChanged);
    const QString address = QStringLiteral("http://127.0.0.1:9/api/get");

    // Each value is set twice, yet each change signal must fire once, so an unchanged value emits
    // nothing.
    QVERIFY(m_manager->setProperty("enableNetworkLyrics", true));
    QVERIFY(m_manager->setProperty("enableNetworkLyrics", true));
    QVERIFY(m_manager->setProperty("lyricsServerUrl", address));
    QVERIFY(m_manager->setProperty("lyricsServerUrl", address));
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(server.count(), 1);
    // The manager's settings must also be passed on to its network client.
    QVERIFY(network()->enableNetworkLyrics());
    QCOMPARE(network()->serverUrl(), address);
}

void TestLyricsManager::fetchLyricsHandsTrackToClient_data()
{
    // Microseconds become milliseconds by truncating division: 1999 gives 1 and 999 gives 0, a
    // negative length gives 0, and a quotient too big for int is clamped to INT_MAX.
    QTest::addColumn<qint64>("lengthUs");
    QTest::addColumn<int>("durationMs");

    QTest::newRow("known") << qint64(215000000) << 215000;
    QTest::newRow("truncated") << qint64(1999) << 1;
    QTest::newRow("below a millisecond") << qint64(999) << 0;
    QTest::newRow("zero") << qint64(0) << 0;
    QTest::newRow("negative") << qint64(-5000) << 0;
    QTest::newRow("beyond int") << std::numeric_limits<qint64>::max()
                                << std::numeric_limits<int>::max();
}

void TestLyricsManager::fetchLyricsHandsTrackToClient()
{
    QFETCH(qint64, lengthUs);
    QFETCH(int, durationMs);

    // Records the order of the client's change signals during one fetchLyrics call; nothing is
    // awaited, so only signals emitted inside the call count.
    QStringList events;
    connect(client(), &LyricsClient::titleChanged, this,
            [&] { events << QStringLiteral("title"); });
    connect(client(), &LyricsClient::artistChanged, this,
            [&] { events << QStringLiteral("artist"); });
    connect(client(), &LyricsClient::albumChanged, this,
            [&] { events << QStringLiteral("album"); });
    connect(client(), &LyricsClient::musicDirectoryChanged, this,
            [&] { events << QStringLiteral("musicDirectory"); });
    connect(client(), &LyricsClient::durationChanged, this,
            [&] { events << QStringLiteral("duration"); });
    connect(client(), &LyricsClient::musicFilePathChanged, this,
            [&] { events << QStringLiteral("musicFilePath"); });
    // Only the switch to loading is recorded, as "fetch", and it must come after every field has
    // been set.
    connect(client(), &LyricsClient::isLoadingChanged, this, [&] {
        if (client()->isLoading())
            events << QStringLiteral("fetch");
    });

    const QString file = m_tree->path(QStringLiteral("home/album/song.mp3"));
    m_manager->fetchLyrics(QStringLiteral("Song"), QStringLiteral("Band"), QStringLiteral("Rec"),
                           lengthUs, file, QStringLiteral("/srv/music"));
    QStringList expected = {QStringLiteral("title"),    QStringLiteral("artist"),
                            QStringLiteral("album"),    QStringLiteral("musicDirectory"),
                            QStringLiteral("duration"), QStringLiteral("musicFilePath"),
                            QStringLiteral("fetch")};
    // A duration of 0 equals the value of a fresh client, so no durationChanged is expected.
    if (durationMs == 0)
        expected.removeOne(QStringLiteral("duration"));
    QCOMPARE(events, expected);
    QCOMPARE(client()->duration(), durationMs);
    QCOMPARE(client()->musicFilePath(), file);
    QCOMPARE(client()->musicDirectory(), QStringLiteral("/srv/music"));
}

void TestLyricsManager::fetchLyricsWithoutTitleDoesNothing()
{
    enableNetwork();
    QSignalSpy loading(client(), &LyricsClient::isLoadingChanged);
    // With no title nothing happens, even though network lyrics are enabled: no loading change,
    // the artist is left unset, and no request follows.
    m_manager->fetchLyrics(QString(), QStringLiteral("Band"), QString(), 1000000, QString(),
                           QString());
    QCOMPARE(loading.count(), 0);
    QVERIFY(client()->artist().isEmpty());
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(), 0);
}

void TestLyricsManager::networkFallback_data()
{
    QTest::addColumn<QByteArray>("localFile");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<int>("requests");

    // A .lrc without time tags counts as no local lyrics and still falls back; timed local lyrics,
    // or a missing artist, mean no request at all.
    QTest::newRow("nothing local") << QByteArray() << QStringLiteral("Band") << 1;
    QTest::newRow("local file without times")
        << QByteArray("words only\n") << QStringLiteral("Band") << 1;
    QTest::newRow("local lyrics") << QByteArray("[00:01.00]local\n") << QStringLiteral("Band") << 0;
    QTest::newRow("no artist") << QByteArray() << QString() << 0;
}

void TestLyricsManager::networkFallback()
{
    QFETCH(QByteArray, localFile);
    QFETCH(QString, artist);
    QFETCH(int, requests);

    // The name Song.lrc matches the title "Song" that fetchTrack looks for in home/library.
    if (!localFile.isEmpty())
        QVERIFY(m_tree->writeFile(QStringLiteral("home/library/Song.lrc"), localFile));
    enableNetwork();
    QSignalSpy fetched(network(), &NetworkLyricsClient::lyricsFetched);

    fetchTrack(QStringLiteral("Song"), artist);
    // Right after the walk the network client is loading exactly when one request is expected.
    QCOMPARE(network()->isLoading(), requests == 1);
    if (requests == 1) {
        QVERIFY(fetched.wait());
        QCOMPARE(fetched.at(0).at(0).toString(), QStringLiteral("[00:17.12]net"));
        // The query carries title, artist, album and the length in whole seconds: 215000000 µs →
        // 215000 ms → "215".
        const QUrlQuery query(m_server->requests().first().url);
        QCOMPARE(query.queryItemValue(QStringLiteral("track_name")), QStringLiteral("Song"));
        QCOMPARE(query.queryItemValue(QStringLiteral("artist_name")), artist);
        QCOMPARE(query.queryItemValue(QStringLiteral("album_name")), QStringLiteral("Record"));
        QCOMPARE(query.queryItemValue(QStringLiteral("duration")), QStringLiteral("215"));
    }
    // A short wait catches any extra request that a wrong fallback would send.
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(), requests);
    // Server lyrics are parsed like a file: two digits after the seconds are hundredths.
    QCOMPARE(client()->lineCount(), localFile.startsWith('[') || requests == 1 ? 1 : 0);
    if (requests == 1) {
        QCOMPARE(client()->lineAt(0), QStringLiteral("net"));
        QCOMPARE(client()->startTimeAt(0), 17120.0);
        // Lyrics loaded from the network name the server URL as their source.
        QCOMPARE(client()->lyrics().source, m_manager->lyricsServerUrl());
    }
}

void TestLyricsManager::lateServerLyricsOfPreviousTrackAreDropped()
{
    // Timed local lyrics for "Other" mean the second track needs no network lookup.
    QVERIFY(m_tree->writeFile(QStringLiteral("home/library/Other.lrc"), "[00:02.00]mine\n"));
    enableNetwork();
    QSignalSpy fetched(network(), &NetworkLyricsClient::lyricsFetched);

    // The reply for the first track could only arrive once the second track has been loaded;
    // the new track drops the lookup instead.
    fetchTrack(QStringLiteral("Song"));
    QVERIFY(network()->isLoading());
    fetchTrack(QStringLiteral("Other"));
    QVERIFY(!network()->isLoading());
    // Long enough for a late reply to the first track to arrive if it had not been dropped.
    QTest::qWait(100);
    QCOMPARE(fetched.count(), 0);
    QCOMPARE(client()->lineCount(), 1);
    QCOMPARE(client()->lineAt(0), QStringLiteral("mine"));
}

void TestLyricsManager::sameTrackReachesNetworkOncePerMinute()
{
    enableNetwork();
    QSignalSpy fetched(network(), &NetworkLyricsClient::lyricsFetched);
    fetchTrack(QStringLiteral("Song"));
    // After the first lookup is answered, the same title and artist are refused for a minute, so
    // the next two fetches start nothing.
    QTRY_COMPARE(fetched.count(), 1);
    fetchTrack(QStringLiteral("Song"));
    fetchTrack(QStringLiteral("Song"));
    QVERIFY(!network()->isLoading());

    // A different title is a new key and reaches the server, for two requests in total.
    fetchTrack(QStringLiteral("Other song"));
    QTRY_COMPARE(fetched.count(), 2);
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(), 2);
}

void TestLyricsManager::fallbackNeedsBothSettings_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("withServer");

    // Each row lacks at least one of the two settings; the case with both is covered by
    // networkFallback.
    QTest::newRow("neither") << false << false;
    QTest::newRow("enabled only") << true << false;
    QTest::newRow("server only") << false << true;
}

void TestLyricsManager::fallbackNeedsBothSettings()
{
    QFETCH(bool, enabled);
    QFETCH(bool, withServer);

    m_manager->setEnableNetworkLyrics(enabled);
    if (withServer)
        m_manager->setLyricsServerUrl(m_server->address(QStringLiteral("/api/get")));
    fetchTrack(QStringLiteral("Song"));
    QVERIFY(!network()->isLoading());
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(), 0);
}

void TestLyricsManager::serverCheckCallsScriptLater_data()
{
    QTest::addColumn<LyricsTestServer::Response>("response");
    QTest::addColumn<bool>("expected");

    // Any successful reply, even "{}", counts as reachable; a 404 does not.
    QTest::newRow("reachable") << LyricsTestServer::json("{}") << true;
    QTest::newRow("not found") << LyricsTestServer::status(404) << false;
}

void TestLyricsManager::serverCheckCallsScriptLater()
{
    QFETCH(LyricsTestServer::Response, response);
    QFETCH(bool, expected);

    m_server->respondWith(response);
    QJSEngine engine;
    // The script keeps calls and ok as globals so that the test can read them after the callback
    // runs.
    engine.evaluate(QStringLiteral("var calls = 0; var ok;"));
    const QJSValue callback =
        engine.evaluate(QStringLiteral("(function (result) { calls += 1; ok = result; })"));
    QVERIFY(callback.isCallable());
    const QString address = m_server->address(QStringLiteral("/api/get"));

    // Calling by name checks that verifyServerConnection can be invoked through the meta-object
    // with a QString and a QJSValue.
    QVERIFY(QMetaObject::invokeMethod(m_manager.get(), "verifyServerConnection",
                                      Q_ARG(QString, address), Q_ARG(QJSValue, callback)));
    // The callback is not run inside the call.
    QCOMPARE(engine.globalObject().property(QStringLiteral("calls")).toInt(), 0);

    // Connected after the client's own handler, so this runs once that handler has returned.
    QNetworkReply *reply = network()->findChild<QNetworkReply *>();
    // The reply is found as a child of the network client.
    QVERIFY(reply);
    // -1 marks a handler that never ran; it must record 0, so the script call comes only after the
    // finished handlers.
    int callsWhenReplyFinished = -1;
    connect(reply, &QNetworkReply::finished, this, [&]() {
        callsWhenReplyFinished = engine.globalObject().property(QStringLiteral("calls")).toInt();
    });

    QTRY_COMPARE(engine.globalObject().property(QStringLiteral("calls")).toInt(), 1);
    QCOMPARE(callsWhenReplyFinished, 0);
    // The result must reach the script as a real boolean, not as undefined.
    QVERIFY(engine.globalObject().property(QStringLiteral("ok")).isBool());
    QCOMPARE(engine.globalObject().property(QStringLiteral("ok")).toBool(), expected);
    // The check requests the given address unchanged.
    QCOMPARE(m_server->requests().first().url.toString(), address);
}

void TestLyricsManager::serverCheckNeedsCallable()
{
    QJSEngine engine;
    // 42 is not callable and a default QJSValue is undefined, so both checks are dropped before
    // any request.
    m_manager->verifyServerConnection(m_server->address(QStringLiteral("/")),
                                      engine.toScriptValue(42));
    m_manager->verifyServerConnection(m_server->address(QStringLiteral("/")), QJSValue());
    QTest::qWait(100);
    QCOMPARE(m_server->requestCount(), 0);
}

QTEST_GUILESS_MAIN(TestLyricsManager)

#include "tst_lyricsmanager.moc"
