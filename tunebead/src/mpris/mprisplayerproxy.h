#pragma once

#include <QDBusAbstractInterface>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;

// Every blocking call of the MPRIS layer waits at most this long, so a player that stops
// answering costs the GUI thread no more per call.
inline constexpr int MprisReplyTimeoutMs = 500;

// The applet's handle on one MPRIS player: caches the "org.mpris.MediaPlayer2.Player"
// properties, keeps them current from "PropertiesChanged", sends commands and relays "Seeked".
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

Q_SIGNALS:
    void Seeked(qint64 position);
    void mprisPropertiesChanged(const QString &interfaceName, const QVariantMap &changedProperties,
                                const QStringList &invalidatedProperties);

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

private:
    void setPlayerProperty(const QString &name, const QVariant &value);

    mutable QVariantMap m_cache;
};
