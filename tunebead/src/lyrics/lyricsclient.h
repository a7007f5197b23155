#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lyricsClientLog)

// One timed line; times in milliseconds from the start of the track.
struct LyricLine
{
    double startTime = 0.0;
    double endTime = 0.0;
    QString text;
};

struct LyricsData
{
    QString title;
    QString artist;
    QString album;
    int duration = 0;
    bool synced = false;
    // Absolute path of the file the lines came from, or the lyrics server's address.
    QString source;
    // Ordered by start time.
    QList<LyricLine> lines;
};

Q_DECLARE_METATYPE(LyricsData)

// Finds the LRC file of the current track on disk, parses it and answers time queries about its
// lines. The file beside the music file and the Deepin Music cache are checked at once; the
// music folders are walked on a worker thread, isLoading staying true until the walk ends.
class LyricsClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString artist READ artist WRITE setArtist NOTIFY artistChanged)
    Q_PROPERTY(QString album READ album WRITE setAlbum NOTIFY albumChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(
        QString musicFilePath READ musicFilePath WRITE setMusicFilePath NOTIFY musicFilePathChanged)
    Q_PROPERTY(QString musicDirectory READ musicDirectory WRITE setMusicDirectory NOTIFY
                   musicDirectoryChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasLyrics READ hasLyrics NOTIFY hasLyricsChanged)

public:
    explicit LyricsClient(QObject *parent = nullptr);
    ~LyricsClient() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString artist() const { return m_artist; }
    void setArtist(const QString &artist);
    QString album() const { return m_album; }
    void setAlbum(const QString &album);
    // Track length in milliseconds, 0 when unknown.
    int duration() const { return m_duration; }
    void setDuration(int duration);
    // A local path, "__deepin_music_cache__:<hash>" or empty.
    QString musicFilePath() const { return m_musicFilePath; }
    void setMusicFilePath(const QString &musicFilePath);
    QString musicDirectory() const { return m_musicDirectory; }
    void setMusicDirectory(const QString &musicDirectory);
    bool isLoading() const { return m_isLoading; }
    bool hasLyrics() const { return !m_lyrics.lines.isEmpty(); }

    const LyricsData &lyrics() const { return m_lyrics; }
    // Takes LRC text that did not come from a file (the lyrics server) as the current lyrics,
    // parsed as a file would be; false, with the record untouched, when the text is blank.
    bool loadText(const QString &text, const QString &source);

    Q_INVOKABLE void fetch();
    Q_INVOKABLE int currentIndexForPosition(qint64 positionMs) const;
    Q_INVOKABLE int lineCount() const;
    Q_INVOKABLE QString lineAt(int index) const;
    Q_INVOKABLE double startTimeAt(int index) const;
    Q_INVOKABLE double endTimeAt(int index) const;
    Q_INVOKABLE double firstLyricStartTime() const;
    Q_INVOKABLE double lastLyricEndTime() const;
    Q_INVOKABLE bool isInIntro(qint64 positionMs) const;
    Q_INVOKABLE bool isInOutro(qint64 positionMs, qint64 durationMs, qint64 outroThresholdMs) const;
    Q_INVOKABLE double currentLyricDuration(qint64 positionMs) const;

Q_SIGNALS:
    void titleChanged();
    void artistChanged();
    void albumChanged();
    void durationChanged();
    void musicFilePathChanged();
    void musicDirectoryChanged();
    void isLoadingChanged();
    void hasLyricsChanged();
    void lyricsFetched(const LyricsData &lyrics);

public Q_SLOTS:
    void clear();

private:
    bool findByFileName();
    bool findInDeepinMusicCache(const QString &hash);
    bool findBesideMusicFile();
    QStringList metadataDirectories() const;
    // False when there is nothing to walk; otherwise the walk's end finishes the fetch.
    bool searchFoldersAway();
    bool loadFile(const QString &path);
    void takeLyrics(const QList<LyricLine> &lines, bool synced, const QString &source);
    void setLoading(bool loading);

    QString m_title;
    QString m_artist;
    QString m_album;
    int m_duration = 0;
    QString m_musicFilePath;
    QString m_musicDirectory;
    bool m_isLoading = false;
    LyricsData m_lyrics;
    // Bumped by every fetch; a folder walk started under an older value is stale.
    std::shared_ptr<std::atomic<quint64>> m_searchGeneration;
};
