/*
 * Lets QML tests drive one PlayerProcess at a time. start replaces any running player. setTrack
 * and setStatus turn plain values into MPRIS properties and pass them to the player through
 * setProperties, and commands reads back what the player received. Calls that need a player return
 * false or an empty list when none runs. runningChanged fires whenever a player appears or goes
 * away, which also refreshes busName.
 */
#include "playercontrol.h"

#include "playerprocess.h"

#include <QDBusObjectPath>

namespace {

// Every track gets this same id, so tests never have to supply one.
const QString kTrackId = QStringLiteral("/org/tunebead/track/1");

// Property reads ("Get", "GetAll") are the applet's own polling, not commands.
bool isCommand(const QString &call)
{
    // Anything starting with "Get", "GetAll" included, counts as a read; every other logged call
    // is a command.
    return !call.startsWith(QLatin1String("Get"));
}

QVariantMap metadataOf(const QVariantMap &track)
{
    // Missing keys become 0 or empty strings rather than being left out; the artist is wrapped in
    // a one-item list because xesam:artist is a list of strings, and length is forced to int64.
    QVariantMap metadata = {
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kTrackId))},
        {QStringLiteral("mpris:length"),
         QVariant::fromValue<qint64>(track.value(QStringLiteral("length")).toLongLong())},
        {QStringLiteral("xesam:title"), track.value(QStringLiteral("title")).toString()},
        {QStringLiteral("xesam:artist"),
         QStringList{track.value(QStringLiteral("artist")).toString()}},
        {QStringLiteral("xesam:album"), track.value(QStringLiteral("album")).toString()},
    };
    // artUrl and url appear only when given, so a test can make a track without a cover or file.
    if (track.contains(QStringLiteral("artUrl")))
        metadata.insert(QStringLiteral("mpris:artUrl"), track.value(QStringLiteral("artUrl")));
    if (track.contains(QStringLiteral("url")))
        metadata.insert(QStringLiteral("xesam:url"), track.value(QStringLiteral("url")));
    return metadata;
}

} // namespace

PlayerControl::PlayerControl(QObject *parent)
    : QObject(parent)
{}

PlayerControl::~PlayerControl() = default;

QString PlayerControl::busName() const
{
    return m_player ? m_player->busName() : QString();
}

bool PlayerControl::isRunning() const
{
    return m_player != nullptr;
}

bool PlayerControl::start(const QString &name, const QString &status)
{
    // Any earlier player is stopped first; if the new one then fails to start, no player runs, and
    // quit has already signalled that.
    quit();
    auto player =
        std::make_unique<PlayerProcess>(name, QStringList{QStringLiteral("--status"), status});
    if (!player->start())
        return false;
    m_player = std::move(player);
    emit runningChanged();
    return true;
}

void PlayerControl::quit()
{
    if (!m_player)
        return;
    // Destroying the PlayerProcess ends the player; a null m_player is what isRunning reports.
    m_player.reset();
    emit runningChanged();
}

bool PlayerControl::setTrack(const QVariantMap &track)
{
    return setProperties({{QStringLiteral("Metadata"), metadataOf(track)}});
}

bool PlayerControl::setStatus(const QString &status)
{
    return setProperties({{QStringLiteral("PlaybackStatus"), status}});
}

bool PlayerControl::setProperties(const QVariantMap &values, bool announce)
{
    if (!m_player)
        return false;
    // Numbers from QML arrive as doubles, so Position is converted to qint64 (30000000.0 becomes
    // int64 30000000); other values pass as given.
    QVariantMap typed = values;
    if (typed.contains(QStringLiteral("Position")))
        typed.insert(
            QStringLiteral("Position"),
            QVariant::fromValue<qint64>(typed.value(QStringLiteral("Position")).toLongLong()));
    // The second list is left empty.
    return m_player->change(typed, {}, announce);
}

QStringList PlayerControl::commands()
{
    if (!m_player)
        return {};
    QStringList result;
    const QStringList calls = m_player->calls();
    for (const QString &call : calls) {
        if (isCommand(call))
            result.append(call);
    }
    return result;
}

bool PlayerControl::clearCommands()
{
    // False with no player, otherwise whatever clearCalls reports.
    return m_player && m_player->clearCalls();
}
