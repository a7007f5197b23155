/*
 * Downloads one web cover at a time and reports its accent colour, taken from the body through
 * CoverColor::fromDevice, as colorReady or fetchFailed with the address that was asked for. fetch
 * starts a GET and a single-shot deadline timer. Progress, finish and timeout all end in
 * takeReply, which stops the timer and detaches the reply. The sender checks drop signals from
 * replies that were already replaced.
 */
#include "artwork/remotecoverfetcher.h"

#include "artwork/covercolor.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <utility>

RemoteCoverFetcher::RemoteCoverFetcher(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_deadline(new QTimer(this))
{
    // Started once per fetch and never restarted on progress, so it bounds the whole download.
    m_deadline->setSingleShot(true);
    m_deadline->setInterval(kDefaultDeadlineMs);
    connect(m_deadline, &QTimer::timeout, this,
            [this]() { fail(QStringLiteral("no complete reply within the deadline")); });
}

RemoteCoverFetcher::~RemoteCoverFetcher()
{
    cancel();
}

bool RemoteCoverFetcher::isRemote(const QString &artUrl)
{
    return artUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           artUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

void RemoteCoverFetcher::setDeadline(int milliseconds)
{
    m_deadline->setInterval(milliseconds);
}

void RemoteCoverFetcher::fetch(const QString &artUrl)
{
    // A reply still in flight is dropped without either signal, so a superseded address is never
    // reported.
    cancel();
    m_url = artUrl;
    QNetworkRequest request{QUrl(artUrl)};
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this,
            &RemoteCoverFetcher::onDownloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &RemoteCoverFetcher::onFinished);
    m_deadline->start();
}

void RemoteCoverFetcher::cancel()
{
    QNetworkReply *reply = takeReply();
    if (!reply)
        return;
    reply->abort();
    reply->deleteLater();
}

QString RemoteCoverFetcher::currentUrl() const
{
    return m_reply ? m_url : QString();
}

void RemoteCoverFetcher::onDownloadProgress(qint64 received, qint64 total)
{
    if (sender() != m_reply)
        return;
    // total is the announced length, so a 10 MiB Content-Length fails before the body arrives;
    // when the length is unknown total is negative and only received can trip the cap.
    if (received > kMaxCoverSize || total > kMaxCoverSize)
        fail(QStringLiteral("cover larger than %1 bytes").arg(kMaxCoverSize));
}

void RemoteCoverFetcher::onFinished()
{
    if (sender() != m_reply)
        return;
    const QString url = m_url;
    // Detached first so no later signal from this reply reaches the fetcher; deleteLater keeps the
    // reply readable for the rest of this call.
    QNetworkReply *reply = takeReply();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        Q_EMIT fetchFailed(url, reply->errorString());
        return;
    }
    QByteArray body = reply->readAll();
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    const QColor color = CoverColor::fromDevice(&buffer);
    if (color.isValid())
        Q_EMIT colorReady(url, color);
    else
        Q_EMIT fetchFailed(url, QStringLiteral("not an image"));
}

void RemoteCoverFetcher::fail(const QString &reason)
{
    // Copied before the emit, so a slot that starts another fetch cannot change the address this
    // signal reports.
    const QString url = m_url;
    cancel();
    Q_EMIT fetchFailed(url, reason);
}

// Detached first, so the abort's own finished signal reaches nobody.
QNetworkReply *RemoteCoverFetcher::takeReply()
{
    m_deadline->stop();
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    if (reply)
        disconnect(reply, nullptr, this, nullptr);
    return reply;
}
