#pragma once

#include <QJSValue>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lyricsManagerLog)

class LyricsClient;
class NetworkLyricsClient;

// The applet's lyrics entry point: local LRC files first, the lyrics server when they have
// nothing for the track.
class LyricsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *lyricsClient READ lyricsClient CONSTANT)
    Q_PROPERTY(QObject *networkLyricsClient READ networkLyricsClient CONSTANT)
    Q_PROPERTY(bool enableNetworkLyrics READ enableNetworkLyrics WRITE setEnableNetworkLyrics NOTIFY
                   enableNetworkLyricsChanged)
    Q_PROPERTY(QString lyricsServerUrl READ lyricsServerUrl WRITE setLyricsServerUrl NOTIFY
                   lyricsServerUrlChanged)

public:
    explicit LyricsManager(QObject *parent = nullptr);

    QObject *lyricsClient() const;
    QObject *networkLyricsClient() const;
    bool enableNetworkLyrics() const { return m_enableNetworkLyrics; }
    void setEnableNetworkLyrics(bool enable);
    QString lyricsServerUrl() const { return m_lyricsServerUrl; }
    void setLyricsServerUrl(const QString &url);

    // Length in microseconds (MPRIS); musicFilePath is a local path, a Deepin Music cache
    // reference or empty.
    void fetchLyrics(const QString &title, const QString &artist, const QString &album,
                     qint64 length, const QString &musicFilePath, const QString &musicDirectory);

    // Calls back asynchronously with one boolean: whether the server answered without error.
    Q_INVOKABLE void verifyServerConnection(QString url, QJSValue callback);

Q_SIGNALS:
    void enableNetworkLyricsChanged();
    void lyricsServerUrlChanged();

private:
    void tryNetworkFallback();
    // Server lyrics go through the same parser as files and become the client's lines.
    void takeNetworkLyrics(const QString &lrcContent);
    QString currentTrack() const;

    LyricsClient *m_lyricsClient = nullptr;
    NetworkLyricsClient *m_networkClient = nullptr;
    bool m_enableNetworkLyrics = false;
    QString m_lyricsServerUrl;
    // Title||artist of the last lookup sent to the server.
    QString m_networkTrack;
};
