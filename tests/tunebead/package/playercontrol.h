#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class PlayerProcess;

// The scriptable test player, driven from QML: start it on the test's private bus, give it a
// track, a status or capabilities, and read back the commands it received.
class PlayerControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString busName READ busName NOTIFY runningChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    explicit PlayerControl(QObject *parent = nullptr);
    ~PlayerControl() override;

    QString busName() const;
    bool isRunning() const;

    // Starts "org.mpris.MediaPlayer2.<name>" with the status; false when it does not serve.
    Q_INVOKABLE bool start(const QString &name, const QString &status = QStringLiteral("Paused"));
    Q_INVOKABLE void quit();

    // track: title, artist, album, artUrl, url, length (µs); the track id is always set.
    Q_INVOKABLE bool setTrack(const QVariantMap &track);
    Q_INVOKABLE bool setStatus(const QString &status);
    // Player properties as MPRIS types: Position as int64, the rest as given.
    Q_INVOKABLE bool setProperties(const QVariantMap &values, bool announce = true);
    // The player's methods and property writes so far ("PlayPause", "SetPosition /org/...
    // 30000000", "Set org.mpris.MediaPlayer2.Player Volume 0.8"), without the property reads
    // the applet makes on its own.
    Q_INVOKABLE QStringList commands();
    Q_INVOKABLE bool clearCommands();

signals:
    void runningChanged();

private:
    std::unique_ptr<PlayerProcess> m_player;
};
