#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Fetches covers that players name by a web address (Spotify, browsers) and reports their
// accent colour. One fetch at a time: a new one, or cancel(), drops the one in flight.
class RemoteCoverFetcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultDeadlineMs = 15000;
    static constexpr qint64 kMaxCoverSize = 8 * 1024 * 1024;

    explicit RemoteCoverFetcher(QObject *parent = nullptr);
    ~RemoteCoverFetcher() override;

    static bool isRemote(const QString &artUrl);

    // The whole fetch, not just a quiet spell, must end within this time.
    void setDeadline(int milliseconds);

    void fetch(const QString &artUrl);
    void cancel();
    QString currentUrl() const;

Q_SIGNALS:
    void colorReady(const QString &artUrl, const QColor &color);
    void fetchFailed(const QString &artUrl, const QString &reason);

private:
    void onDownloadProgress(qint64 received, qint64 total);
    void onFinished();
    void fail(const QString &reason);
    QNetworkReply *takeReply();

    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_deadline = nullptr;
    QString m_url;
};
