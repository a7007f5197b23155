/*
 * Looks up synced LRC text for a track on a configured lyrics server and reports it through
 * signals. fetch checks that lookups are enabled, that title, artist and server URL are set, and
 * the per-track rate limit, then replaces any pending reply with a new GET that carries a deadline
 * timer and a size watch. The lookup ends in onReplyFinished, finishWithError or cancel, each of
 * which clears m_reply and the loading flag. Only the reply held in m_reply is acted on, and
 * abandoned replies are disconnected before they are aborted. verifyConnection runs a separate
 * one-off GET that never touches m_reply or the loading state.
 */
#include "networklyricsclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(networkLyricsLog, "org.deepin.ds.dock.tunebead.networklyrics", QtInfoMsg)

namespace {

// Lyrics servers decode the query as a form: a bare "+" would arrive as a space and "%41" as
// "A", so every reserved character of a value goes out percent-encoded.
QString formEncoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

const QByteArray kUserAgent = QByteArrayLiteral("DDE-Shell-Tunebead/2.0");
// A title||artist pair may be sent once per 60 seconds; history older than 300 seconds is pruned
// on each new request so the map stays small.
constexpr qint64 kRateLimitSeconds = 60;
constexpr qint64 kHistoryKeepSeconds = 300;

QString lookupKey(const QString &title, const QString &artist)
{
    return title + QStringLiteral("||") + artist;
}

// LRCLIB takes the length in whole seconds and rejects anything above an hour, so milliseconds
// would fail every lookup.
int roundedSeconds(int milliseconds)
{
    // Rounds to the nearest second: 1499 ms gives (1499+500)/1000 = 1 and 1500 ms gives 2;
    // widening to qint64 keeps INT_MAX + 500 from overflowing.
    return int((qint64(milliseconds) + 500) / 1000);
}

} // namespace

// The clock defaults to the current UTC time; setClock swaps it for rate-limit checks.
NetworkLyricsClient::NetworkLyricsClient(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_clock([]() { return QDateTime::currentDateTimeUtc(); })
{}

NetworkLyricsClient::~NetworkLyricsClient()
{
    // Disconnects and aborts a pending lookup so its finished handler never runs on a destroyed
    // client.
    abandonCurrentReply();
}

void NetworkLyricsClient::setEnableNetworkLyrics(bool enable)
{
    if (m_enableNetworkLyrics == enable)
        return;
    m_enableNetworkLyrics = enable;
    Q_EMIT enableNetworkLyricsChanged();
}

void NetworkLyricsClient::setServerUrl(const QString &serverUrl)
{
    if (m_serverUrl == serverUrl)
        return;
    m_serverUrl = serverUrl;
    Q_EMIT serverUrlChanged();
}

void NetworkLyricsClient::setTransferTimeout(int milliseconds)
{
    m_transferTimeoutMs = milliseconds;
}

void NetworkLyricsClient::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

bool NetworkLyricsClient::fetch(const QString &title, const QString &artist, const QString &album,
                                int duration)
{
    // The false return tells callers that no lookup started; LyricsManager records the track only
    // on true.
    if (!m_enableNetworkLyrics || title.isEmpty() || artist.isEmpty())
        return false;
    if (m_serverUrl.isEmpty()) {
        qCWarning(networkLyricsLog) << "Server URL not configured";
        return false;
    }
    const QString key = lookupKey(title, artist);
    if (isRateLimited(key)) {
        qCDebug(networkLyricsLog).noquote() << "Rate limited:" << key;
        return false;
    }
    // Recorded before sending, so a failed, timed-out or cancelled lookup still blocks the same
    // pair for 60 seconds.
    recordRequest(key);

    const QUrl url = lookupUrl(title, artist, album, duration);
    // Only one lookup at a time: the earlier reply is dropped so its late answer cannot be taken
    // for this track.
    abandonCurrentReply();
    m_reply = m_network->get(makeRequest(url));
    connect(m_reply, &QNetworkReply::finished, this, &NetworkLyricsClient::onReplyFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this,
            &NetworkLyricsClient::onDownloadProgress);
    startDeadline(m_reply);
    setLoading(true);
    qCDebug(networkLyricsLog).noquote() << "Fetching from:" << url.toString();
    return true;
}

void NetworkLyricsClient::verifyConnection(const QString &url, QObject *context,
                                           std::function<void(bool)> callback)
{
    if (!callback || !context)
        return;
    // The URL is used as given, with no query, and the reply is not kept in m_reply, so fetch and
    // cancel leave it alone.
    QNetworkReply *reply = m_network->get(makeRequest(QUrl(url)));
    startDeadline(reply);
    // Only the outcome matters; a body left to pile up could be endless.
    connect(reply, &QNetworkReply::readyRead, reply, [reply]() { reply->readAll(); });
    // With context as receiver, the callback is skipped if context is destroyed before the reply
    // ends.
    connect(reply, &QNetworkReply::finished, context, [reply, callback]() {
        const bool success = reply->error() == QNetworkReply::NoError;
        qCDebug(networkLyricsLog) << "Server verification:" << (success ? "success" : "failed");
        callback(success);
    });
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void NetworkLyricsClient::cancel()
{
    // With nothing pending, nothing happens and isLoadingChanged is not emitted.
    if (!m_reply)
        return;
    qCDebug(networkLyricsLog) << "Lookup cancelled";
    abandonCurrentReply();
    setLoading(false);
}

void NetworkLyricsClient::onReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    // Loading is cleared before fetchError or lyricsFetched goes out, so listeners already see
    // isLoading false.
    setLoading(false);

    if (reply->error() != QNetworkReply::NoError) {
        // The only abort of a current reply is the transfer timeout.
        const QString error = reply->error() == QNetworkReply::OperationCanceledError
                                  ? QStringLiteral("Request timed out")
                                  : reply->errorString();
        qCWarning(networkLyricsLog).noquote() << "Error:" << error;
        Q_EMIT fetchError(error);
        return;
    }
    handleReplyBody(reply->readAll());
}

bool NetworkLyricsClient::isRateLimited(const QString &key) const
{
    // Example: a request at time t is limited at t+59 s (59 < 60) and allowed again at t+60 s.
    const auto recorded = m_requestHistory.constFind(key);
    return recorded != m_requestHistory.constEnd() &&
           recorded.value().secsTo(m_clock()) < kRateLimitSeconds;
}

void NetworkLyricsClient::recordRequest(const QString &key)
{
    const QDateTime now = m_clock();
    m_requestHistory.insert(key, now);
    m_requestHistory.removeIf(
        [&now](const auto &entry) { return entry.value().secsTo(now) > kHistoryKeepSeconds; });
}

QUrl NetworkLyricsClient::lookupUrl(const QString &title, const QString &artist,
                                    const QString &album, int duration) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("track_name"), formEncoded(title));
    query.addQueryItem(QStringLiteral("artist_name"), formEncoded(artist));
    if (!album.isEmpty())
        query.addQueryItem(QStringLiteral("album_name"), formEncoded(album));
    // A positive length under 500 ms rounds to 0 seconds and the parameter is left out.
    if (duration > 0 && roundedSeconds(duration) > 0)
        query.addQueryItem(QStringLiteral("duration"), QString::number(roundedSeconds(duration)));

    // setQuery replaces any query already present in the configured server URL.
    QUrl url(m_serverUrl);
    url.setQuery(query);
    return url;
}

QNetworkRequest NetworkLyricsClient::makeRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    return request;
}

// An aborted reply finishes with OperationCanceledError, which reads as the time-out. The timer
// goes with the reply.
void NetworkLyricsClient::startDeadline(QNetworkReply *reply) const
{
    QTimer::singleShot(m_transferTimeoutMs, reply, [reply]() { reply->abort(); });
}

void NetworkLyricsClient::abandonCurrentReply()
{
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    if (!reply)
        return;
    // Disconnecting first keeps the finished signal that abort may emit from reaching
    // onReplyFinished or onDownloadProgress.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void NetworkLyricsClient::onDownloadProgress(qint64 received, qint64 total)
{
    if (sender() != m_reply)
        return;
    // The announced total is checked too, so a body whose declared size is too large is dropped
    // before it downloads.
    if (received > kMaxReplySize || total > kMaxReplySize)
        finishWithError(QStringLiteral("Response too large"));
}

void NetworkLyricsClient::finishWithError(const QString &error)
{
    abandonCurrentReply();
    setLoading(false);
    qCWarning(networkLyricsLog).noquote() << "Error:" << error;
    Q_EMIT fetchError(error);
}

void NetworkLyricsClient::handleReplyBody(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Only a JSON object is accepted; from it only the syncedLyrics string is used.
    if (document.isNull() || !document.isObject()) {
        Q_EMIT fetchError(QStringLiteral("Invalid response"));
        return;
    }
    const QString lyrics = document.object().value(QStringLiteral("syncedLyrics")).toString();
    if (lyrics.isEmpty()) {
        qCDebug(networkLyricsLog) << "No lyrics in response";
        Q_EMIT fetchError(QStringLiteral("No lyrics found"));
        return;
    }
    qCDebug(networkLyricsLog) << "Fetched successfully";
    Q_EMIT lyricsFetched(lyrics);
}

void NetworkLyricsClient::setLoading(bool loading)
{
    // Emits on every call, even when the value did not change.
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}
