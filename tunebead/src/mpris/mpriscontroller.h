#pragma once

#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

class MprisPlayerProxy;

Q_DECLARE_LOGGING_CATEGORY(mprisControllerLog)

// Finds the MPRIS players on the session bus, keeps one proxy per player, chooses the active
// one and forwards the applet's requests to it. Names owned by one connection are one player
// (VLC owns a base name and an ".instance<pid>" name); proxies that mirror other players
// (playerctld) are not players.
class MprisController : public QObject
{
    Q_OBJECT

public:
    explicit MprisController(QObject *parent = nullptr);
    ~MprisController() override;

    void scan();

    MprisPlayerProxy *activePlayer() const;
    QString activePlayerBusName() const;
    bool hasActivePlayer() const;
    QStringList playerBusNames() const;
    bool isPlayerBusValid(const QString &busName) const;

    void setSelectedPlayerBus(const QString &busName);
    void forceUpdateActivePlayer();
    void clearActivePlayer();
    void refreshActivePlayerPosition();
    // Asks without waiting; activePlayerPositionReceived() brings the answer.
    void requestActivePlayerPosition();

    QString activePlayerIdentity() const;
    void raiseActivePlayer();

    QVariantMap activePlayerMetadata() const;
    QString activePlayerPlaybackStatus() const;
    qint64 activePlayerPosition() const;
    double activePlayerVolume() const;
    bool activePlayerCanPlay() const;
    bool activePlayerCanPause() const;
    bool activePlayerCanGoNext() const;
    bool activePlayerCanGoPrevious() const;
    bool activePlayerCanSeek() const;
    QString activePlayerLoopStatus() const;
    bool activePlayerShuffle() const;

    Q_INVOKABLE void playPause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void seek(qint64 offset);
    Q_INVOKABLE void setPosition(qint64 position);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void setLoopStatus(const QString &status);
    Q_INVOKABLE void setShuffle(bool shuffle);

Q_SIGNALS:
    void activePlayerChanged();
    void playersChanged();
    void activePlayerPositionReceived(qint64 position);

private Q_SLOTS:
    void onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    bool nameAppeared(const QString &busName, const QString &owner);
    bool nameVanished(const QString &busName);
    void ownerChanged(const QString &busName, const QString &newOwner);
    bool isMirroringProxy(const QString &busName);
    QStringList namesOwnedBy(const QString &owner) const;
    QString playerKeyOf(const QString &busName) const;
    bool addPlayer(const QString &busName);
    void renamePlayer(const QString &from, const QString &to);
    void removePlayer(const QString &busName);
    void updateActivePlayer();

    // Keyed by the player's preferred name; m_names holds every name of a known player, in the
    // order seen, with its owner's unique name.
    QMap<QString, MprisPlayerProxy *> m_players;
    QStringList m_playerOrder;
    QStringList m_names;
    QHash<QString, QString> m_ownerOfName;
    QSet<QString> m_mirrorsNoted;
    QString m_activePlayer;
    QString m_selectedPlayerBus;
};
