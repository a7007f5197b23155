#include "coverserver.h"
#include "loadedapplet.h"

#include "playerprocess.h"
#include "testenvironment.h"

#include <QBuffer>
#include <QColor>
#include <QDBusObjectPath>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// The loaded applet turning a player's metadata into track, colour and lyrics requests: covers
// from files and web addresses, stale remote covers and lyrics dropped, Deepin Music's quirks.
class TestTunebeadAppletArtwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void localCover_colourFollowsTheArt_data();
    void localCover_colourFollowsTheArt();
    void sameArt_newTitle_keepsTheColour();
    void remoteCover_invalidAtOnceThenTheColour();
    void remoteCover_staleReplyDropped_data();
    void remoteCover_staleReplyDropped();
    void lyricsReference_data();
    void lyricsReference();
    void lyrics_notRequested_data();
    void lyrics_notRequested();
    void staleNetworkLyrics_dropped();
    void sameTrackAgain_keepsTheLookup();

private:
    QString coverFile(const QString &name, const QColor &color, const char *format = "PNG");
    bool setTrack(const QVariantMap &values);
    QObject *lyricsClient() const;
    QObject *networkClient() const;

    QTemporaryDir m_dir;
    std::unique_ptr<PlayerProcess> m_player;
    std::unique_ptr<LoadedApplet> m_applet;
};

namespace {

QByteArray png(const QColor &color)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QVariantMap track(const QString &title, const QVariantMap &extra = {})
{
    QVariantMap map = {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tunebead/track/1")))},
        {QStringLiteral("xesam:title"), title},
        {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Some Artist")}},
    };
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariantMap art(const QString &artUrl)
{
    return {{QStringLiteral("mpris:artUrl"), artUrl}};
}

QByteArray lyricsReply(const QString &text)
{
    return QByteArrayLiteral("{\"syncedLyrics\": \"") + text.toUtf8() + QByteArrayLiteral("\"}");
}

} // namespace

void TestTunebeadAppletArtwork::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
    QVERIFY(m_dir.isValid());
}

void TestTunebeadAppletArtwork::init()
{
    QTRY_VERIFY(!PlayerProcess::anyPlayerOnBus());
    const QString name =
        QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("Deepin"))
            ? QStringLiteral("DeepinMusic")
            : QStringLiteral("artful");
    m_player = std::make_unique<PlayerProcess>(name);
    QVERIFY(m_player->start());
    m_applet = std::make_unique<LoadedApplet>();
    QVERIFY2(m_applet->load(), qPrintable(m_applet->errorString()));
    // The first track's folder search ends away from this thread; each case starts after it.
    QTRY_VERIFY(!lyricsClient()->property("isLoading").toBool());
}

void TestTunebeadAppletArtwork::cleanup()
{
    m_applet.reset();
    m_player.reset();
}

QString TestTunebeadAppletArtwork::coverFile(const QString &name, const QColor &color,
                                             const char *format)
{
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(color);
    const QString path = m_dir.filePath(name);
    return image.save(path, format) ? path : QString();
}

bool TestTunebeadAppletArtwork::setTrack(const QVariantMap &values)
{
    return m_player->change({{QStringLiteral("Metadata"), values}});
}

QObject *TestTunebeadAppletArtwork::lyricsClient() const
{
    return m_applet->component("lyricsManager")->property("lyricsClient").value<QObject *>();
}

QObject *TestTunebeadAppletArtwork::networkClient() const
{
    return m_applet->component("networkLyricsClient");
}

void TestTunebeadAppletArtwork::localCover_colourFollowsTheArt_data()
{
    QTest::addColumn<bool>("asFileUrl");
    QTest::newRow("file URL") << true;
    QTest::newRow("plain path") << false;
}

void TestTunebeadAppletArtwork::localCover_colourFollowsTheArt()
{
    QFETCH(bool, asFileUrl);
    const QString path = coverFile(QStringLiteral("red cover.png"), Qt::red);
    QVERIFY(!path.isEmpty());
    const QString artUrl = asFileUrl ? QUrl::fromLocalFile(path).toString() : path;
    QSignalSpy artChanged(m_applet->object(), SIGNAL(artUrlChanged()));
    QSignalSpy colourChanged(m_applet->object(), SIGNAL(dominantColorChanged()));

    QVERIFY(setTrack(track(QStringLiteral("Red"), art(artUrl))));

    QTRY_COMPARE(m_applet->get("artUrl").toString(), artUrl);
    QCOMPARE(m_applet->get("dominantColor").value<QColor>(), QColor(255, 0, 0));
    QCOMPARE(artChanged.count(), 1);
    QCOMPARE(colourChanged.count(), 1);
}

void TestTunebeadAppletArtwork::sameArt_newTitle_keepsTheColour()
{
    const QString artUrl =
        QUrl::fromLocalFile(coverFile(QStringLiteral("blue.png"), Qt::blue)).toString();
    QVERIFY(setTrack(track(QStringLiteral("First"), art(artUrl))));
    QTRY_COMPARE(m_applet->get("title").toString(), QStringLiteral("First"));
    QSignalSpy colourChanged(m_applet->object(), SIGNAL(dominantColorChanged()));

    QVERIFY(setTrack(track(QStringLiteral("Second"), art(artUrl))));

    QTRY_COMPARE(m_applet->get("title").toString(), QStringLiteral("Second"));
    QCOMPARE(colourChanged.count(), 0);
    QCOMPARE(m_applet->get("dominantColor").value<QColor>(), QColor(0, 0, 255));
}

void TestTunebeadAppletArtwork::remoteCover_invalidAtOnceThenTheColour()
{
    CoverServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/cover.png"), png(QColor(0, 128, 0)));
    server.hold(QStringLiteral("/cover.png"));
    const QString artUrl = server.url(QStringLiteral("/cover.png"));
    const QString localUrl =
        QUrl::fromLocalFile(coverFile(QStringLiteral("white.png"), Qt::white)).toString();
    QVERIFY(setTrack(track(QStringLiteral("Local"), art(localUrl))));
    QTRY_COMPARE(m_applet->get("dominantColor").value<QColor>(), QColor(255, 255, 255));
    QSignalSpy requested(&server, &CoverServer::requested);

    QVERIFY(setTrack(track(QStringLiteral("Remote"), art(artUrl))));

    QTRY_COMPARE(m_applet->get("artUrl").toString(), artUrl);
    QCOMPARE(m_applet->get("dominantColor").value<QColor>(), QColor());
    QVERIFY(requested.count() > 0 || requested.wait(10000));
    server.release(QStringLiteral("/cover.png"));
    QTRY_COMPARE(m_applet->get("dominantColor").value<QColor>(), QColor(0, 128, 0));
}

void TestTunebeadAppletArtwork::remoteCover_staleReplyDropped_data()
{
    QTest::addColumn<bool>("nextIsRemote");
    QTest::newRow("next cover local") << false;
    QTest::newRow("next cover remote") << true;
}

// The reply for a cover that is no longer shown must not colour the next one.
void TestTunebeadAppletArtwork::remoteCover_staleReplyDropped()
{
    QFETCH(bool, nextIsRemote);
    CoverServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/old.png"), png(Qt::red));
    server.serve(QStringLiteral("/new.png"), png(Qt::blue));
    server.hold(QStringLiteral("/old.png"));
    QSignalSpy requested(&server, &CoverServer::requested);
    QVERIFY(setTrack(track(QStringLiteral("Old"), art(server.url(QStringLiteral("/old.png"))))));
    QVERIFY(requested.wait(10000));

    const QString next =
        nextIsRemote
            ? server.url(QStringLiteral("/new.png"))
            : QUrl::fromLocalFile(coverFile(QStringLiteral("new.png"), Qt::blue)).toString();
    QVERIFY(setTrack(track(QStringLiteral("New"), art(next))));
    QTRY_COMPARE(m_applet->get("dominantColor").value<QColor>(), QColor(0, 0, 255));
    QSignalSpy colourChanged(m_applet->object(), SIGNAL(dominantColorChanged()));
    server.release(QStringLiteral("/old.png"));
    QTest::qWait(200);

    QCOMPARE(colourChanged.count(), 0);
    QCOMPARE(m_applet->get("dominantColor").value<QColor>(), QColor(0, 0, 255));
}

void TestTunebeadAppletArtwork::lyricsReference_data()
{
    QTest::addColumn<QVariantMap>("extra");
    QTest::addColumn<QString>("reference");

    QTest::newRow("local file with an encoded space")
        << QVariantMap{{QStringLiteral("xesam:url"), QStringLiteral("file:///music/A%20Song.flac")}}
        << QStringLiteral("/music/A Song.flac");
    QTest::newRow("web address") << QVariantMap{{QStringLiteral("xesam:url"),
                                                 QStringLiteral("https://example.test/a.mp3")}}
                                 << QString();
    QTest::newRow("other player, cover only")
        << QVariantMap{{QStringLiteral("mpris:artUrl"),
                        QStringLiteral("file:///covers/abc123.jpg")}}
        << QString();
    QTest::newRow("Deepin Music cover hash")
        << QVariantMap{{QStringLiteral("mpris:artUrl"),
                        QStringLiteral("file:///covers/abc123.jpg")}}
        << QStringLiteral("__deepin_music_cache__:abc123");
    QTest::newRow("Deepin Music two suffixes")
        << QVariantMap{{QStringLiteral("mpris:artUrl"), QStringLiteral("/covers/ab12.cd.jpg")}}
        << QStringLiteral("__deepin_music_cache__:ab12.cd");
    QTest::newRow("Deepin Music default cover")
        << QVariantMap{{QStringLiteral("mpris:artUrl"),
                        QStringLiteral("file:///covers/default_cover.png")}}
        << QString();
    QTest::newRow("Deepin Music large default cover")
        << QVariantMap{{QStringLiteral("mpris:artUrl"),
                        QStringLiteral("file:///covers/default_cover_max.png")}}
        << QString();
    QTest::newRow("Deepin Music web address")
        << QVariantMap{{QStringLiteral("mpris:artUrl"),
                        QStringLiteral("file:///covers/abc123.jpg")},
                       {QStringLiteral("xesam:url"), QStringLiteral("https://example.test/a.mp3")}}
        << QString();
}

// What the lyrics client is asked to look for.
void TestTunebeadAppletArtwork::lyricsReference()
{
    QFETCH(QVariantMap, extra);
    QFETCH(QString, reference);
    QObject *client = lyricsClient();
    QVERIFY(client);
    QVERIFY(client->setProperty("musicFilePath", QStringLiteral("/nothing/yet")));

    QVERIFY(setTrack(track(QStringLiteral("Referenced"), extra)));

    QTRY_COMPARE(client->property("title").toString(), QStringLiteral("Referenced"));
    QCOMPARE(client->property("musicFilePath").toString(), reference);
}

void TestTunebeadAppletArtwork::lyrics_notRequested_data()
{
    QTest::addColumn<bool>("showLyrics");
    QTest::addColumn<QString>("title");
    QTest::newRow("lyrics off") << false << QStringLiteral("Quiet");
    QTest::newRow("no title") << true << QString();
}

void TestTunebeadAppletArtwork::lyrics_notRequested()
{
    QFETCH(bool, showLyrics);
    QFETCH(QString, title);
    QVERIFY(QMetaObject::invokeMethod(m_applet->object(), "setConfigValue",
                                      Q_ARG(QString, QStringLiteral("showLyrics")),
                                      Q_ARG(QVariant, showLyrics)));
    QObject *client = lyricsClient();
    const QString before = client->property("title").toString();

    QVERIFY(setTrack(track(title, {{QStringLiteral("xesam:album"), QStringLiteral("Marker")}})));

    QTRY_COMPARE(m_applet->get("album").toString(), QStringLiteral("Marker"));
    QCOMPARE(client->property("title").toString(), before);
    QVERIFY(client->property("album").toString() != QLatin1String("Marker"));
    QVERIFY(QMetaObject::invokeMethod(m_applet->object(), "setConfigValue",
                                      Q_ARG(QString, QStringLiteral("showLyrics")),
                                      Q_ARG(QVariant, true)));
}

// The lookup for the previous track is still under way when the next track (which never
// reaches the network: no artist) comes; its answer must not show.
void TestTunebeadAppletArtwork::staleNetworkLyrics_dropped()
{
    CoverServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/api/get"), lyricsReply(QStringLiteral("[00:01.00]old words")));
    server.hold(QStringLiteral("/api/get"));
    QObject *manager = m_applet->component("lyricsManager");
    QVERIFY(manager->setProperty("enableNetworkLyrics", true));
    QVERIFY(manager->setProperty("lyricsServerUrl", server.url(QStringLiteral("/api/get"))));
    QSignalSpy fetched(networkClient(), SIGNAL(lyricsFetched(QString)));
    QSignalSpy requested(&server, &CoverServer::requested);

    QVERIFY(setTrack(track(QStringLiteral("Old Song"))));
    QVERIFY(requested.wait(10000));
    QVERIFY(networkClient()->property("isLoading").toBool());
    QVariantMap next = track(QStringLiteral("Instrumental"));
    next.remove(QStringLiteral("xesam:artist"));
    QVERIFY(setTrack(next));
    QTRY_COMPARE(m_applet->get("title").toString(), QStringLiteral("Instrumental"));

    QVERIFY(!networkClient()->property("isLoading").toBool());
    server.release(QStringLiteral("/api/get"));
    QTest::qWait(200);
    QCOMPARE(fetched.count(), 0);
}

// More metadata for the same title and artist (a cover arriving late) keeps the lookup.
void TestTunebeadAppletArtwork::sameTrackAgain_keepsTheLookup()
{
    CoverServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/api/get"), lyricsReply(QStringLiteral("[00:01.00]words")));
    server.hold(QStringLiteral("/api/get"));
    QObject *manager = m_applet->component("lyricsManager");
    QVERIFY(manager->setProperty("enableNetworkLyrics", true));
    QVERIFY(manager->setProperty("lyricsServerUrl", server.url(QStringLiteral("/api/get"))));
    QSignalSpy fetched(networkClient(), SIGNAL(lyricsFetched(QString)));
    QSignalSpy requested(&server, &CoverServer::requested);

    QVERIFY(setTrack(track(QStringLiteral("Song"))));
    QVERIFY(requested.wait(10000));
    QVERIFY(setTrack(track(QStringLiteral("Song"), art(QStringLiteral("/covers/late.png")))));
    QTRY_COMPARE(m_applet->get("artUrl").toString(), QStringLiteral("/covers/late.png"));
    server.release(QStringLiteral("/api/get"));

    QVERIFY(fetched.wait(10000));
    QCOMPARE(fetched.constFirst().at(0).toString(), QStringLiteral("[00:01.00]words"));
    QCOMPARE(server.requestedPaths().size(), 1);
}

QTEST_GUILESS_MAIN(TestTunebeadAppletArtwork)
#include "tst_tunebeadappletartwork.moc"
