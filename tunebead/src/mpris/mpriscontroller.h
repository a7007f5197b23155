#pragma once

#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class MprisPlayerProxy;

Q_DECLARE_LOGGING_CATEGORY(mprisControllerLog)

// Finds the MPRIS players on the session bus, keeps one proxy per player, chooses the active
// one and forwards the applet's requests to it.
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

private Q_SLOTS:
    void onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    void addPlayer(const QString &busName);
    void removePlayer(const QString &busName);
    void updateActivePlayer();

    QMap<QString, MprisPlayerProxy *> m_players;
    QStringList m_playerOrder;
    QString m_activePlayer;
    QString m_selectedPlayerBus;
};
