/*
 * Starts a private dbus-daemon and registers one virtual player object on its own connection and
 * thread, under four well-known names. It then lets an MprisController scan the bus and pick an
 * active proxy. Real "PropertiesChanged" messages are captured once by sending them through the
 * daemon. Registered benchmarks then feed those messages straight into the proxy's slot and time
 * the cached getters. The order matters: the bus comes up first, then the player is registered
 * before the scan, the messages are captured before RunSpecifiedBenchmarks, and teardown runs
 * after the controller's scope closes.
 */
#include "benchfixture.h"
#include "mpris/mpriscontroller.h"
#include "mpris/mprisplayerproxy.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QMetaMethod>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

// The cost of a player's "PropertiesChanged" carrying a full Metadata map, from the proxy's
// handler through the controller's policy, and of the cached getters the applet calls on every
// change and position tick. Runs on a dbus-daemon of its own, never the desktop's bus.

namespace {

const QString MprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The controller must report exactly this many players, or the run fails with status 1.
constexpr int PlayerCount = 4;

QString playerName(int index)
{
    return QStringLiteral("org.mpris.MediaPlayer2.bench%1").arg(index);
}

// What a music player sends for a track with every common field filled in.
QVariantMap fullMetadata()
{
    // The value types follow the D-Bus signatures players use: an object path for the track id, a
    // 64-bit integer for the length, and string lists for the multi-valued fields. mpris:length is
    // in microseconds, so 254000000 means 254 s.
    return {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/bench/track/42")))},
        {QStringLiteral("mpris:length"), QVariant::fromValue<qint64>(254000000)},
        {QStringLiteral("mpris:artUrl"), QStringLiteral("file:///home/user/.cache/covers/42.jpg")},
        {QStringLiteral("xesam:title"), QStringLiteral("A Reasonably Long Song Title")},
        {QStringLiteral("xesam:album"), QStringLiteral("An Album With A Long Name (Deluxe)")},
        {QStringLiteral("xesam:artist"),
         QStringList{QStringLiteral("First Artist"), QStringLiteral("Second Artist")}},
        {QStringLiteral("xesam:albumArtist"), QStringList{QStringLiteral("First Artist")}},
        {QStringLiteral("xesam:url"),
         QStringLiteral("file:///home/user/Music/First%20Artist/Album/07%20Song.flac")},
        {QStringLiteral("xesam:trackNumber"), 7},
        {QStringLiteral("xesam:discNumber"), 1},
        {QStringLiteral("xesam:genre"), QStringList{QStringLiteral("Rock")}},
        {QStringLiteral("xesam:composer"), QStringList{QStringLiteral("Someone Else")}},
        {QStringLiteral("xesam:contentCreated"), QStringLiteral("2019-05-17")},
        {QStringLiteral("xesam:useCount"), 12},
        {QStringLiteral("xesam:userRating"), 0.8},
    };
}

QVariantMap playerProperties()
{
    // Built again on every handled call. "Get" picks a single entry from it by name.
    return {
        {QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")},
        {QStringLiteral("LoopStatus"), QStringLiteral("None")},
        {QStringLiteral("Rate"), 1.0},
        {QStringLiteral("Shuffle"), false},
        {QStringLiteral("Metadata"), fullMetadata()},
        {QStringLiteral("Volume"), 0.8},
        {QStringLiteral("Position"), QVariant::fromValue<qint64>(61000000)},
        {QStringLiteral("MinimumRate"), 1.0},
        {QStringLiteral("MaximumRate"), 1.0},
        {QStringLiteral("CanGoNext"), true},
        {QStringLiteral("CanGoPrevious"), true},
        {QStringLiteral("CanPlay"), true},
        {QStringLiteral("CanPause"), true},
        {QStringLiteral("CanSeek"), true},
        {QStringLiteral("CanControl"), true},
    };
}

// Answers "GetAll" and "Get" from a thread of its own, so that the blocking calls of the
// proxies on the main thread get their replies.
class BenchPlayer : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }

    // Returning false marks the message as not handled. That includes any member other than "Get"
    // and "GetAll" on the properties interface.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != PropertiesInterface)
            return false;
        const QVariantMap properties = playerProperties();
        if (message.member() == QLatin1String("GetAll"))
            return connection.send(message.createReply(QVariant(properties)));
        if (message.member() == QLatin1String("Get"))
            return connection.send(message.createReply(QVariant::fromValue(
                QDBusVariant(properties.value(message.arguments().value(1).toString())))));
        return false;
    }
};

class SignalCatcher : public QObject
{
    Q_OBJECT

public:
    // Stays an InvalidMessage until the slot fires. receivedPropertiesChanged polls its type.
    QDBusMessage caught;

public Q_SLOTS:
    void catchSignal(const QDBusMessage &message) { caught = message; }
};

// A "PropertiesChanged" as it comes off the wire (dictionaries still D-Bus arguments). It is
// sent on a path no proxy listens to, so only the catcher sees it.
QDBusMessage receivedPropertiesChanged(const QDBusConnection &sender, const QVariantMap &changed)
{
    // The catcher listens on the default session connection, while the signal leaves on the
    // sender's separate connection. The message therefore arrives through the daemon, already
    // demarshalled.
    SignalCatcher catcher;
    const QString capturePath = QStringLiteral("/bench/capture");
    QDBusConnection::sessionBus().connect(QString(), capturePath, PropertiesInterface,
                                          QStringLiteral("PropertiesChanged"), &catcher,
                                          SLOT(catchSignal(QDBusMessage)));
    QDBusMessage signal = QDBusMessage::createSignal(capturePath, PropertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments follow the PropertiesChanged layout: interface name, changed map, invalidated
    // list.
    signal.setArguments({PlayerInterface, changed, QStringList()});
    sender.send(signal);
    // Waits at most 5 s, processing events in 100 ms slices. On timeout the caller gets an invalid
    // message.
    const QDeadlineTimer deadline(5000);
    while (catcher.caught.type() == QDBusMessage::InvalidMessage && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // Disconnects so that no later signal on the capture path overwrites what was caught.
    QDBusConnection::sessionBus().disconnect(QString(), capturePath, PropertiesInterface,
                                             QStringLiteral("PropertiesChanged"), &catcher,
                                             SLOT(catchSignal(QDBusMessage)));
    return catcher.caught;
}

void deliver(MprisPlayerProxy *proxy, const QDBusMessage &message)
{
    // The static is looked up once, from the first proxy's meta-object, and reused on every later
    // call.
    static const QMetaMethod slot = proxy->metaObject()->method(
        proxy->metaObject()->indexOfSlot("onPropertiesChanged(QDBusMessage)"));
    // DirectConnection runs the slot synchronously on this thread, so the timing covers the
    // handler itself and no event queue.
    slot.invoke(proxy, Qt::DirectConnection, Q_ARG(QDBusMessage, message));
}

void registerPropertiesChanged(const char *name, MprisPlayerProxy *proxy,
                               const QDBusMessage &message)
{
    // The lambda holds the proxy pointer and its own copy of the message. It runs later, inside
    // RunSpecifiedBenchmarks, which sits in the controller's scope, so the proxy is still alive
    // then.
    benchmark::RegisterBenchmark(name, [proxy, message](benchmark::State &state) {
        for (auto _ : state)
            deliver(proxy, message);
        state.SetItemsProcessed(state.iterations());
    });
}

template <typename Getter>
void registerGetter(const char *name, Getter getter)
{
    benchmark::RegisterBenchmark(name, [getter](benchmark::State &state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(getter());
        state.SetItemsProcessed(state.iterations());
    });
}

} // namespace

int main(int argc, char **argv)
{
    // The application object exists before any D-Bus use. benchmark::Initialize then removes the
    // benchmark's own flags from argc and argv.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QProcess daemon;
    if (!benchfixture::startPrivateBus(daemon)) {
        qCritical("could not start a private dbus-daemon");
        return 1;
    }

    QThread playerThread;
    BenchPlayer player;
    // The object is moved before it is registered, so the thread it handles calls on is already
    // fixed.
    player.moveToThread(&playerThread);
    playerThread.start();
    QDBusConnection playerBus = QDBusConnection::connectToBus(
        QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("player"));
    playerBus.registerVirtualObject(MprisPath, &player);
    // All four names lead to the same object, so every player answers with the same properties.
    for (int index = 0; index < PlayerCount; ++index)
        playerBus.interface()->registerService(playerName(index));

    int status = 0;
    {
        // This block destroys the controller and its proxies before the bus connection, the thread
        // and the daemon are torn down below.
        MprisController controller;
        controller.scan();
        MprisPlayerProxy *active = controller.activePlayer();
        if (controller.playerBusNames().size() != PlayerCount || !active) {
            qCritical("the controller did not find the benchmark's players");
            status = 1;
        } else {
            // The three change maps differ only in PlaybackStatus: absent, Playing or Paused.
            const QVariantMap metadata = {{QStringLiteral("Metadata"), fullMetadata()}};
            QVariantMap playing = metadata;
            playing.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing"));
            QVariantMap paused = metadata;
            paused.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused"));

            // Each message is captured here, once, and then delivered on every iteration.
            registerPropertiesChanged("PropertiesChanged/Metadata", active,
                                      receivedPropertiesChanged(playerBus, metadata));
            registerPropertiesChanged("PropertiesChanged/Metadata+Playing/policy", active,
                                      receivedPropertiesChanged(playerBus, playing));
            registerPropertiesChanged("PropertiesChanged/Metadata+Paused/policyWalksAll", active,
                                      receivedPropertiesChanged(playerBus, paused));
            registerGetter("CachedGetter/proxy.metadata", [active] { return active->metadata(); });
            registerGetter("CachedGetter/proxy.position", [active] { return active->position(); });
            registerGetter("CachedGetter/controller.activePlayerPlaybackStatus",
                           [&controller] { return controller.activePlayerPlaybackStatus(); });
            benchmark::RunSpecifiedBenchmarks();
        }
    }

    benchmark::Shutdown();
    // Teardown runs in reverse order of setup: unregister the object, close the connection, stop
    // the thread, then kill the daemon.
    playerBus.unregisterObject(MprisPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("player"));
    playerThread.quit();
    playerThread.wait();
    daemon.kill();
    // Waiting after the kill lets the daemon process be reaped before exit.
    daemon.waitForFinished();
    return status;
}

#include "mprisbench.moc"
