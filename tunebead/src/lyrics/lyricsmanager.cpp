#include "lyricsmanager.h"

#include "lyricsclient.h"
#include "networklyricsclient.h"

#include <limits>

Q_LOGGING_CATEGORY(lyricsManagerLog, "org.deepin.ds.dock.tunebead.lyricsmanager", QtInfoMsg)

namespace {

// Microseconds to the client's milliseconds; an absurd length must not wrap the int.
int lengthToMilliseconds(qint64 lengthUs)
{
    if (lengthUs < 1)
        return 0;
    return int(qMin<qint64>(lengthUs / 1000, std::numeric_limits<int>::max()));
}

} // namespace

LyricsManager::LyricsManager(QObject *parent)
    : QObject(parent)
    , m_lyricsClient(new LyricsClient(this))
    , m_networkClient(new NetworkLyricsClient(this))
{
    connect(m_lyricsClient, &LyricsClient::lyricsFetched, this, [](const LyricsData &lyrics) {
        qCDebug(lyricsManagerLog).noquote()
            << "Local lyrics fetched:" << lyrics.lines.size() << "lines, source:" << lyrics.source;
    });
    connect(m_lyricsClient, &LyricsClient::isLoadingChanged, this,
            &LyricsManager::tryNetworkFallback);
    connect(m_networkClient, &NetworkLyricsClient::lyricsFetched, this,
            &LyricsManager::takeNetworkLyrics);
}

QObject *LyricsManager::lyricsClient() const
{
    return m_lyricsClient;
}

QObject *LyricsManager::networkLyricsClient() const
{
    return m_networkClient;
}

void LyricsManager::setEnableNetworkLyrics(bool enable)
{
    if (m_enableNetworkLyrics == enable)
        return;
    m_enableNetworkLyrics = enable;
    m_networkClient->setEnableNetworkLyrics(enable);
    Q_EMIT enableNetworkLyricsChanged();
}

void LyricsManager::setLyricsServerUrl(const QString &url)
{
    if (m_lyricsServerUrl == url)
        return;
    m_lyricsServerUrl = url;
    m_networkClient->setServerUrl(url);
    Q_EMIT lyricsServerUrlChanged();
}

void LyricsManager::fetchLyrics(const QString &title, const QString &artist, const QString &album,
                                qint64 length, const QString &musicFilePath,
                                const QString &musicDirectory)
{
    if (title.isEmpty())
        return;
    // Lyrics of the previous track must not arrive for this one; more metadata for the same
    // track keeps its lookup.
    if (title + QStringLiteral("||") + artist != currentTrack())
        m_networkClient->cancel();
    m_lyricsClient->setTitle(title);
    m_lyricsClient->setArtist(artist);
    m_lyricsClient->setAlbum(album);
    m_lyricsClient->setMusicDirectory(musicDirectory);
    m_lyricsClient->setDuration(lengthToMilliseconds(length));
    m_lyricsClient->setMusicFilePath(musicFilePath);
    m_lyricsClient->fetch();
}

void LyricsManager::verifyServerConnection(QString url, QJSValue callback)
{
    if (!callback.isCallable())
        return;
    m_networkClient->verifyConnection(url, this, [this, callback](bool success) {
        // The script hears of it only after the network handler has returned.
        QMetaObject::invokeMethod(
            this,
            [callback, success]() mutable {
                const QJSValue result = callback.call({QJSValue(success)});
                if (result.isError())
                    qCWarning(lyricsManagerLog).noquote()
                        << "Server check callback failed:" << result.toString();
            },
            Qt::QueuedConnection);
    });
}

void LyricsManager::tryNetworkFallback()
{
    // Runs when a local fetch starts and when it ends; only the end with nothing found counts.
    if (!m_enableNetworkLyrics || m_lyricsServerUrl.isEmpty() || m_lyricsClient->isLoading() ||
        m_lyricsClient->hasLyrics())
        return;
    qCDebug(lyricsManagerLog) << "No local lyrics found, trying network...";
    if (m_networkClient->fetch(m_lyricsClient->title(), m_lyricsClient->artist(),
                               m_lyricsClient->album(), m_lyricsClient->duration()))
        m_networkTrack = currentTrack();
}

void LyricsManager::takeNetworkLyrics(const QString &lrcContent)
{
    // A reply that arrives after the track changed belongs to the previous track.
    if (m_networkTrack != currentTrack())
        return;
    m_lyricsClient->loadText(lrcContent, m_lyricsServerUrl);
}

QString LyricsManager::currentTrack() const
{
    return m_lyricsClient->title() + QStringLiteral("||") + m_lyricsClient->artist();
}
