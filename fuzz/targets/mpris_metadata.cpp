// What any MPRIS player sends: the input is a whole D-Bus message (libdbus demarshals and checks
// it, as the bus would), sent by a player on a private bus as its "PropertiesChanged"; the
// applet follows the player, its proxy takes and normalises the properties, the applet handles
// the metadata (cover colour, lyrics search), and the controller's and the applet's figures are
// read back.
#include "artwork/remotecoverfetcher.h"
#include "fuzzsupport.h"
#include "lyrics/lyricsclient.h"
#include "lyrics/lyricsmanager.h"
#include "lyrics/networklyricsclient.h"
#include "mpris/mpriscontroller.h"
#include "mpris/mprisplayerproxy.h"
#include "tunebeadapplet.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>

#include <dbus/dbus.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <thread>

namespace {

const char *const kPlayerName = "org.mpris.MediaPlayer2.fuzz";
const char *const kObjectPath = "/org/mpris/MediaPlayer2";
const char *const kProperties = "org.freedesktop.DBus.Properties";
const char *const kPlayerInterface = "org.mpris.MediaPlayer2.Player";

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "mpris fuzzer set-up: %s\n", what);
    std::abort();
}

// A bus of our own that ends with the fuzzer, however the fuzzer ends.
void startPrivateBus()
{
    auto *daemon = new QProcess(QCoreApplication::instance());
    daemon->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon->start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (!daemon->waitForStarted(5000) || !daemon->waitForReadyRead(5000))
        fail("dbus-daemon did not start");
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon->readLine().trimmed());
}

// The player answers every call with "no such property", at once, from its own thread.
DBusHandlerResult answerEveryCall(DBusConnection *connection, DBusMessage *message, void *)
{
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusMessage *error =
        dbus_message_new_error(message, "org.freedesktop.DBus.Error.UnknownProperty", "none");
    dbus_connection_send(connection, error, nullptr);
    dbus_message_unref(error);
    return DBUS_HANDLER_RESULT_HANDLED;
}

DBusConnection *connectPlayer()
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *player = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!player)
        fail(error.message);
    dbus_connection_set_exit_on_disconnect(player, false);
    if (dbus_bus_request_name(player, kPlayerName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        fail("cannot own the player name");
    dbus_connection_add_filter(player, answerEveryCall, nullptr, nullptr);
    // A thread blocked in the connection would hold back what the fuzzer sends, so it comes up
    // every millisecond to write the queue out.
    std::thread([player] {
        while (dbus_connection_read_write_dispatch(player, 1)) {
        }
    }).detach();
    return player;
}

// After each fuzzed message the player sends "Seeked": messages of one sender arrive in order,
// so its arrival means the fuzzed one was handled or dropped.
void sendSeekedAndWait(DBusConnection *player, MprisPlayerProxy *proxy)
{
    bool arrived = false;
    const QMetaObject::Connection connection = QObject::connect(
        proxy, &MprisPlayerProxy::Seeked, proxy, [&arrived](qint64) { arrived = true; });
    DBusMessage *seeked = dbus_message_new_signal(kObjectPath, kPlayerInterface, "Seeked");
    const dbus_int64_t position = 0;
    dbus_message_append_args(seeked, DBUS_TYPE_INT64, &position, DBUS_TYPE_INVALID);
    dbus_connection_send(player, seeked, nullptr);
    dbus_message_unref(seeked);
    while (!arrived)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QObject::disconnect(connection);
}

// A loopback port that nothing listens on: whatever connects there is refused at once.
quint16 closedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        fail("no loopback port");
    return probe.serverPort();
}

// Covers and lyrics named by a web address go to a proxy that refuses them, so no host name is
// looked up and nothing leaves the machine.
void keepOffline()
{
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), closedLoopbackPort()));
}

// The settings descriptor as the package installs it, and none of the machine's overrides.
void useOwnSettings()
{
    qputenv("DSG_DATA_DIRS", FUZZ_DSG_DATA_DIR);
    qputenv("DOCK_DSG_ETC_DIR", QFile::encodeName(fuzz::path(QStringLiteral("etc-dsg"))));
}

// The lyrics lookup on, against a server on a closed loopback port.
void pointLyricsAtClosedServer(ds::dock::TunebeadApplet *applet)
{
    const QString server = QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort());
    applet->setEnableNetworkLyrics(true);
    applet->setLyricsServerUrl(server);
    // The user interface binds the manager to the settings; without it the fuzzer does.
    applet->lyricsManager()->setEnableNetworkLyrics(true);
    applet->lyricsManager()->setLyricsServerUrl(server);
}

void closeApplet();

bool isFetching(const ds::dock::TunebeadApplet &applet)
{
    return !applet.remoteCoverFetcher()->currentUrl().isEmpty() ||
           applet.networkLyricsClient()->property("isLoading").toBool();
}

// Qt's network threads start with the first request: a refused one before the first input, so
// their start never overlaps a fetch that an input starts.
void warmUpNetwork(ds::dock::TunebeadApplet *applet)
{
    applet->remoteCoverFetcher()->fetch(QStringLiteral("http://127.0.0.1/cover.png"));
    qobject_cast<NetworkLyricsClient *>(applet->networkLyricsClient())
        ->fetch(QStringLiteral("warm"), QStringLiteral("up"), QString(), 0);
    QDeadlineTimer deadline(5000);
    while (isFetching(*applet) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

struct Fixture
{
    DBusConnection *player = nullptr;
    ds::dock::TunebeadApplet *applet = nullptr;
    MprisController *controller = nullptr;
};

Fixture &fixture()
{
    static Fixture instance = [] {
        fuzz::initialise("fuzz_mpris_metadata");
        keepOffline();
        useOwnSettings();
        startPrivateBus();
        Fixture made;
        made.player = connectPlayer();
        made.applet = new ds::dock::TunebeadApplet(QCoreApplication::instance());
        std::atexit(closeApplet);
        if (!made.applet->load() || !made.applet->init())
            fail("the applet did not load");
        pointLyricsAtClosedServer(made.applet);
        warmUpNetwork(made.applet);
        made.controller = made.applet->mprisController();
        while (!made.controller->activePlayer())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return made;
    }();
    return instance;
}

void readEverything(const MprisController &controller)
{
    const QVariantMap metadata = controller.activePlayerMetadata();
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        it.value().toString();
    controller.activePlayerPlaybackStatus();
    controller.activePlayerPosition();
    controller.activePlayerVolume();
    controller.activePlayerCanPlay();
    controller.activePlayerCanSeek();
    controller.activePlayerLoopStatus();
    controller.activePlayerShuffle();
    controller.activePlayerIdentity();
}

void readEverything(const ds::dock::TunebeadApplet &applet)
{
    applet.title();
    applet.artist();
    applet.album();
    applet.artUrl();
    applet.playbackStatus();
    applet.position();
    applet.duration();
    applet.volume();
    applet.canPlay();
    applet.canSeek();
    applet.loopStatus();
    applet.shuffle();
    applet.hasActivePlayer();
    applet.playerNames();
    applet.dominantColor().name();
    applet.activePlayerBus();
    applet.activePlayerName();
    applet.showLyrics();
    const auto *lyrics = qobject_cast<const LyricsClient *>(applet.lyricsManager()->lyricsClient());
    lyrics->isLoading();
    lyrics->musicFilePath();
    lyrics->currentIndexForPosition(applet.position() / 1000);
    lyrics->isInOutro(applet.position() / 1000, applet.duration() / 1000, 5000);
    applet.lyricsManager()->networkLyricsClient()->property("isLoading");
}

// Qt's network threads must not meet the exit handlers halfway through a refused connection:
// the last fetches end, and the applet takes its threads down, before the process goes. Qt
// 6.4's own network and D-Bus statics can still be in use by then (a refused connection, a call
// still answered on the bus thread), so the process ends here instead of destroying them.
// libFuzzer has reported every finding by now, leaks included: it checks each input for them.
void closeApplet()
{
    ds::dock::TunebeadApplet *applet = fixture().applet;
    QDeadlineTimer deadline(2000);
    while (isFetching(*applet) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QDeadlineTimer settle(100);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    delete applet;
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fixture &bus = fixture();
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *parsed =
        dbus_message_demarshal(reinterpret_cast<const char *>(data), int(size), &error);
    if (!parsed) {
        dbus_error_free(&error);
        return 0;
    }
    // Whatever the header says, the body goes out as the player's property change; a copy is
    // unlocked, so its header can be set.
    DBusMessage *signal = dbus_message_get_type(parsed) == DBUS_MESSAGE_TYPE_SIGNAL &&
                                  !dbus_message_contains_unix_fds(parsed)
                              ? dbus_message_copy(parsed)
                              : nullptr;
    dbus_message_unref(parsed);
    if (!signal)
        return 0;
    dbus_message_set_destination(signal, nullptr);
    dbus_message_set_path(signal, kObjectPath);
    dbus_message_set_interface(signal, kProperties);
    dbus_message_set_member(signal, "PropertiesChanged");
    dbus_connection_send(bus.player, signal, nullptr);
    dbus_message_unref(signal);
    sendSeekedAndWait(bus.player, bus.controller->activePlayer());
    readEverything(*bus.controller);
    readEverything(*bus.applet);
    return 0;
}
