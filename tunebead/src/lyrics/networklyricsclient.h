#pragma once

#include <QDateTime>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(networkLyricsLog)

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

// Looks lyrics up on an HTTP server (LRCLIB's query) and hands the LRC text to the user
// interface; the same title and artist are asked at most once a minute.
class NetworkLyricsClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enableNetworkLyrics READ enableNetworkLyrics WRITE setEnableNetworkLyrics NOTIFY
                   enableNetworkLyricsChanged)
    Q_PROPERTY(QString serverUrl READ serverUrl WRITE setServerUrl NOTIFY serverUrlChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kDefaultTransferTimeoutMs = 15000;
    static constexpr qint64 kMaxReplySize = 2 * 1024 * 1024;

    explicit NetworkLyricsClient(QObject *parent = nullptr);
    ~NetworkLyricsClient() override;

    bool enableNetworkLyrics() const { return m_enableNetworkLyrics; }
    void setEnableNetworkLyrics(bool enable);
    QString serverUrl() const { return m_serverUrl; }
    void setServerUrl(const QString &serverUrl);
    bool isLoading() const { return m_isLoading; }

    // Both the lookup and the server check give up after this long in all, however steadily
    // the server trickles.
    int transferTimeout() const { return m_transferTimeoutMs; }
    void setTransferTimeout(int milliseconds);
    // Source of "now" for the rate limit.
    void setClock(Clock clock);

    // Duration in milliseconds; true when a request was sent.
    bool fetch(const QString &title, const QString &artist, const QString &album, int duration);
    void verifyConnection(const QString &url, QObject *context, std::function<void(bool)> callback);
    // Drops the lookup in flight, if any: it reports nothing.
    void cancel();

Q_SIGNALS:
    void enableNetworkLyricsChanged();
    void serverUrlChanged();
    void isLoadingChanged();
    void lyricsFetched(QString lrcContent);
    void fetchError(QString error);

private Q_SLOTS:
    void onReplyFinished();

private:
    bool isRateLimited(const QString &key) const;
    void recordRequest(const QString &key);
    QUrl lookupUrl(const QString &title, const QString &artist, const QString &album,
                   int duration) const;
    QNetworkRequest makeRequest(const QUrl &url) const;
    void startDeadline(QNetworkReply *reply) const;
    void abandonCurrentReply();
    void onDownloadProgress(qint64 received, qint64 total);
    void finishWithError(const QString &error);
    void handleReplyBody(const QByteArray &body);
    void setLoading(bool loading);

    bool m_enableNetworkLyrics = false;
    QString m_serverUrl;
    bool m_isLoading = false;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QMap<QString, QDateTime> m_requestHistory;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;
    Clock m_clock;
};
