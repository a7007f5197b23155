/*
 * Wraps one player's org.mpris.MediaPlayer2.Player object and keeps its property values in
 * m_cache. The cache is filled by GetAll at construction and by PropertiesChanged; a missing entry
 * costs one blocking Get, and names the player reports as absent are kept in m_absent so they are
 * not asked for again. blockingCall() marks the player unresponsive after a timeout. From then on,
 * blocking reads fail at once and start at most one rate-limited async probe, until a probe
 * answer, a PropertiesChanged or a Seeked signal clears the flag. Commands, setters and
 * requestPosition() never wait.
 */
#include "mpris/mprisplayerproxy.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

const QString MPRIS_PLAYER_INTERFACE = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString MPRIS_ROOT_INTERFACE = QStringLiteral("org.mpris.MediaPlayer2");
const QString PROPERTIES_INTERFACE = QStringLiteral("org.freedesktop.DBus.Properties");

// Errors by which a player says it has no such property (rather than failing to answer).
const QStringList kAbsentPropertyErrors = {
    QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
    QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
};

// These error names count as the player not answering: they set m_unresponsive in blockingCall()
// and requestPosition(), and a probe that ends with one leaves the flag set.
const QStringList kTimeoutErrors = {
    QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
    QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
    QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
};

bool holdsDBusArgument(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QDBusArgument>();
}

// Removes a single QDBusVariant wrapper, as found on the values of an a{sv} map; any other value
// passes through unchanged.
QVariant unwrapDBusVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// Reads each entry generically: a player's odd key or value types then give odd values instead
// of a read past the message that libdbus answers with an abort.
QVariantMap readDictionary(const QDBusArgument &argument)
{
    // Anything that is not a map gives an empty result without reading the argument.
    QVariantMap map;
    if (argument.currentType() != QDBusArgument::MapType)
        return map;
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        const QString key = argument.asVariant().toString();
        const QVariant value = unwrapDBusVariant(argument.asVariant());
        argument.endMapEntry();
        map.insert(key, value);
    }
    argument.endMap();
    return map;
}

QVariant normalised(const QVariant &value)
{
    // A Metadata value that arrives as a raw a{sv} argument becomes a QVariantMap, which
    // metadata() can then convert.
    const QVariant unwrapped = unwrapDBusVariant(value);
    if (!holdsDBusArgument(unwrapped))
        return unwrapped;
    const auto argument = qvariant_cast<QDBusArgument>(unwrapped);
    // Structures and plain arrays are kept as received rather than misread as a dictionary.
    if (argument.currentType() != QDBusArgument::MapType)
        return unwrapped;
    return readDictionary(argument);
}

QVariantMap readVariantMap(const QVariant &value)
{
    // Accepts both an already decoded map and a raw argument; any other type gives an empty map,
    // so a malformed signal changes nothing.
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return value.toMap();
    if (holdsDBusArgument(value))
        return readDictionary(qvariant_cast<QDBusArgument>(value));
    return {};
}

QStringList readStringList(const QVariant &value)
{
    // A decoded list is used as it is; a raw argument is read only when it holds an array, and
    // anything else gives an empty list.
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return value.toStringList();
    QStringList list;
    if (!holdsDBusArgument(value))
        return list;
    const auto argument = qvariant_cast<QDBusArgument>(value);
    if (argument.currentType() != QDBusArgument::ArrayType)
        return list;
    argument.beginArray();
    while (!argument.atEnd())
        list.append(argument.asVariant().toString());
    argument.endArray();
    return list;
}

QDBusMessage propertiesCall(const QString &service, const QString &path, const QString &method,
                            const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, PROPERTIES_INTERFACE, method);
    call.setArguments(arguments);
    return call;
}

QDBusMessage getPropertyCall(const QString &service, const QString &path, const QString &name)
{
    // Always asks the Player interface; identity() builds its own call for the root interface.
    return propertiesCall(service, path, QStringLiteral("Get"), {MPRIS_PLAYER_INTERFACE, name});
}

} // namespace

MprisPlayerProxy::MprisPlayerProxy(const QString &service, const QString &path,
                                   const QDBusConnection &connection, QObject *parent)
    : QDBusAbstractInterface(service, path, MPRIS_PLAYER_INTERFACE.toLatin1().constData(),
                             connection, parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // No interface is filtered here, so root-interface changes reach onPropertiesChanged() too.
    // Subscribing before GetAll means a change sent while GetAll is pending is still delivered.
    bus.connect(service, path, PROPERTIES_INTERFACE, QStringLiteral("PropertiesChanged"), this,
                SLOT(onPropertiesChanged(QDBusMessage)));
    // Given with its signature, this is the very hook the base adds when someone connects to
    // Seeked, so the two are one and each "Seeked" is emitted once.
    bus.connect(service, path, MPRIS_PLAYER_INTERFACE, QStringLiteral("Seeked"),
                QStringLiteral("x"), this, SIGNAL(Seeked(qint64)));
    connect(this, &MprisPlayerProxy::Seeked, this, &MprisPlayerProxy::onSeeked);
    // Fills the cache with one GetAll so that later reads rarely need the bus.
    refreshProperties();
    // Asks for the Identity now and keeps the answer; the return value is not needed here.
    identity();
}

MprisPlayerProxy::~MprisPlayerProxy()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Removes exactly the two hooks added in the constructor, with the same arguments, so no
    // signal reaches a deleted proxy.
    bus.disconnect(service(), path(), PROPERTIES_INTERFACE, QStringLiteral("PropertiesChanged"),
                   this, SLOT(onPropertiesChanged(QDBusMessage)));
    bus.disconnect(service(), path(), MPRIS_PLAYER_INTERFACE, QStringLiteral("Seeked"),
                   QStringLiteral("x"), this, SIGNAL(Seeked(qint64)));
}

QString MprisPlayerProxy::playbackStatus() const
{
    // Each getter goes through getProperty(), so a property that is missing or absent reads as an
    // empty string, false or 0.
    return getProperty(QStringLiteral("PlaybackStatus")).toString();
}

QString MprisPlayerProxy::loopStatus() const
{
    return getProperty(QStringLiteral("LoopStatus")).toString();
}

bool MprisPlayerProxy::shuffle() const
{
    return getProperty(QStringLiteral("Shuffle")).toBool();
}

QVariantMap MprisPlayerProxy::metadata() const
{
    const QVariant value = getProperty(QStringLiteral("Metadata"));
    // A value that does not convert, such as an invalid QVariant, gives an empty map.
    return value.canConvert<QVariantMap>() ? value.toMap() : QVariantMap();
}

double MprisPlayerProxy::volume() const
{
    return getProperty(QStringLiteral("Volume")).toDouble();
}

qint64 MprisPlayerProxy::position() const
{
    return getProperty(QStringLiteral("Position")).toLongLong();
}

double MprisPlayerProxy::rate() const
{
    return getProperty(QStringLiteral("Rate")).toDouble();
}

double MprisPlayerProxy::minimumRate() const
{
    return getProperty(QStringLiteral("MinimumRate")).toDouble();
}

double MprisPlayerProxy::maximumRate() const
{
    return getProperty(QStringLiteral("MaximumRate")).toDouble();
}

bool MprisPlayerProxy::canGoNext() const
{
    return getProperty(QStringLiteral("CanGoNext")).toBool();
}

bool MprisPlayerProxy::canGoPrevious() const
{
    return getProperty(QStringLiteral("CanGoPrevious")).toBool();
}

bool MprisPlayerProxy::canPlay() const
{
    return getProperty(QStringLiteral("CanPlay")).toBool();
}

bool MprisPlayerProxy::canPause() const
{
    return getProperty(QStringLiteral("CanPause")).toBool();
}

bool MprisPlayerProxy::canSeek() const
{
    return getProperty(QStringLiteral("CanSeek")).toBool();
}

bool MprisPlayerProxy::canControl() const
{
    return getProperty(QStringLiteral("CanControl")).toBool();
}

void MprisPlayerProxy::setLoopStatus(const QString &status)
{
    // Setters only send a Set; the cache changes when the player's PropertiesChanged arrives.
    setPlayerProperty(QStringLiteral("LoopStatus"), status);
}

void MprisPlayerProxy::setRate(double rate)
{
    setPlayerProperty(QStringLiteral("Rate"), rate);
}

void MprisPlayerProxy::setShuffle(bool shuffle)
{
    setPlayerProperty(QStringLiteral("Shuffle"), shuffle);
}

void MprisPlayerProxy::setVolume(double volume)
{
    setPlayerProperty(QStringLiteral("Volume"), volume);
}

QVariant MprisPlayerProxy::getProperty(const QString &name) const
{
    // The order of checks is cache, then the absent list, then the bus. For example, a player
    // without Rate answers UnknownProperty once; Rate then reads as 0.0, and later reads never
    // touch the bus.
    const auto cached = m_cache.constFind(name);
    if (cached != m_cache.cend())
        return *cached;
    if (m_absent.contains(name))
        return {};
    const QDBusMessage message = blockingCall(getPropertyCall(service(), path(), name));
    // Only errors that mean "no such property" are remembered; a timeout or other failure is not,
    // so the property is asked for again next time.
    if (kAbsentPropertyErrors.contains(message.errorName()))
        m_absent.insert(name);
    const QDBusReply<QDBusVariant> reply = message;
    if (!reply.isValid())
        return {};
    // Only a valid reply is cached, after it is normalised.
    const QVariant value = normalised(reply.value().variant());
    m_cache.insert(name, value);
    return value;
}

QString MprisPlayerProxy::identity() const
{
    if (m_identityKnown)
        return m_identity;
    // Identity belongs to the root interface, so getPropertyCall() cannot be used here.
    QDBusMessage call = QDBusMessage::createMethodCall(service(), path(), PROPERTIES_INTERFACE,
                                                       QStringLiteral("Get"));
    call << MPRIS_ROOT_INTERFACE << QStringLiteral("Identity");
    const QDBusMessage message = blockingCall(call);
    const QDBusReply<QDBusVariant> reply = message;
    // A player that did not answer is asked again later; one that answered keeps its answer.
    m_identityKnown = message.type() == QDBusMessage::ReplyMessage ||
                      kAbsentPropertyErrors.contains(message.errorName());
    // When the player says it has no Identity, the empty answer is kept and the controller falls
    // back to the bus name.
    m_identity = reply.isValid() ? reply.value().variant().toString() : QString();
    return m_identity;
}

bool MprisPlayerProxy::isResponsive() const
{
    return !m_unresponsive;
}

void MprisPlayerProxy::ownerChanged()
{
    // A new owner may offer other properties and another identity, so both memories are reset and
    // the player is treated as answering again; values already in m_cache stay.
    m_absent.clear();
    m_identityKnown = false;
    showedLife();
}

QDBusMessage MprisPlayerProxy::blockingCall(const QDBusMessage &call) const
{
    // While the player is unresponsive, no call is sent. A NoReply error is made locally, so the
    // caller fails at once and caches nothing, and a probe may start.
    if (m_unresponsive) {
        probe();
        return call.createErrorReply(QDBusError::NoReply,
                                     QStringLiteral("The player stopped answering"));
    }
    const QDBusMessage reply = connection().call(call, QDBus::Block, MprisReplyTimeoutMs);
    if (kTimeoutErrors.contains(reply.errorName())) {
        m_unresponsive = true;
        // Starting the timer here makes the first probe wait a full MprisProbeIntervalMs after the
        // timeout.
        m_sinceProbe.start();
    }
    return reply;
}

// At most one probe in flight and one every few seconds; an answer of any kind shows life.
void MprisPlayerProxy::probe() const
{
    if (m_probeInFlight ||
        (m_sinceProbe.isValid() && m_sinceProbe.elapsed() < MprisProbeIntervalMs))
        return;
    m_probeInFlight = true;
    m_sinceProbe.start();
    const QDBusPendingCall pending = connection().asyncCall(
        getPropertyCall(service(), path(), QStringLiteral("PlaybackStatus")), MprisReplyTimeoutMs);
    // The const_cast lets const getters reach this; the watcher is a child of the proxy, so it
    // goes with it.
    auto *watcher = new QDBusPendingCallWatcher(pending, const_cast<MprisPlayerProxy *>(this));
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                m_probeInFlight = false;
                // Any answer other than a timeout, an error included, shows that the player is
                // alive.
                if (!kTimeoutErrors.contains(call->error().name()))
                    showedLife();
                call->deleteLater();
            });
}

void MprisPlayerProxy::showedLife() const
{
    m_unresponsive = false;
}

void MprisPlayerProxy::onSeeked()
{
    showedLife();
}

void MprisPlayerProxy::refreshProperties()
{
    const QDBusReply<QVariantMap> reply = blockingCall(
        propertiesCall(service(), path(), QStringLiteral("GetAll"), {MPRIS_PLAYER_INTERFACE}));
    // A failed GetAll keeps the old cache; on success the whole cache is replaced, and m_absent is
    // left as it is.
    if (!reply.isValid())
        return;
    QVariantMap cache;
    const QVariantMap values = reply.value();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        cache.insert(it.key(), normalised(it.value()));
    m_cache = cache;
}

void MprisPlayerProxy::refreshPosition()
{
    // Blocking form: when it fails, the cached Position stays as it was.
    const QDBusReply<QDBusVariant> reply =
        blockingCall(getPropertyCall(service(), path(), QStringLiteral("Position")));
    if (reply.isValid())
        m_cache.insert(QStringLiteral("Position"),
                       QVariant::fromValue<qint64>(reply.value().variant().toLongLong()));
}

void MprisPlayerProxy::requestPosition()
{
    // An unresponsive player is probed instead and no positionReceived follows.
    if (m_unresponsive) {
        probe();
        return;
    }
    // Each request gets a rising number. For example, if requests 5 and 6 are in flight and 6
    // answers first, m_positionAnswered becomes 6 and the later answer to 5 is dropped.
    const quint64 request = ++m_positionRequests;
    const QDBusPendingCall pending = connection().asyncCall(
        getPropertyCall(service(), path(), QStringLiteral("Position")), MprisReplyTimeoutMs);
    auto *watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher *call) {
                // Scheduled first so that every return path below frees the watcher.
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (kTimeoutErrors.contains(reply.error().name())) {
                    m_unresponsive = true;
                    m_sinceProbe.start();
                    return;
                }
                // An answer older than one already applied would move the position back.
                if (!reply.isValid() || request < m_positionAnswered)
                    return;
                m_positionAnswered = request;
                const qint64 position = reply.value().variant().toLongLong();
                m_cache.insert(QStringLiteral("Position"), QVariant::fromValue(position));
                Q_EMIT positionReceived(position);
            });
}

void MprisPlayerProxy::Next()
{
    // Commands go out through the base class's asyncCall on the Player interface; no reply is
    // awaited, so failures go unseen.
    asyncCall(QStringLiteral("Next"));
}

void MprisPlayerProxy::Previous()
{
    asyncCall(QStringLiteral("Previous"));
}

void MprisPlayerProxy::Pause()
{
    asyncCall(QStringLiteral("Pause"));
}

void MprisPlayerProxy::PlayPause()
{
    asyncCall(QStringLiteral("PlayPause"));
}

void MprisPlayerProxy::Stop()
{
    asyncCall(QStringLiteral("Stop"));
}

void MprisPlayerProxy::Play()
{
    asyncCall(QStringLiteral("Play"));
}

void MprisPlayerProxy::Seek(qint64 offset)
{
    asyncCall(QStringLiteral("Seek"), QVariant::fromValue(offset));
}

void MprisPlayerProxy::SetPosition(const QDBusObjectPath &trackId, qint64 position)
{
    asyncCall(QStringLiteral("SetPosition"), QVariant::fromValue(trackId),
              QVariant::fromValue(position));
}

void MprisPlayerProxy::OpenUri(const QString &uri)
{
    asyncCall(QStringLiteral("OpenUri"), QVariant(uri));
}

void MprisPlayerProxy::onPropertiesChanged(const QDBusMessage &msg)
{
    // Any PropertiesChanged from the player, on either interface, clears the unresponsive flag.
    showedLife();
    const QVariantList arguments = msg.arguments();
    if (arguments.size() < 3)
        return;
    const QString interfaceName = arguments.at(0).toString();
    const QVariantMap changedProperties = readVariantMap(arguments.at(1));
    const QStringList invalidatedProperties = readStringList(arguments.at(2));
    // From the root interface only Identity is used; other root properties are not cached.
    if (interfaceName == MPRIS_ROOT_INTERFACE)
        applyRootChanges(changedProperties, invalidatedProperties);
    if (interfaceName != MPRIS_PLAYER_INTERFACE)
        return;
    // Changed values are cached and no longer counted as absent; invalidated ones are dropped, so
    // the next read asks the player.
    for (auto it = changedProperties.cbegin(); it != changedProperties.cend(); ++it) {
        m_cache.insert(it.key(), normalised(it.value()));
        m_absent.remove(it.key());
    }
    for (const QString &name : invalidatedProperties) {
        m_cache.remove(name);
        m_absent.remove(name);
    }
    // Emitted only for Player-interface changes, with the maps as decoded here, before each value
    // is normalised.
    Q_EMIT mprisPropertiesChanged(interfaceName, changedProperties, invalidatedProperties);
}

void MprisPlayerProxy::applyRootChanges(const QVariantMap &changed, const QStringList &invalidated)
{
    const QString identityKey = QStringLiteral("Identity");
    if (changed.contains(identityKey)) {
        // For example, an unchanged "VLC media player" marks the identity as known and emits
        // nothing. An invalidated Identity makes the next identity() call ask the player again.
        const QString identity = unwrapDBusVariant(changed.value(identityKey)).toString();
        m_identityKnown = true;
        if (identity == m_identity)
            return;
        m_identity = identity;
        Q_EMIT identityChanged();
    } else if (invalidated.contains(identityKey)) {
        m_identityKnown = false;
        Q_EMIT identityChanged();
    }
}

void MprisPlayerProxy::setPlayerProperty(const QString &name, const QVariant &value)
{
    // The value is wrapped in a QDBusVariant because Set takes its value as a variant.
    connection().asyncCall(
        propertiesCall(service(), path(), QStringLiteral("Set"),
                       {MPRIS_PLAYER_INTERFACE, name, QVariant::fromValue(QDBusVariant(value))}));
}
