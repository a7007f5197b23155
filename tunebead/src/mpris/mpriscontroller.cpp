/*
 * Tracks the MPRIS players on the session bus and sends the applet's reads and commands to one
 * chosen player. Bus names are grouped by their owner's unique name (m_names, m_ownerOfName), and
 * each group gets one MprisPlayerProxy in m_players, keyed by the group's preferred name, with
 * m_playerOrder keeping the order players were found. scan() and onNameOwnerChanged() feed names
 * through nameAppeared(), nameVanished() and ownerChanged(), which add, rename or remove proxies.
 * After each change updateActivePlayer() runs choosePlayer(). Every accessor and command finds the
 * chosen proxy through activePlayer() and falls back to an empty, zero or false value, or does
 * nothing, when there is none.
 */
#include "mpris/mpriscontroller.h"

#include "mpris/mprisplayerproxy.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QRegularExpression>

#include <optional>

Q_LOGGING_CATEGORY(mprisControllerLog, "org.deepin.ds.dock.tunebead.mpris", QtInfoMsg)

namespace {

const QString MPRIS_PREFIX = QStringLiteral("org.mpris.MediaPlayer2.");
const QString DBUS_SERVICE = QStringLiteral("org.freedesktop.DBus");
const QString DBUS_PATH = QStringLiteral("/org/freedesktop/DBus");
const QString DBUS_INTERFACE = QStringLiteral("org.freedesktop.DBus");
const QString MPRIS_PATH = QStringLiteral("/org/mpris/MediaPlayer2");
const QString MPRIS_ROOT_INTERFACE = QStringLiteral("org.mpris.MediaPlayer2");

QDBusMessage blockingCall(const QDBusMessage &call)
{
    // Waits at most MprisReplyTimeoutMs for the bus daemon, so a scan cannot hang without limit.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, MprisReplyTimeoutMs);
}

// Proxies that mirror whichever player was active last: listing them would show that player
// twice and name the proxy as the player.
const QStringList kMirroringProxies = {
    QStringLiteral("org.mpris.MediaPlayer2.playerctld"),
};

// Matches ".instance" and anything without a further dot at the end, so
// "org.mpris.MediaPlayer2.vlc.instance1234" matches and "org.mpris.MediaPlayer2.vlc" does not.
const QRegularExpression kInstanceSuffix(QStringLiteral("\\.instance[^.]*$"));

std::optional<QStringList> registeredBusNames()
{
    // A failed ListNames gives nullopt, and scan() then adds nothing but still chooses among the
    // players it already holds.
    const QDBusReply<QStringList> reply = blockingCall(QDBusMessage::createMethodCall(
        DBUS_SERVICE, DBUS_PATH, DBUS_INTERFACE, QStringLiteral("ListNames")));
    if (!reply.isValid())
        return std::nullopt;
    return reply.value();
}

// Returns the owner's unique name, or an empty string when the call fails, for example when the
// name went away after it was listed; scan() skips such names.
QString nameOwner(const QString &busName)
{
    QDBusMessage call = QDBusMessage::createMethodCall(DBUS_SERVICE, DBUS_PATH, DBUS_INTERFACE,
                                                       QStringLiteral("GetNameOwner"));
    call << busName;
    const QDBusReply<QString> reply = blockingCall(call);
    return reply.isValid() ? reply.value() : QString();
}

// A player's name is its name without an ".instance…" suffix when it has one, else the first
// name seen.
QString preferredName(const QStringList &names)
{
    // For ["…vlc.instance42", "…vlc"] this returns "…vlc"; when every name has the suffix, the
    // first one wins; an empty list gives an empty string.
    for (const QString &name : names) {
        if (!kInstanceSuffix.match(name).hasMatch())
            return name;
    }
    return names.value(0);
}

// "org.mpris.MediaPlayer2.vlc.instance1234" names the player "vlc".
QString identityFromBusName(const QString &busName)
{
    // The text after the prefix is cut at its first dot only when that dot is not at index 0, so a
    // name with no further dot comes back whole.
    const QString rest = busName.mid(MPRIS_PREFIX.size());
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    return dot > 0 ? rest.left(dot) : rest;
}

// A missing "mpris:trackid" gives an empty string, which setPosition() treats as no track.
QString trackIdOf(const QVariantMap &metadata)
{
    const QVariant trackId = metadata.value(QStringLiteral("mpris:trackid"));
    if (trackId.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return qvariant_cast<QDBusObjectPath>(trackId).path();
    return trackId.toString();
}

// Players that send the track id as a string may send one that is no object path at all
// (such as "spotify:track:..."), which cannot go out as the object path argument.
bool isObjectPath(const QString &text)
{
    // Accepts "/" alone or one or more "/segment" parts of letters, digits and underscores, so
    // "/org/mpris/track_1" passes, while "/a/" and "spotify:track:x" fail.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("/|(/[A-Za-z0-9_]+)+")));
    return pattern.match(text).hasMatch();
}

// Walks the discovery order from its end, so the player found most recently wins; names in the
// order that have no proxy are skipped.
template <typename Predicate>
QString lastPlayerWhere(const QStringList &order, const QMap<QString, MprisPlayerProxy *> &players,
                        Predicate predicate)
{
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        const MprisPlayerProxy *proxy = players.value(*it);
        if (proxy && predicate(*proxy))
            return *it;
    }
    return {};
}

// The user's choice, else the latest-found player that plays, else the current one, else the
// latest-found one that can be controlled or played, else the latest-found one.
QString choosePlayer(const QMap<QString, MprisPlayerProxy *> &players, const QStringList &order,
                     const QString &current, const QString &selected)
{
    // The selection counts only while a player with that key exists. For example, with A paused
    // and B playing, found in that order, and A current, the result is B. With both paused, A
    // stays.
    if (!selected.isEmpty() && players.contains(selected))
        return selected;
    if (players.isEmpty())
        return {};
    const QString playing = lastPlayerWhere(order, players, [](const MprisPlayerProxy &proxy) {
        return proxy.playbackStatus() == QLatin1String("Playing");
    });
    if (!playing.isEmpty())
        return playing;
    if (!current.isEmpty() && players.contains(current))
        return current;
    const QString controllable = lastPlayerWhere(order, players, [](const MprisPlayerProxy &proxy) {
        return proxy.canControl() || proxy.canPlay();
    });
    if (!controllable.isEmpty())
        return controllable;
    // Reached only when players exist but none can be controlled or played.
    return order.isEmpty() ? QString() : order.constLast();
}

} // namespace

MprisController::MprisController(QObject *parent)
    : QObject(parent)
{}

MprisController::~MprisController()
{
    // The proxies are deleted before the QObject base destroys its children, and each deleted
    // child leaves its parent's child list, so none is deleted twice.
    qDeleteAll(m_players);
    m_players.clear();
}

void MprisController::scan()
{
    // Subscribe first: a player that appears while the names are listed is then announced.
    QDBusConnection::sessionBus().connect(DBUS_SERVICE, DBUS_PATH, DBUS_INTERFACE,
                                          QStringLiteral("NameOwnerChanged"), this,
                                          SLOT(onNameOwnerChanged(QString, QString, QString)));
    // Each listed MPRIS name takes the same path as a live appearance, so grouping by owner holds
    // from the start; scan() itself emits no playersChanged.
    if (const auto names = registeredBusNames()) {
        for (const QString &name : *names) {
            if (!name.startsWith(MPRIS_PREFIX))
                continue;
            const QString owner = nameOwner(name);
            if (!owner.isEmpty())
                nameAppeared(name, owner);
        }
    }
    // Runs once after all names are known, so the first choice sees every player.
    updateActivePlayer();
}

MprisPlayerProxy *MprisController::activePlayer() const
{
    // A key with no proxy gives null, as QMap::value does for a missing key.
    return m_activePlayer.isEmpty() ? nullptr : m_players.value(m_activePlayer);
}

QString MprisController::activePlayerBusName() const
{
    return m_activePlayer;
}

bool MprisController::hasActivePlayer() const
{
    return !m_activePlayer.isEmpty() && m_players.contains(m_activePlayer);
}

QStringList MprisController::playerBusNames() const
{
    // QMap keys come back sorted by name, not in discovery order.
    return m_players.keys();
}

bool MprisController::isPlayerBusValid(const QString &busName) const
{
    // Any name of a known player maps to that player's key, so "…vlc.instance42" is valid when the
    // player is held as "…vlc".
    return m_players.contains(playerKeyOf(busName));
}

void MprisController::setSelectedPlayerBus(const QString &busName)
{
    // The raw name is kept and mapped to a key on every update, so choosing a player that has not
    // appeared yet takes effect once it does.
    m_selectedPlayerBus = busName;
    updateActivePlayer();
}

void MprisController::forceUpdateActivePlayer()
{
    // Clearing first drops the "keep the current player" rule and makes the previous value empty,
    // so any non-empty choice emits activePlayerChanged, even when it is the same player.
    m_activePlayer.clear();
    updateActivePlayer();
}

void MprisController::clearActivePlayer()
{
    // Emits nothing and chooses nothing; accessors return their fallbacks until the next
    // updateActivePlayer().
    m_activePlayer.clear();
}

void MprisController::refreshActivePlayerPosition()
{
    if (MprisPlayerProxy *proxy = activePlayer())
        proxy->refreshPosition();
}

void MprisController::requestActivePlayerPosition()
{
    if (MprisPlayerProxy *proxy = activePlayer())
        proxy->requestPosition();
}

QString MprisController::activePlayerIdentity() const
{
    if (m_activePlayer.isEmpty())
        return {};
    const MprisPlayerProxy *proxy = activePlayer();
    const QString identity = proxy ? proxy->identity() : QString();
    // A player without an Identity property, or one that fails to answer for it, is named after
    // its bus name.
    return identity.isEmpty() ? identityFromBusName(m_activePlayer) : identity;
}

void MprisController::raiseActivePlayer()
{
    // Sent without waiting, like every other command: a hung player must not hold the dock.
    if (const MprisPlayerProxy *proxy = activePlayer())
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            proxy->service(), MPRIS_PATH, MPRIS_ROOT_INTERFACE, QStringLiteral("Raise")));
}

// These getters go through the proxy, which answers from its cache or asks the player with a
// blocking Get.
QVariantMap MprisController::activePlayerMetadata() const
{
    const MprisPlayerProxy *proxy = activePlayer();
    return proxy ? proxy->metadata() : QVariantMap();
}

QString MprisController::activePlayerPlaybackStatus() const
{
    const MprisPlayerProxy *proxy = activePlayer();
    return proxy ? proxy->playbackStatus() : QString();
}

qint64 MprisController::activePlayerPosition() const
{
    const MprisPlayerProxy *proxy = activePlayer();
    return proxy ? proxy->position() : 0;
}

double MprisController::activePlayerVolume() const
{
    const MprisPlayerProxy *proxy = activePlayer();
    return proxy ? proxy->volume() : 0.0;
}

bool MprisController::activePlayerCanPlay() const
{
    const MprisPlayerProxy *proxy = activePlayer();
    return proxy && proxy->canPlay();
}

bool MprisController::activePlayerCanPause() const
{
    const MprisPlayerProxy *proxy = activePlayer();
    return proxy && proxy->canPause();
}

bool MprisController::activePlayerCanGoNext() const
{
    const MprisPlayerProxy *proxy = activePlayer();
    return proxy && proxy->canGoNext();
}

bool MprisController::activePlayerCanGoPrevious() const
{
    const MprisPlayerProxy *proxy = activePlayer();
    return proxy && proxy->canGoPrevious();
}

bool MprisController::activePlayerCanSeek() const
{
    const MprisPlayerProxy *proxy = activePlayer();
    return proxy && proxy->canSeek();
}

QString MprisController::activePlayerLoopStatus() const
{
    const MprisPlayerProxy *proxy = activePlayer();
    return proxy ? proxy->loopStatus() : QString();
}

bool MprisController::activePlayerShuffle() const
{
    const MprisPlayerProxy *proxy = activePlayer();
    return proxy && proxy->shuffle();
}

void MprisController::playPause()
{
    // Commands go out through the proxy without waiting for a reply, so their failures are not
    // seen here.
    if (MprisPlayerProxy *proxy = activePlayer())
        proxy->PlayPause();
}

void MprisController::next()
{
    if (MprisPlayerProxy *proxy = activePlayer())
        proxy->Next();
}

void MprisController::previous()
{
    if (MprisPlayerProxy *proxy = activePlayer())
        proxy->Previous();
}

void MprisController::seek(qint64 offset)
{
    if (MprisPlayerProxy *proxy = activePlayer())
        proxy->Seek(offset);
}

void MprisController::setPosition(qint64 position)
{
    MprisPlayerProxy *proxy = activePlayer();
    if (!proxy)
        return;
    // SetPosition needs the current track id as an object path; when the player offers none, the
    // request is dropped without a word.
    const QString trackId = trackIdOf(proxy->metadata());
    if (trackId.isEmpty() || !isObjectPath(trackId))
        return;
    proxy->SetPosition(QDBusObjectPath(trackId), position);
}

void MprisController::setVolume(double volume)
{
    if (MprisPlayerProxy *proxy = activePlayer())
        proxy->setVolume(volume);
}

void MprisController::setLoopStatus(const QString &status)
{
    if (MprisPlayerProxy *proxy = activePlayer())
        proxy->setLoopStatus(status);
}

void MprisController::setShuffle(bool shuffle)
{
    if (MprisPlayerProxy *proxy = activePlayer())
        proxy->setShuffle(shuffle);
}

void MprisController::onNameOwnerChanged(const QString &name, const QString &oldOwner,
                                         const QString &newOwner)
{
    if (!name.startsWith(MPRIS_PREFIX))
        return;
    // Starts true, so an owner swap on a known or unknown name, where both owners are non-empty,
    // also emits playersChanged.
    bool changed = true;
    if (!newOwner.isEmpty() && oldOwner.isEmpty())
        changed = nameAppeared(name, newOwner);
    else if (newOwner.isEmpty() && !oldOwner.isEmpty())
        changed = nameVanished(name);
    else if (m_ownerOfName.contains(name))
        ownerChanged(name, newOwner);
    if (changed)
        Q_EMIT playersChanged();
    // Runs after every MPRIS name change, which is also how a waiting selection becomes active.
    updateActivePlayer();
}

// Whether the list of players changed: a further name of a known player changes it only when
// it becomes the player's name.
bool MprisController::nameAppeared(const QString &busName, const QString &owner)
{
    // A name already recorded is ignored, so a repeated appearance changes nothing.
    if (isMirroringProxy(busName) || m_ownerOfName.contains(busName))
        return false;
    const QStringList sameOwner = namesOwnedBy(owner);
    // This is the owner's first name, so it becomes a new player; only names whose proxy could be
    // made are recorded.
    if (sameOwner.isEmpty()) {
        if (!addPlayer(busName))
            return true;
        m_names.append(busName);
        m_ownerOfName.insert(busName, owner);
        return true;
    }
    // Example: "…vlc.instance42" is seen first and becomes the key. When "…vlc" then appears with
    // the same owner, the preferred name turns into "…vlc" and the player is renamed. In the
    // reverse order the preferred name stays "…vlc" and this returns false.
    const QString current = preferredName(sameOwner);
    m_names.append(busName);
    m_ownerOfName.insert(busName, owner);
    const QString preferred = preferredName(namesOwnedBy(owner));
    if (preferred == current)
        return false;
    renamePlayer(current, preferred);
    return true;
}

bool MprisController::nameVanished(const QString &busName)
{
    // An empty owner means the name was never recorded, as with a mirroring proxy or a failed
    // proxy; removePlayer() then finds no proxy and only clears the name from the order.
    const QString owner = m_ownerOfName.take(busName);
    m_names.removeAll(busName);
    if (owner.isEmpty()) {
        removePlayer(busName);
        return true;
    }
    const QStringList remaining = namesOwnedBy(owner);
    // With no other name left for this owner, the vanished name was the player's key, so the
    // player goes.
    if (remaining.isEmpty()) {
        removePlayer(busName);
        return true;
    }
    // Only a secondary name went away and the key still stands; when the key itself went, the
    // player carries on under the preferred one of the remaining names.
    if (!m_players.contains(busName))
        return false;
    renamePlayer(busName, preferredName(remaining));
    return true;
}

void MprisController::ownerChanged(const QString &busName, const QString &newOwner)
{
    // Only the proxy held under this exact name is told, so it forgets what it learnt from the
    // previous owner.
    m_ownerOfName.insert(busName, newOwner);
    if (MprisPlayerProxy *proxy = m_players.value(busName))
        proxy->ownerChanged();
}

bool MprisController::isMirroringProxy(const QString &busName)
{
    if (!kMirroringProxies.contains(busName))
        return false;
    // m_mirrorsNoted limits the log line to once per name.
    if (!m_mirrorsNoted.contains(busName)) {
        m_mirrorsNoted.insert(busName);
        qCInfo(mprisControllerLog)
            << "Ignoring" << busName << "which mirrors other players rather than playing itself";
    }
    return true;
}

// Keeps the order of m_names, which is the order seen, and preferredName() relies on it for its
// first-seen fallback.
QStringList MprisController::namesOwnedBy(const QString &owner) const
{
    QStringList names;
    for (const QString &name : m_names) {
        if (m_ownerOfName.value(name) == owner)
            names.append(name);
    }
    return names;
}

QString MprisController::playerKeyOf(const QString &busName) const
{
    const QString owner = m_ownerOfName.value(busName);
    // A name with no recorded owner is returned unchanged.
    return owner.isEmpty() ? busName : preferredName(namesOwnedBy(owner));
}

bool MprisController::addPlayer(const QString &busName)
{
    // An existing key counts as success and gets no second proxy.
    if (m_players.contains(busName))
        return true;
    auto *proxy = new MprisPlayerProxy(busName, MPRIS_PATH, QDBusConnection::sessionBus(), this);
    // An invalid proxy is deleted at once, so m_players holds only proxies that were valid when
    // made.
    if (!proxy->isValid()) {
        qWarning() << "Failed to create MPRIS proxy for" << busName << proxy->lastError().message();
        delete proxy;
        return false;
    }
    m_players.insert(busName, proxy);
    m_playerOrder.append(busName);
    // Answers of a player that is no longer active are dropped here.
    connect(proxy, &MprisPlayerProxy::positionReceived, this, [this, proxy](qint64 position) {
        if (proxy == activePlayer())
            Q_EMIT activePlayerPositionReceived(position);
    });
    connect(proxy, &MprisPlayerProxy::mprisPropertiesChanged, this,
            [this](const QString &, const QVariantMap &changedProperties, const QStringList &) {
                // A change in playback status can hand the choice to a player that has started
                // playing.
                if (changedProperties.contains(QStringLiteral("PlaybackStatus")))
                    updateActivePlayer();
            });
    qCInfo(mprisControllerLog) << "MPRIS player added:" << busName;
    return true;
}

// The same player under another of its names: a new proxy talks to the name that stays, in the
// old one's place in the discovery order.
void MprisController::renamePlayer(const QString &from, const QString &to)
{
    // Example: with order [a, x.instance42, c], renaming x.instance42 to x gives [a, x, c]. The
    // removeAll(to) undoes the append in addPlayer(), and qBound turns a missing position (-1)
    // into 0.
    const qsizetype position = m_playerOrder.indexOf(from);
    m_playerOrder.removeAll(from);
    delete m_players.take(from);
    // The active player keeps its status under its new key without a new choice; if no proxy can
    // be made, the active player is cleared.
    const bool wasActive = m_activePlayer == from;
    if (!addPlayer(to)) {
        if (wasActive) {
            m_activePlayer.clear();
            Q_EMIT activePlayerChanged();
        }
        return;
    }
    m_playerOrder.removeAll(to);
    m_playerOrder.insert(qBound<qsizetype>(0, position, m_playerOrder.size()), to);
    qCInfo(mprisControllerLog) << "MPRIS player" << from << "goes on as" << to;
    if (wasActive) {
        m_activePlayer = to;
        Q_EMIT activePlayerChanged();
    }
}

void MprisController::removePlayer(const QString &busName)
{
    // take() returns null for a name without a proxy, so only a real player is deleted and logged.
    MprisPlayerProxy *proxy = m_players.take(busName);
    m_playerOrder.removeAll(busName);
    if (proxy) {
        delete proxy;
        qCInfo(mprisControllerLog) << "MPRIS player removed:" << busName;
    }
    if (busName == m_activePlayer) {
        // Cleared before the new choice so that choosePlayer() does not keep a key that no longer
        // exists.
        m_activePlayer.clear();
        updateActivePlayer();
    }
}

void MprisController::updateActivePlayer()
{
    const QString previous = m_activePlayer;
    m_activePlayer =
        choosePlayer(m_players, m_playerOrder, m_activePlayer, playerKeyOf(m_selectedPlayerBus));
    if (m_activePlayer != previous)
        Q_EMIT activePlayerChanged();
}
