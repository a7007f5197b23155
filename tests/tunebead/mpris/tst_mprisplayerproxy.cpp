/*
 * Tests MprisPlayerProxy against PlayerProcess, a scripted MPRIS player running on the test's
 * private bus. Each test starts its own player, builds a proxy with makeProxy, and changes the
 * player through change, remove and the emit calls. It then checks what the proxy caches and
 * relays, and which D-Bus calls the player logged in calls(). settle serves as a barrier, so that
 * a test can check the proxy only after the player's earlier signals have been handled. readBack
 * gives the conversion rows one way to name the value they check, whether it arrived by
 * PropertiesChanged, Get or GetAll.
 */
#include "mpris/mprisplayerproxy.h"

#include "playerprocess.h"
#include "testenvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using ProxyAction = std::function<void(MprisPlayerProxy &)>;
// Lets a QTest data column hold the lambdas the table tests run on a proxy.
Q_DECLARE_METATYPE(ProxyAction)

namespace {

// Used both in the expected call-log strings and as the first argument of PropertiesChanged.
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The caller owns the proxy through the unique_ptr, since no Qt parent is given.
std::unique_ptr<MprisPlayerProxy> makeProxy(const QString &busName)
{
    // /org/mpris/MediaPlayer2 is the object path MPRIS players use.
    return std::make_unique<MprisPlayerProxy>(busName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                              QDBusConnection::sessionBus(), nullptr);
}

// Every signal the player sent before this one has been handled once it arrives.
bool settle(PlayerProcess &player, MprisPlayerProxy &proxy)
{
    // Returns false if the player cannot emit or the relay takes longer than 5 s. The -1 only
    // marks this as the barrier signal.
    QSignalSpy seeked(&proxy, &MprisPlayerProxy::Seeked);
    return player.emitSeeked(-1) && seeked.wait(5000);
}

// Builds a D-Bus structure of two strings, used as a Metadata value of the wrong shape.
QVariant structure(const QString &first, const QString &second)
{
    QDBusArgument argument;
    argument.beginStructure();
    argument << first << second;
    argument.endStructure();
    return QVariant::fromValue(argument);
}

// Builds a one-entry map of string to string, rather than the string-to-variant map MPRIS metadata
// uses.
QVariant stringDictionary(const QString &key, const QString &value)
{
    QDBusArgument argument;
    argument.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
    argument.beginMapEntry();
    argument << key << value;
    argument.endMapEntry();
    argument.endMap();
    return QVariant::fromValue(argument);
}

// A value as the applet reads it: a getter, or one metadata entry ("metadata:xesam:artist").
QVariant readBack(const MprisPlayerProxy &proxy, const QString &what)
{
    // The keys name the getters the conversion rows read. Any "what" without the prefix must be
    // one of these three.
    static const QHash<QString, std::function<QVariant(const MprisPlayerProxy &)>> getters = {
        {QStringLiteral("volume"),
         [](const MprisPlayerProxy &p) {
             return QVariant(p.volume());
         }},
        {QStringLiteral("playbackStatus"),
         [](const MprisPlayerProxy &p) {
             return QVariant(p.playbackStatus());
         }},
        {QStringLiteral("metadata"),
         [](const MprisPlayerProxy &p) {
             return QVariant(p.metadata());
         }},
    };
    const QString prefix = QStringLiteral("metadata:");
    // For example "metadata:xesam:artist" looks up the xesam:artist entry.
    if (what.startsWith(prefix))
        return proxy.metadata().value(what.mid(prefix.size()));
    return getters.value(what)(proxy);
}

} // namespace

class TestMprisPlayerProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // Checks the order of the methods the proxy's meta-object declares and that it declares no
    // properties.
    void metaObject_declaresSignalsThenCommands();
    void construction_readsEverythingWithOneGetAll();
    void construction_withoutOwner_isInvalid();
    void getters_afterFailedGetAll_askUntilCached();
    void getters_askOnceForPropertyNeverExposed();
    void identity_readOnceAndOnChange();
    void requestPosition_answersWithoutWaiting();
    void commands_sentWhateverTheCapabilities_data();
    void commands_sentWhateverTheCapabilities();
    void setters_leaveCacheUntilAnnounced_data();
    void setters_leaveCacheUntilAnnounced();
    void invalidatedMetadata_fetchedAgainAsMap();
    void changedMetadata_cachedAsMapRelayedAsReceived();
    void seeked_relayedOnceWithoutTouchingPosition();
    void seeked_relayedOnceAfterListenersComeAndGo();
    void refreshPosition_keepsLastValueWhenGetFails();
    void oddTypes_followConversionRules_data();
    void oddTypes_followConversionRules();
};

void TestMprisPlayerProxy::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
}

void TestMprisPlayerProxy::metaObject_declaresSignalsThenCommands()
{
    const QMetaObject &meta = MprisPlayerProxy::staticMetaObject;
    QStringList methods;
    // Starting at methodOffset leaves out the methods inherited from QObject.
    for (int index = meta.methodOffset(); index < meta.methodCount(); ++index)
        methods.append(QString::fromLatin1(meta.method(index).methodSignature()));

    QCOMPARE(methods,
             QStringList({QStringLiteral("Seeked(qlonglong)"),
                          QStringLiteral("mprisPropertiesChanged(QString,QVariantMap,QStringList)"),
                          QStringLiteral("positionReceived(qlonglong)"),
                          QStringLiteral("identityChanged()"), QStringLiteral("Next()"),
                          QStringLiteral("Previous()"), QStringLiteral("Pause()"),
                          QStringLiteral("PlayPause()"), QStringLiteral("Stop()"),
                          QStringLiteral("Play()"), QStringLiteral("Seek(qlonglong)"),
                          QStringLiteral("SetPosition(QDBusObjectPath,qlonglong)"),
                          QStringLiteral("OpenUri(QString)"),
                          QStringLiteral("onPropertiesChanged(QDBusMessage)"),
                          QStringLiteral("onSeeked()")}));
    // The last declared method, onSeeked, is private.
    QCOMPARE(meta.method(meta.methodCount() - 1).access(), QMetaMethod::Private);
    // Equal counts mean the proxy adds no Q_PROPERTY of its own.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
}

// Construction makes exactly one GetAll on the Player interface and one Get of Identity. After
// that, every getter below is served from the cache, so the log still holds just those two calls.
void TestMprisPlayerProxy::construction_readsEverythingWithOneGetAll()
{
    PlayerProcess player(QStringLiteral("alpha"));
    QVERIFY(player.start());
    const auto proxy = makeProxy(player.busName());
    QVERIFY(proxy->isValid());

    QCOMPARE(proxy->playbackStatus(), QStringLiteral("Paused"));
    QCOMPARE(proxy->loopStatus(), QStringLiteral("None"));
    QCOMPARE(proxy->shuffle(), false);
    // 0.75 is the player's default volume; the other values are its defaults too.
    QCOMPARE(proxy->volume(), 0.75);
    QCOMPARE(proxy->position(), 0);
    QCOMPARE(proxy->rate(), 1.0);
    QCOMPARE(proxy->minimumRate(), 1.0);
    QCOMPARE(proxy->maximumRate(), 1.0);
    QVERIFY(proxy->canGoNext() && proxy->canGoPrevious() && proxy->canPlay() && proxy->canPause() &&
            proxy->canSeek() && proxy->canControl());
    const QVariantMap metadata = proxy->metadata();
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")), QStringLiteral("Song of alpha"));
    QCOMPARE(metadata.value(QStringLiteral("xesam:artist")),
             QStringList{QStringLiteral("Singer of alpha")});
    QCOMPARE(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 180000000);
    QCOMPARE(qvariant_cast<QDBusObjectPath>(metadata.value(QStringLiteral("mpris:trackid"))),
             QDBusObjectPath(QStringLiteral("/org/tunebead/track/1")));

    // An empty cached position and the other values came from GetAll alone; no per-property Get
    // was made.
    QCOMPARE(player.calls(), QStringList({QStringLiteral("GetAll ") + PlayerInterface,
                                          QStringLiteral("Get org.mpris.MediaPlayer2 Identity")}));
}

void TestMprisPlayerProxy::construction_withoutOwner_isInvalid()
{
    // No process owns this name, so the proxy is invalid and its getters return empty values.
    const auto proxy = makeProxy(QStringLiteral("org.mpris.MediaPlayer2.nobody"));
    QVERIFY(!proxy->isValid());
    QCOMPARE(proxy->playbackStatus(), QString());
    QCOMPARE(proxy->metadata(), QVariantMap());
}

void TestMprisPlayerProxy::getters_afterFailedGetAll_askUntilCached()
{
    PlayerProcess player(QStringLiteral("refusing"), {QStringLiteral("--defer")});
    QVERIFY(player.start());
    // GetAll is made to fail before the player is published, so the proxy's GetAll at construction
    // fails.
    QVERIFY(player.failGetAll(true));
    QVERIFY(player.publish());
    const auto proxy = makeProxy(player.busName());
    QVERIFY(proxy->isValid());
    // Drops the calls made at construction, so only the getter calls below are counted.
    QVERIFY(player.clearCalls());

    // The first read falls back to Get and caches the answer; the second read makes no call.
    QCOMPARE(proxy->playbackStatus(), QStringLiteral("Paused"));
    QCOMPARE(proxy->playbackStatus(), QStringLiteral("Paused"));
    QCOMPARE(player.calls(),
             QStringList{QStringLiteral("Get %1 PlaybackStatus").arg(PlayerInterface)});
}

// Browsers lack LoopStatus and Shuffle: asked once, and again once the player reports it.
void TestMprisPlayerProxy::getters_askOnceForPropertyNeverExposed()
{
    // Without LoopStatus the first getter asks once and remembers that nothing came back. A later
    // invalidation makes it ask again, giving two Gets in all.
    PlayerProcess player(QStringLiteral("noloop"));
    QVERIFY(player.start());
    QVERIFY(player.remove({QStringLiteral("LoopStatus")}));
    const auto proxy = makeProxy(player.busName());
    QVERIFY(player.clearCalls());

    QCOMPARE(proxy->loopStatus(), QString());
    QCOMPARE(proxy->loopStatus(), QString());
    const QString get = QStringLiteral("Get %1 LoopStatus").arg(PlayerInterface);
    QCOMPARE(player.calls(), QStringList{get});

    QSignalSpy relayed(proxy.get(), &MprisPlayerProxy::mprisPropertiesChanged);
    // Sets the value without announcing it, so only the invalidation emitted next tells the proxy.
    QVERIFY(player.change({{QStringLiteral("LoopStatus"), QStringLiteral("Track")}}, {}, false));
    QVERIFY(player.emitPropertiesChanged(
        {PlayerInterface, QVariantMap(), QStringList{QStringLiteral("LoopStatus")}}));
    QVERIFY(relayed.wait(5000));
    QCOMPARE(proxy->loopStatus(), QStringLiteral("Track"));
    QCOMPARE(player.calls(), QStringList({get, get}));
}

void TestMprisPlayerProxy::identity_readOnceAndOnChange()
{
    // Identity is read at construction and again only when the root interface announces a new
    // value.
    PlayerProcess player(QStringLiteral("named"), {QStringLiteral("--identity=First Name")});
    QVERIFY(player.start());
    const auto proxy = makeProxy(player.busName());
    QCOMPARE(proxy->identity(), QStringLiteral("First Name"));
    QCOMPARE(proxy->identity(), QStringLiteral("First Name"));
    QCOMPARE(player.calls().count(QStringLiteral("Get org.mpris.MediaPlayer2 Identity")), 1);

    QSignalSpy changed(proxy.get(), &MprisPlayerProxy::identityChanged);
    QVERIFY(player.change({{QStringLiteral("Identity"), QStringLiteral("Second Name")}}, {}, true,
                          PlayerProcess::RootInterface));
    QVERIFY(changed.wait(5000));
    QCOMPARE(proxy->identity(), QStringLiteral("Second Name"));
    // The new name came inside the signal, so no second Get was made.
    QCOMPARE(player.calls().count(QStringLiteral("Get org.mpris.MediaPlayer2 Identity")), 1);
}

void TestMprisPlayerProxy::requestPosition_answersWithoutWaiting()
{
    PlayerProcess player(QStringLiteral("asked"));
    QVERIFY(player.start());
    const auto proxy = makeProxy(player.busName());
    // The position is changed silently, so only the request can bring it in.
    QVERIFY(player.change({{QStringLiteral("Position"), QVariant::fromValue<qint64>(7000000)}}, {},
                          false));
    QSignalSpy received(proxy.get(), &MprisPlayerProxy::positionReceived);

    // Asynchronous: nothing is emitted before control returns to the event loop, then
    // positionReceived carries 7000000 and position() holds it.
    proxy->requestPosition();
    QCOMPARE(received.count(), 0);
    QVERIFY(received.wait(5000));
    QCOMPARE(received.constFirst().at(0).toLongLong(), 7000000);
    QCOMPARE(proxy->position(), 7000000);
}

// Every command reaches the player even with all six capability flags false, so the proxy does no
// gating on them. The expected string is the player's log entry: the method name followed by its
// arguments.
void TestMprisPlayerProxy::commands_sentWhateverTheCapabilities_data()
{
    QTest::addColumn<ProxyAction>("command");
    QTest::addColumn<QString>("received");

    QTest::newRow("Next") << ProxyAction([](MprisPlayerProxy &p) { p.Next(); })
                          << QStringLiteral("Next");
    QTest::newRow("Previous") << ProxyAction([](MprisPlayerProxy &p) { p.Previous(); })
                              << QStringLiteral("Previous");
    QTest::newRow("Pause") << ProxyAction([](MprisPlayerProxy &p) { p.Pause(); })
                           << QStringLiteral("Pause");
    QTest::newRow("PlayPause") << ProxyAction([](MprisPlayerProxy &p) { p.PlayPause(); })
                               << QStringLiteral("PlayPause");
    QTest::newRow("Stop") << ProxyAction([](MprisPlayerProxy &p) { p.Stop(); })
                          << QStringLiteral("Stop");
    QTest::newRow("Play") << ProxyAction([](MprisPlayerProxy &p) { p.Play(); })
                          << QStringLiteral("Play");
    // A negative offset is passed through unchanged.
    QTest::newRow("Seek backwards") << ProxyAction([](MprisPlayerProxy &p) { p.Seek(-5000000); })
                                    << QStringLiteral("Seek -5000000");
    QTest::newRow("SetPosition") << ProxyAction([](MprisPlayerProxy &p) {
        p.SetPosition(QDBusObjectPath(QStringLiteral("/org/tunebead/track/1")), 42000000);
    }) << QStringLiteral("SetPosition /org/tunebead/track/1 42000000");
    QTest::newRow("OpenUri") << ProxyAction([](MprisPlayerProxy &p) {
        p.OpenUri(QStringLiteral("file:///music/a.flac"));
    }) << QStringLiteral("OpenUri file:///music/a.flac");
}

void TestMprisPlayerProxy::commands_sentWhateverTheCapabilities()
{
    QFETCH(ProxyAction, command);
    QFETCH(QString, received);

    PlayerProcess player(QStringLiteral("incapable"));
    QVERIFY(player.start());
    QVERIFY(player.change({{QStringLiteral("CanGoNext"), false},
                           {QStringLiteral("CanGoPrevious"), false},
                           {QStringLiteral("CanPlay"), false},
                           {QStringLiteral("CanPause"), false},
                           {QStringLiteral("CanSeek"), false},
                           {QStringLiteral("CanControl"), false}},
                          {}, false));
    // Created after the flags are cleared, so the proxy's GetAll sees them all false.
    const auto proxy = makeProxy(player.busName());
    QVERIFY(player.clearCalls());

    command(*proxy);
    QCOMPARE(player.calls(), QStringList{received});
}

// Each setter sends one Set but leaves the cached value as it was until the player announces the
// change. A rate of 4 is sent even though the maximum rate is 1.
void TestMprisPlayerProxy::setters_leaveCacheUntilAnnounced_data()
{
    QTest::addColumn<ProxyAction>("setter");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<QVariant>("announced");

    QTest::newRow("volume") << ProxyAction([](MprisPlayerProxy &p) { p.setVolume(0.5); })
                            << QStringLiteral("Set %1 Volume 0.5").arg(PlayerInterface)
                            << QStringLiteral("Volume") << QVariant(0.75) << QVariant(0.5);
    QTest::newRow("rate beyond the maximum")
        << ProxyAction([](MprisPlayerProxy &p) { p.setRate(4.0); })
        << QStringLiteral("Set %1 Rate 4").arg(PlayerInterface) << QStringLiteral("Rate")
        << QVariant(1.0) << QVariant(4.0);
    QTest::newRow("loop status") << ProxyAction([](MprisPlayerProxy &p) {
        p.setLoopStatus(QStringLiteral("Track"));
    }) << QStringLiteral("Set %1 LoopStatus Track").arg(PlayerInterface)
                                 << QStringLiteral("LoopStatus") << QVariant(QStringLiteral("None"))
                                 << QVariant(QStringLiteral("Track"));
    QTest::newRow("shuffle") << ProxyAction([](MprisPlayerProxy &p) { p.setShuffle(true); })
                             << QStringLiteral("Set %1 Shuffle true").arg(PlayerInterface)
                             << QStringLiteral("Shuffle") << QVariant(false) << QVariant(true);
}

void TestMprisPlayerProxy::setters_leaveCacheUntilAnnounced()
{
    QFETCH(ProxyAction, setter);
    QFETCH(QString, received);
    QFETCH(QString, property);
    QFETCH(QVariant, before);
    QFETCH(QVariant, announced);

    PlayerProcess player(QStringLiteral("settable"));
    QVERIFY(player.start());
    const auto proxy = makeProxy(player.busName());
    QVERIFY(player.clearCalls());

    setter(*proxy);
    QCOMPARE(player.calls(), QStringList{received});
    // After the barrier, any reply or signal caused by the Set has been handled, and the cache
    // must still hold the old value.
    QVERIFY(settle(player, *proxy));
    QCOMPARE(proxy->getProperty(property), before);

    // Without the extra arguments, change announces the new value, which the cache must then take.
    QVERIFY(player.change({{property, announced}}));
    QVERIFY(settle(player, *proxy));
    QCOMPARE(proxy->getProperty(property), announced);
}

// Metadata changes silently and is then invalidated, so the proxy has to fetch it with one Get. It
// must cache the result as a QVariantMap, not as the raw D-Bus argument.
void TestMprisPlayerProxy::invalidatedMetadata_fetchedAgainAsMap()
{
    PlayerProcess player(QStringLiteral("invalidating"));
    QVERIFY(player.start());
    const auto proxy = makeProxy(player.busName());
    const QVariantMap changed = {{QStringLiteral("xesam:title"), QStringLiteral("Second song")}};
    QVERIFY(player.change({{QStringLiteral("Metadata"), changed}}, {}, false));
    QVERIFY(player.change({}, {QStringLiteral("Metadata")}));
    QVERIFY(settle(player, *proxy));
    // Clears the log so that only the refetch counts.
    QVERIFY(player.clearCalls());

    QCOMPARE(proxy->getProperty(QStringLiteral("Metadata")).metaType(),
             QMetaType::fromType<QVariantMap>());
    QCOMPARE(proxy->metadata(), changed);
    QCOMPARE(player.calls(), QStringList{QStringLiteral("Get %1 Metadata").arg(PlayerInterface)});
}

// The relayed signal passes the player's arguments on as received, with Metadata still a
// QDBusArgument, while the cache holds it as a QVariantMap.
void TestMprisPlayerProxy::changedMetadata_cachedAsMapRelayedAsReceived()
{
    PlayerProcess player(QStringLiteral("changing"));
    QVERIFY(player.start());
    const auto proxy = makeProxy(player.busName());
    QSignalSpy relayed(proxy.get(), &MprisPlayerProxy::mprisPropertiesChanged);
    const QVariantMap changed = {{QStringLiteral("xesam:title"), QStringLiteral("Next song")}};

    QVERIFY(player.change({{QStringLiteral("Metadata"), changed}}));
    QVERIFY(relayed.wait(5000));

    QCOMPARE(relayed.count(), 1);
    QCOMPARE(relayed.at(0).at(0).toString(), PlayerInterface);
    const QVariantMap changedProperties = relayed.at(0).at(1).toMap();
    QCOMPARE(changedProperties.value(QStringLiteral("Metadata")).metaType(),
             QMetaType::fromType<QDBusArgument>());
    QCOMPARE(proxy->getProperty(QStringLiteral("Metadata")).metaType(),
             QMetaType::fromType<QVariantMap>());
    QCOMPARE(proxy->metadata(), changed);
}

// Seeked is relayed once with its argument, but the cached position stays at the GetAll value 0
// until refreshPosition.
void TestMprisPlayerProxy::seeked_relayedOnceWithoutTouchingPosition()
{
    PlayerProcess player(QStringLiteral("seeking"));
    QVERIFY(player.start());
    const auto proxy = makeProxy(player.busName());
    QVERIFY(player.change({{QStringLiteral("Position"), QVariant::fromValue<qint64>(30000000)}}, {},
                          false));
    QSignalSpy seeked(proxy.get(), &MprisPlayerProxy::Seeked);
    QSignalSpy relayed(proxy.get(), &MprisPlayerProxy::mprisPropertiesChanged);

    QVERIFY(player.emitSeeked(30000000));
    // A later signal to wait on. settle is not used here because its own Seeked would be counted.
    QVERIFY(player.change({{QStringLiteral("Rate"), 1.0}}));
    QVERIFY(relayed.wait(5000));

    QCOMPARE(seeked.count(), 1);
    QCOMPARE(seeked.at(0).at(0).toLongLong(), 30000000);
    QCOMPARE(proxy->position(), 0);
    proxy->refreshPosition();
    QCOMPARE(proxy->position(), 30000000);
}

// After a listener connects to Seeked and goes away again, a new listener must still get each
// Seeked exactly once.
void TestMprisPlayerProxy::seeked_relayedOnceAfterListenersComeAndGo()
{
    PlayerProcess player(QStringLiteral("relistened"));
    QVERIFY(player.start());
    const auto proxy = makeProxy(player.busName());
    // The applet drops every connection to a proxy and makes them again when it switches.
    {
        QSignalSpy earlier(proxy.get(), &MprisPlayerProxy::Seeked);
    }
    QSignalSpy seeked(proxy.get(), &MprisPlayerProxy::Seeked);
    QSignalSpy relayed(proxy.get(), &MprisPlayerProxy::mprisPropertiesChanged);

    QVERIFY(player.emitSeeked(12000000));
    QVERIFY(player.change({{QStringLiteral("Rate"), 1.0}}));
    QVERIFY(relayed.wait(5000));

    QCOMPARE(seeked.count(), 1);
    QCOMPARE(seeked.at(0).at(0).toLongLong(), 12000000);
}

void TestMprisPlayerProxy::refreshPosition_keepsLastValueWhenGetFails()
{
    PlayerProcess player(QStringLiteral("forgetful"));
    QVERIFY(player.start());
    const auto proxy = makeProxy(player.busName());
    QVERIFY(player.change({{QStringLiteral("Position"), QVariant::fromValue<qint64>(7000000)}}, {},
                          false));
    proxy->refreshPosition();
    QCOMPARE(proxy->position(), 7000000);

    // With Position gone, the Get fails and refreshPosition keeps 7000000.
    QVERIFY(player.remove({QStringLiteral("Position")}));
    proxy->refreshPosition();
    QCOMPARE(proxy->position(), 7000000);
}

// stored is set on the player and removed is dropped from it. arguments replaces the usual
// PropertiesChanged arguments (interface, stored, removed) when it is not empty. read names what
// readBack checks, and relayed says whether the proxy re-emits the signal.
void TestMprisPlayerProxy::oddTypes_followConversionRules_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("relayed");

    const auto metadata = [](const QString &key, const QVariant &value) {
        return QVariantMap{{QStringLiteral("Metadata"), QVariantMap{{key, value}}}};
    };
    const QString artist = QStringLiteral("xesam:artist");
    const QString length = QStringLiteral("mpris:length");
    const QString trackId = QStringLiteral("mpris:trackid");
    const QVariantMap quieter = {{QStringLiteral("Volume"), 0.25}};

    // A plain string is kept as a string, not turned into a list.
    QTest::newRow("artist as a plain string")
        << metadata(artist, QStringLiteral("Solo")) << QStringList() << QVariantList()
        << QStringLiteral("metadata:") + artist << QVariant(QStringLiteral("Solo")) << true;
    // Lengths keep whatever numeric type the player sent, as do the uint64 and double rows.
    QTest::newRow("length as int32")
        << metadata(length, 5000000) << QStringList() << QVariantList()
        << QStringLiteral("metadata:") + length << QVariant(5000000) << true;
    QTest::newRow("length as uint64")
        << metadata(length, QVariant::fromValue<quint64>(5000000)) << QStringList()
        << QVariantList() << QStringLiteral("metadata:") + length
        << QVariant::fromValue<quint64>(5000000) << true;
    QTest::newRow("length as double")
        << metadata(length, 5000000.0) << QStringList() << QVariantList()
        << QStringLiteral("metadata:") + length << QVariant(5000000.0) << true;
    QTest::newRow("track id as a string")
        << metadata(trackId, QStringLiteral("/org/tunebead/track/9")) << QStringList()
        << QVariantList() << QStringLiteral("metadata:") + trackId
        << QVariant(QStringLiteral("/org/tunebead/track/9")) << true;
    // An int32 volume is read as the double 1.0.
    QTest::newRow("volume as int32")
        << QVariantMap{{QStringLiteral("Volume"), 1}} << QStringList() << QVariantList()
        << QStringLiteral("volume") << QVariant(1.0) << true;
    // A Metadata value that is not a map, as in this and the next two rows, reads as an empty map.
    QTest::newRow("metadata as a string")
        << QVariantMap{{QStringLiteral("Metadata"), QStringLiteral("Song")}} << QStringList()
        << QVariantList() << QStringLiteral("metadata") << QVariant(QVariantMap()) << true;
    QTest::newRow("metadata as a string array")
        << QVariantMap{{QStringLiteral("Metadata"), QStringList{QStringLiteral("Song")}}}
        << QStringList() << QVariantList() << QStringLiteral("metadata") << QVariant(QVariantMap())
        << true;
    QTest::newRow("metadata as a structure")
        << QVariantMap{{QStringLiteral("Metadata"),
                        structure(QStringLiteral("xesam:title"), QStringLiteral("Song"))}}
        << QStringList() << QVariantList() << QStringLiteral("metadata") << QVariant(QVariantMap())
        << true;
    // A map of strings is accepted as metadata.
    QTest::newRow("metadata as a dictionary of strings")
        << QVariantMap{{QStringLiteral("Metadata"),
                        stringDictionary(QStringLiteral("xesam:title"), QStringLiteral("Song"))}}
        << QStringList() << QVariantList() << QStringLiteral("metadata:xesam:title")
        << QVariant(QStringLiteral("Song")) << true;
    QTest::newRow("metadata missing")
        << QVariantMap() << QStringList{QStringLiteral("Metadata")} << QVariantList()
        << QStringLiteral("metadata") << QVariant(QVariantMap()) << true;

    // The next three signals have the wrong argument count, a non-string interface, or the root
    // interface. None is relayed, and the volume keeps its default 0.75.
    QTest::newRow("signal with two arguments")
        << QVariantMap() << QStringList() << QVariantList{PlayerInterface, quieter}
        << QStringLiteral("volume") << QVariant(0.75) << false;
    QTest::newRow("signal naming the interface with a number")
        << QVariantMap() << QStringList() << QVariantList{7, quieter, QStringList()}
        << QStringLiteral("volume") << QVariant(0.75) << false;
    QTest::newRow("signal for the root interface")
        << QVariantMap() << QStringList()
        << QVariantList{QStringLiteral("org.mpris.MediaPlayer2"),
                        QVariantMap{{QStringLiteral("Identity"), QStringLiteral("Other")},
                                    {QStringLiteral("Volume"), 0.25}},
                        QStringList()}
        << QStringLiteral("volume") << QVariant(0.75) << false;
    // Relayed, but a string in place of the changes leaves the volume at 0.75.
    QTest::newRow("signal with a string for the changes")
        << QVariantMap() << QStringList()
        << QVariantList{PlayerInterface, QStringLiteral("Volume"), QStringList()}
        << QStringLiteral("volume") << QVariant(0.75) << true;
    QTest::newRow("signal with string changes")
        << QVariantMap() << QStringList()
        << QVariantList{PlayerInterface,
                        stringDictionary(QStringLiteral("PlaybackStatus"),
                                         QStringLiteral("Playing")),
                        QStringList()}
        << QStringLiteral("playbackStatus") << QVariant(QStringLiteral("Playing")) << true;
    // A string in place of the invalidated list still lets the changes apply, giving 0.25.
    QTest::newRow("signal with a string for the invalidated names")
        << QVariantMap() << QStringList()
        << QVariantList{PlayerInterface, quieter, QStringLiteral("Volume")}
        << QStringLiteral("volume") << QVariant(0.25) << true;
}

// The same value must come out by all three routes: the signal, a Get after invalidation, and the
// GetAll of a new proxy.
void TestMprisPlayerProxy::oddTypes_followConversionRules()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QStringList, removed);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, read);
    QFETCH(QVariant, expected);
    QFETCH(bool, relayed);

    PlayerProcess player(QStringLiteral("odd"));
    QVERIFY(player.start());
    const auto proxy = makeProxy(player.busName());
    QSignalSpy relays(proxy.get(), &MprisPlayerProxy::mprisPropertiesChanged);

    // Through "PropertiesChanged".
    QVERIFY(player.change(stored, {}, false));
    QVERIFY(player.remove(removed));
    if (arguments.isEmpty())
        arguments = {PlayerInterface, stored, removed};
    QVERIFY(player.emitPropertiesChanged(arguments));
    QVERIFY(settle(player, *proxy));
    QCOMPARE(relays.count(), relayed ? 1 : 0);
    QCOMPARE(readBack(*proxy, read), expected);
    // The signal-only rows store and remove nothing, so the Get and GetAll routes have nothing to
    // fetch.
    if (stored.isEmpty() && removed.isEmpty())
        return;

    // Through "Get", after the player invalidates what it changed.
    QVERIFY(player.change({}, stored.keys() + removed));
    QVERIFY(settle(player, *proxy));
    QCOMPARE(readBack(*proxy, read), expected);

    // Through "GetAll", for a proxy made now.
    const auto fresh = makeProxy(player.busName());
    QCOMPARE(readBack(*fresh, read), expected);
}

QTEST_GUILESS_MAIN(TestMprisPlayerProxy)
#include "tst_mprisplayerproxy.moc"
