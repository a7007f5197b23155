// What any MPRIS player sends: the input is a whole D-Bus message (libdbus demarshals and checks
// it, as the bus would), sent by a player on a private bus as its "PropertiesChanged"; the
// applet's controller finds the player, its proxy takes and normalises the properties, and the
// controller's metadata and state are read back.
#include "fuzzsupport.h"
#include "mpris/mpriscontroller.h"
#include "mpris/mprisplayerproxy.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>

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

struct Fixture
{
    DBusConnection *player = nullptr;
    MprisController *controller = nullptr;
};

Fixture &fixture()
{
    static Fixture instance = [] {
        fuzz::initialise("fuzz_mpris_metadata");
        startPrivateBus();
        Fixture made;
        made.player = connectPlayer();
        made.controller = new MprisController(QCoreApplication::instance());
        made.controller->scan();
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
    return 0;
}
