#pragma once

#include <QDBusAbstractInterface>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;

// Every blocking call of the MPRIS layer waits at most this long, so a player that stops
// answering costs the GUI thread no more per call.
inline constexpr int MprisReplyTimeoutMs = 500;
// A player that let a call time out is probed without waiting at most this often.
inline constexpr int MprisProbeIntervalMs = 5000;

// The applet's handle on one MPRIS player: caches the "org.mpris.MediaPlayer2.Player"
// properties, keeps them current from "PropertiesChanged", sends commands and relays "Seeked".
// A player that lets a blocking call time out is not asked again with blocking calls until it
// shows life (a signal, a new owner, an answered probe); properties it says it lacks are not
// asked for again until it reports them.
class MprisPlayerProxy : public QDBusAbstractInterface
{
    Q_OBJECT

public:
    MprisPlayerProxy(const QString &service, const QString &path, const QDBusConnection &connection,
                     QObject *parent);
    ~MprisPlayerProxy() override;

    QString playbackStatus() const;
    QString loopStatus() const;
    bool shuffle() const;
    QVariantMap metadata() const;
    double volume() const;
    qint64 position() const;
    double rate() const;
    double minimumRate() const;
    double maximumRate() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const;

    void setLoopStatus(const QString &status);
    void setRate(double rate);
    void setShuffle(bool shuffle);
    void setVolume(double volume);

    QVariant getProperty(const QString &name) const;
    void refreshProperties();
    void refreshPosition();
    // Reads the position without waiting; positionReceived() brings the answer.
    void requestPosition();

    // The root interface's Identity, read once and again only when the player reports a change.
    QString identity() const;
    bool isResponsive() const;
    // The name has a new owner: a new player process, asked afresh.
    void ownerChanged();

Q_SIGNALS:
    void Seeked(qint64 position);
    void mprisPropertiesChanged(const QString &interfaceName, const QVariantMap &changedProperties,
                                const QStringList &invalidatedProperties);
    void positionReceived(qint64 position);
    void identityChanged();

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qint64 offset);
    void SetPosition(const QDBusObjectPath &trackId, qint64 position);
    void OpenUri(const QString &uri);

private Q_SLOTS:
    void onPropertiesChanged(const QDBusMessage &msg);
    void onSeeked();

private:
    void setPlayerProperty(const QString &name, const QVariant &value);
    void applyRootChanges(const QVariantMap &changed, const QStringList &invalidated);
    QDBusMessage blockingCall(const QDBusMessage &call) const;
    void probe() const;
    void showedLife() const;

    mutable QVariantMap m_cache;
    mutable QSet<QString> m_absent;
    mutable QString m_identity;
    mutable bool m_identityKnown = false;
    mutable bool m_unresponsive = false;
    mutable bool m_probeInFlight = false;
    mutable QElapsedTimer m_sinceProbe;
    quint64 m_positionRequests = 0;
    quint64 m_positionAnswered = 0;
};
