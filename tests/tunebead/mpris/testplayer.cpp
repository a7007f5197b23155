/*
 * Runs the player side of the tests as a D-Bus virtual object that answers every call at the MPRIS
 * path itself. handleMessage routes each method call by interface. Control orders go to
 * handleControl and introspection is answered at once, and neither is recorded. Any other call is
 * first logged in m_calls and then served by handleProperties or handlePlayerMethod. Property
 * values live in m_properties, one map per interface, seeded with defaults and changed only by the
 * Change and Remove orders. Values that arrive as raw D-Bus arguments become plain maps before
 * they are stored, so they go out again with the intended D-Bus types.
 */
#include "testplayer.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

const QString MprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString IntrospectableInterface = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString ControlInterface = QStringLiteral("org.tunebead.test.Player");

// A call to any other method, or on any other interface, gets an UnknownMethod error from
// handlePlayerMethod.
const QStringList RootMethods = {QStringLiteral("Raise"), QStringLiteral("Quit")};
const QStringList PlayerMethods = {
    QStringLiteral("Next"),      QStringLiteral("Previous"),    QStringLiteral("Pause"),
    QStringLiteral("PlayPause"), QStringLiteral("Stop"),        QStringLiteral("Play"),
    QStringLiteral("Seek"),      QStringLiteral("SetPosition"), QStringLiteral("OpenUri")};

// The track id is an object path, and length and position are qint64, so they go out with the
// D-Bus types MPRIS uses, o and x; a length of 180000000 microseconds is three minutes.
QVariantMap defaultPlayerProperties(const QString &name)
{
    const QVariantMap metadata = {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tunebead/track/1")))},
        {QStringLiteral("mpris:length"), QVariant::fromValue<qint64>(180000000)},
        {QStringLiteral("xesam:title"), QStringLiteral("Song of %1").arg(name)},
        {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Singer of %1").arg(name)}},
        {QStringLiteral("xesam:album"), QStringLiteral("Album of %1").arg(name)},
    };
    return {
        {QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")},
        {QStringLiteral("LoopStatus"), QStringLiteral("None")},
        {QStringLiteral("Rate"), 1.0},
        {QStringLiteral("Shuffle"), false},
        {QStringLiteral("Metadata"), metadata},
        {QStringLiteral("Volume"), 0.75},
        {QStringLiteral("Position"), QVariant::fromValue<qint64>(0)},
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

QVariantMap defaultRootProperties()
{
    return {
        {QStringLiteral("Identity"), QStringLiteral("Test Player")},
        {QStringLiteral("CanQuit"), true},
        {QStringLiteral("CanRaise"), true},
        {QStringLiteral("HasTrackList"), false},
    };
}

// Dictionaries of variants become maps; every other container stays as it came, so that it
// goes out again with the D-Bus type the test gave it.
QVariant plainValue(const QVariant &value)
{
    QVariant plain = value;
    // A value that arrived wrapped in a variant, such as a map entry, is unwrapped first so the
    // checks below see its real type.
    if (plain.metaType() == QMetaType::fromType<QDBusVariant>())
        plain = qvariant_cast<QDBusVariant>(plain).variant();
    if (plain.metaType() != QMetaType::fromType<QDBusArgument>())
        return plain;
    const auto argument = qvariant_cast<QDBusArgument>(plain);
    // Only a dictionary of string to variant is converted; any other still-marshalled container is
    // returned untouched.
    if (argument.currentSignature() != QLatin1String("a{sv}"))
        return plain;
    QVariantMap map;
    argument.beginMap();
    while (!argument.atEnd()) {
        QString key;
        QDBusVariant item;
        argument.beginMapEntry();
        argument >> key >> item;
        argument.endMapEntry();
        // Recursing converts nested dictionaries too, so a Metadata map inside a Change order is
        // stored as a map and not as a raw argument.
        map.insert(key, plainValue(item.variant()));
    }
    argument.endMap();
    return map;
}

// The "av" argument of EmitPropertiesChanged: the signal's arguments, each with its own type.
QVariantList plainList(const QVariant &value)
{
    QVariantList list;
    // Anything but a marshalled array yields an empty list, and the emitted signal then carries no
    // arguments.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return list;
    const auto argument = qvariant_cast<QDBusArgument>(value);
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant item;
        argument >> item;
        list.append(plainValue(item.variant()));
    }
    argument.endArray();
    return list;
}

// Formats one argument for the call log: an object path gives its path, a still-marshalled
// container gives its signature in angle brackets such as "<a{sv}>", a string list is joined with
// commas, and a variant is formatted by what it holds.
QString describe(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return describe(qvariant_cast<QDBusVariant>(value).variant());
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return qvariant_cast<QDBusObjectPath>(value).path();
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return QLatin1Char('<') + qvariant_cast<QDBusArgument>(value).currentSignature() +
               QLatin1Char('>');
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return value.toStringList().join(QLatin1Char(','));
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

void replyError(const QDBusConnection &connection, const QDBusMessage &message, const QString &name,
                const QString &text)
{
    connection.send(message.createErrorReply(name, text));
}

} // namespace

TestPlayer::TestPlayer(const QString &busName, bool replaceOwner, QObject *parent)
    : QDBusVirtualObject(parent)
    , m_busName(busName)
    , m_replaceOwner(replaceOwner)
{
    m_properties.insert(RootInterface, defaultRootProperties());
    // section 3 takes everything after the third dot, so "org.mpris.MediaPlayer2.alpha" gives
    // "alpha", which appears in the default title, artist and album.
    m_properties.insert(PlayerInterface,
                        defaultPlayerProperties(busName.section(QLatin1Char('.'), 3)));
}

void TestPlayer::setValue(const QString &interface, const QString &name, const QVariant &value)
{
    // operator[] creates the map for an interface not seen before, so orders may store values
    // under any interface name.
    m_properties[interface].insert(name, value);
}

void TestPlayer::removeValue(const QString &interface, const QString &name)
{
    m_properties[interface].remove(name);
}

bool TestPlayer::publish(const QDBusConnection &connection) const
{
    // ReplaceExistingService takes the name from an owner that allowed replacement; otherwise
    // DontQueueService makes the request fail at once instead of waiting in the queue.
    // AllowReplacement lets a later player take the name from this one.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        connection.interface()->registerService(
            m_busName,
            m_replaceOwner ? QDBusConnectionInterface::ReplaceExistingService
                           : QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::AllowReplacement);
    // True only when this connection now owns the name; an error reply or a queued request gives
    // false.
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

QString TestPlayer::introspect(const QString &) const
{
    // The path is ignored, so every path claims both MPRIS interfaces.
    return QStringLiteral("<interface name=\"org.mpris.MediaPlayer2\"/>"
                          "<interface name=\"org.mpris.MediaPlayer2.Player\"/>");
}

bool TestPlayer::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    // Control orders and introspection are handled before record, so they never appear in the call
    // log the tests read back.
    if (interface == ControlInterface)
        return handleControl(message, connection);
    if (interface == IntrospectableInterface) {
        connection.send(message.createReply(introspect(message.path())));
        return true;
    }
    record(message);
    // Every interface other than Properties goes to handlePlayerMethod, unknown ones included, and
    // that method answers an unknown interface with UnknownMethod.
    if (interface == PropertiesInterface)
        handleProperties(message, connection);
    else
        handlePlayerMethod(message, connection);
    return true;
}

bool TestPlayer::handleControl(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    QVariantList reply;
    if (member == QLatin1String("Change")) {
        const QString interface = arguments.value(0).toString();
        // plainValue turns a marshalled a{sv} into a QVariantMap, nested ones included, and passes
        // an already converted map through as it is.
        const QVariantMap values = plainValue(arguments.value(1)).toMap();
        const QStringList invalidated = arguments.value(2).toStringList();
        // Values are stored before the announcement goes out, so a client that reads properties in
        // response to the signal sees the new values.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            setValue(interface, it.key(), it.value());
        // The signal carries only the map given in the order, not the whole stored interface; with
        // announce false the change is silent and clients see it only by reading.
        if (arguments.value(3).toBool())
            emitPropertiesChanged(connection, {interface, values, invalidated});
    } else if (member == QLatin1String("Remove")) {
        const QStringList names = arguments.value(1).toStringList();
        for (const QString &name : names)
            removeValue(arguments.value(0).toString(), name);
    } else if (member == QLatin1String("EmitPropertiesChanged")) {
        emitPropertiesChanged(connection, plainList(arguments.value(0)));
    } else if (member == QLatin1String("EmitSeeked")) {
        QDBusMessage signal =
            QDBusMessage::createSignal(MprisPath, PlayerInterface, QStringLiteral("Seeked"));
        signal << QVariant::fromValue<qint64>(arguments.value(0).toLongLong());
        connection.send(signal);
    } else if (member == QLatin1String("FailGetAll")) {
        m_failGetAll = arguments.value(0).toBool();
    } else if (member == QLatin1String("Calls")) {
        reply.append(m_calls);
    } else if (member == QLatin1String("ClearCalls")) {
        m_calls.clear();
    } else if (member == QLatin1String("Publish")) {
        reply.append(publish(connection));
    } else if (member == QLatin1String("OwnName")) {
        // Uses the library's default request flags; the reply is true only when the name was
        // granted.
        reply.append(
            connection.interface()->registerService(arguments.value(0).toString()).value() ==
            QDBusConnectionInterface::ServiceRegistered);
    } else if (member == QLatin1String("ReleaseName")) {
        // An error reply makes value() false.
        reply.append(
            connection.interface()->unregisterService(arguments.value(0).toString()).value());
    } else {
        // An unknown order gets no reply here and is reported as not handled.
        return false;
    }
    // The reply follows any signal the order sent on the same connection. Only Calls, Publish,
    // OwnName and ReleaseName reply with arguments.
    connection.send(message.createReply(reply));
    return true;
}

void TestPlayer::handleProperties(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    // An unknown or missing interface argument gives an empty map, so Get then answers
    // UnknownProperty and GetAll an empty dictionary.
    const QVariantMap properties = m_properties.value(message.arguments().value(0).toString());
    if (member == QLatin1String("Get")) {
        const QString name = message.arguments().value(1).toString();
        if (!properties.contains(name)) {
            replyError(connection, message,
                       QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), name);
            return;
        }
        // Wrapping the value in QDBusVariant gives the reply the v type that Get must return.
        connection.send(
            message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
    } else if (member == QLatin1String("GetAll")) {
        // Stays in force until another FailGetAll order clears it; Get is not affected.
        if (m_failGetAll) {
            replyError(connection, message, QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                       QStringLiteral("GetAll refused"));
            return;
        }
        connection.send(message.createReply(QVariant(properties)));
    } else if (member == QLatin1String("Set")) {
        // The tests announce accepted values themselves, as a player does later.
        connection.send(message.createReply());
    } else {
        replyError(connection, message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                   member);
    }
}

void TestPlayer::handlePlayerMethod(const QDBusMessage &message, const QDBusConnection &connection)
{
    const QString member = message.member();
    // A method counts as known only on its own interface, so Play called on the root interface is
    // refused.
    const bool known = (message.interface() == RootInterface && RootMethods.contains(member)) ||
                       (message.interface() == PlayerInterface && PlayerMethods.contains(member));
    if (!known) {
        replyError(connection, message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                   member);
        return;
    }
    // Apart from being logged, known methods change no state, except that Quit ends the process.
    connection.send(message.createReply());
    // Queuing the quit lets the reply above go out before the event loop stops.
    if (member == QLatin1String("Quit"))
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
}

void TestPlayer::record(const QDBusMessage &message)
{
    // Logs the member followed by its described arguments, joined by spaces; a Get for Volume on
    // the Player interface logs "Get org.mpris.MediaPlayer2.Player Volume".
    QStringList parts{message.member()};
    const QVariantList arguments = message.arguments();
    for (const QVariant &argument : arguments)
        parts.append(describe(argument));
    m_calls.append(parts.join(QLatin1Char(' ')));
}

void TestPlayer::emitPropertiesChanged(const QDBusConnection &connection,
                                       const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(MprisPath, PropertiesInterface,
                                                     QStringLiteral("PropertiesChanged"));
    // Arguments go out with whatever types they carry, with no check against the PropertiesChanged
    // signature, so orders can emit signals of any shape.
    signal.setArguments(arguments);
    connection.send(signal);
}
