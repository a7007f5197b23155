#include "lyricsclient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

Q_LOGGING_CATEGORY(lyricsClientLog, "org.deepin.ds.dock.tunebead.lyrics", QtInfoMsg)

namespace {

const QString kDeepinMusicCachePrefix = QStringLiteral("__deepin_music_cache__:");
const QString kDeepinMusicLyricsDir = QStringLiteral("/.cache/deepin/deepin-music/lyrics");
const QString kNestedLyricsDir = QStringLiteral("lyrics");
// Real LRC files are a few kilobytes; anything this big is not lyrics and would stall the dock.
constexpr qint64 kMaxLyricsFileSize = 2 * 1024 * 1024;
// The last line has no successor to end it.
constexpr double kLastLineLength = 5000.0;

struct NamePattern
{
    QString pattern;
    bool artistFirst;
};

// Exact candidate names tried when the artist is known, before "<title>.lrc".
const NamePattern kArtistNamePatterns[] = {
    {QStringLiteral("%1-%2.lrc"), true},
    {QStringLiteral("%1-%2.lrc"), false},
    {QStringLiteral("%1 - %2.lrc"), true},
    {QStringLiteral("%1 - %2.lrc"), false},
};

QStringList exactCandidateNames(const QString &title, const QString &artist)
{
    QString cleanArtist = artist;
    cleanArtist.replace(QLatin1Char('/'), QLatin1Char(' '));
    cleanArtist.replace(QLatin1Char('\\'), QLatin1Char(' '));
    cleanArtist = cleanArtist.simplified();

    QStringList names;
    if (!cleanArtist.isEmpty()) {
        for (const NamePattern &entry : kArtistNamePatterns) {
            names << (entry.artistFirst ? entry.pattern.arg(cleanArtist, title)
                                        : entry.pattern.arg(title, cleanArtist));
        }
    }
    names << QStringLiteral("%1.lrc").arg(title);
    return names;
}

// A cache reference is a bare file name; anything that could walk out of the cache is refused.
bool isSafeCacheHash(const QString &hash)
{
    return !hash.contains(QLatin1Char('/')) && !hash.contains(QLatin1String("..")) &&
           !hash.contains(QChar(0));
}

QStringView completeBaseName(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads a run of at most maxDigits ASCII digits at pos; the count read goes to digits.
qint64 readNumber(QStringView text, qsizetype &pos, int maxDigits, int &digits)
{
    qint64 value = 0;
    digits = 0;
    while (pos < text.size() && digits < maxDigits && isAsciiDigit(text[pos])) {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    return value;
}

// Long mixes run past 99 minutes; more digits than this are not a time.
constexpr int kMaxMinuteDigits = 5;
// The fraction is decimal: its width says whether it counts tenths, hundredths or milliseconds.
constexpr int kFractionScale[] = {0, 100, 10, 1};
constexpr int kMaxFractionDigits = 3;

struct TimeTag
{
    qint64 startMs;
    qsizetype length;
};

// A "[m:ss]", "[mm:ss.f]" ... "[mmmmm:ss.fff]" tag at pos; word tags use '<' and '>' instead.
std::optional<TimeTag> timeTagAt(QStringView text, qsizetype pos, QChar open, QChar close)
{
    const qsizetype begin = pos;
    if (pos >= text.size() || text[pos] != open)
        return std::nullopt;
    ++pos;
    int digits = 0;
    const qint64 minutes = readNumber(text, pos, kMaxMinuteDigits, digits);
    if (digits == 0 || pos >= text.size() || text[pos] != QLatin1Char(':'))
        return std::nullopt;
    ++pos;
    const qint64 seconds = readNumber(text, pos, 2, digits);
    if (digits != 2 || pos >= text.size())
        return std::nullopt;
    qint64 fractionMs = 0;
    if (text[pos] == QLatin1Char('.')) {
        ++pos;
        const qint64 fraction = readNumber(text, pos, kMaxFractionDigits, digits);
        if (digits == 0 || pos >= text.size())
            return std::nullopt;
        fractionMs = fraction * kFractionScale[digits];
    }
    if (text[pos] != close)
        return std::nullopt;
    return TimeTag{minutes * 60000 + seconds * 1000 + fractionMs, pos + 1 - begin};
}

struct LineTags
{
    QVarLengthArray<qint64, 4> startsMs;
    QStringView rest;
};

// Every time tag at the start of the line ("[00:12.00][00:45.00]Chorus" sings twice).
LineTags leadingTimeTags(QStringView line)
{
    LineTags tags;
    qsizetype pos = 0;
    while (const std::optional<TimeTag> tag =
               timeTagAt(line, pos, QLatin1Char('['), QLatin1Char(']'))) {
        tags.startsMs.append(tag->startMs);
        pos += tag->length;
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
    }
    tags.rest = line.mid(pos);
    return tags;
}

// Enhanced LRC times single words ("<00:05.50>"); only the words are shown.
QString withoutWordTags(QStringView text)
{
    if (!text.contains(QLatin1Char('<')))
        return text.trimmed().toString();
    QString words;
    words.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const std::optional<TimeTag> tag = timeTagAt(text, pos, QLatin1Char('<'), QLatin1Char('>'));
        if (tag) {
            pos += tag->length;
            continue;
        }
        words.append(text[pos]);
        ++pos;
    }
    return words.trimmed();
}

// "[offset:+500]": milliseconds by which the lyrics come sooner.
std::optional<int> offsetTag(QStringView line)
{
    static const QString prefix = QStringLiteral("[offset:");
    if (!line.startsWith(prefix, Qt::CaseInsensitive) || !line.endsWith(QLatin1Char(']')))
        return std::nullopt;
    bool ok = false;
    const int offset =
        line.mid(prefix.size(), line.size() - prefix.size() - 1).trimmed().toInt(&ok);
    return ok ? std::optional<int>(offset) : std::nullopt;
}

struct ParsedLrc
{
    bool synced = false;
    QList<LyricLine> lines;
    qint64 offsetMs = 0;
};

void addLine(ParsedLrc &parsed, QStringView segment)
{
    const QStringView line = segment.trimmed();
    if (line.isEmpty())
        return;
    const LineTags tags = leadingTimeTags(line);
    if (tags.startsMs.isEmpty()) {
        // Once lines are timed, a late offset would shift only some of them.
        if (const std::optional<int> offset = offsetTag(line); offset && !parsed.synced)
            parsed.offsetMs = *offset;
        return;
    }
    parsed.synced = true;
    const QString text = withoutWordTags(tags.rest);
    if (text.isEmpty())
        return;
    for (const qint64 startMs : tags.startsMs) {
        const qint64 shifted = qMax<qint64>(0, startMs - parsed.offsetMs);
        parsed.lines.append(LyricLine{double(shifted), 0.0, text});
    }
}

// Stable, so lines sung at the same time keep the file's order; most files are in order already.
void sortByStartTime(QList<LyricLine> &lines)
{
    const auto earlier = [](const LyricLine &a, const LyricLine &b) {
        return a.startTime < b.startTime;
    };
    if (!std::is_sorted(lines.cbegin(), lines.cend(), earlier))
        std::stable_sort(lines.begin(), lines.end(), earlier);
}

void assignEndTimes(QList<LyricLine> &lines)
{
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        lines[i].endTime = lines[i + 1].startTime - 1.0;
    if (!lines.isEmpty())
        lines.last().endTime = lines.last().startTime + kLastLineLength;
}

// LF, CRLF and old CR-only files all end lines.
ParsedLrc parseLrc(QStringView text)
{
    ParsedLrc parsed;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            addLine(parsed, text.mid(start, i - start));
            start = i + 1;
        }
    }
    addLine(parsed, text.mid(start));
    sortByStartTime(parsed.lines);
    assignEndTimes(parsed.lines);
    return parsed;
}

struct LyricsFile
{
    QString text;
    QString source;
};

// The text of an LRC file, or nothing for a missing, special, unreadable or oversized one.
std::optional<LyricsFile> readLyricsFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    // Pipes and devices could block the dock or never end.
    if (!info.isFile())
        return std::nullopt;
    if (info.size() > kMaxLyricsFileSize) {
        qCWarning(lyricsClientLog).noquote() << "Lyrics file too large, skipped:" << path;
        return std::nullopt;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lyricsClientLog).noquote() << "Cannot open lyrics file:" << path;
        return std::nullopt;
    }
    // The file may have grown since it was measured.
    const QByteArray bytes = file.read(kMaxLyricsFileSize + 1);
    file.close();
    if (bytes.size() > kMaxLyricsFileSize) {
        qCWarning(lyricsClientLog).noquote() << "Lyrics file too large, skipped:" << path;
        return std::nullopt;
    }
    // Invalid sequences become U+FFFD and a leading BOM is dropped by the decoder.
    return LyricsFile{QString::fromUtf8(bytes), info.absoluteFilePath()};
}

bool isBlank(const QString &text)
{
    return QStringView(text).trimmed().isEmpty();
}

// What the folder walk needs, copied so that it can run away from the client's thread.
struct FolderSearch
{
    QString title;
    QString artist;
    QStringList directories;
    std::function<bool()> cancelled;
};

struct FoundLyrics
{
    ParsedLrc parsed;
    QString source;
};

// A blank file does not end the search, as it would not load.
std::optional<FoundLyrics> takeFile(const QString &path)
{
    std::optional<LyricsFile> file = readLyricsFile(path);
    if (!file || isBlank(file->text))
        return std::nullopt;
    return FoundLyrics{parseLrc(file->text), file->source};
}

std::optional<FoundLyrics> searchDirectory(const FolderSearch &search, const QString &directory,
                                           QSet<QString> &visited)
{
    if (search.cancelled())
        return std::nullopt;
    // A "lyrics" link pointing back up the tree must not send the descent round forever.
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return std::nullopt;
    visited.insert(canonical);

    const QDir dir(directory);
    const QStringList listing = dir.entryList(
        {QStringLiteral("*.lrc")}, QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);

    const QStringList exactNames = exactCandidateNames(search.title, search.artist);
    for (const QString &name : exactNames) {
        if (!listing.contains(name))
            continue;
        if (std::optional<FoundLyrics> found = takeFile(dir.filePath(name)))
            return found;
    }
    for (const QString &name : listing) {
        if (!completeBaseName(name).contains(search.title, Qt::CaseInsensitive))
            continue;
        if (std::optional<FoundLyrics> found = takeFile(dir.filePath(name)))
            return found;
    }

    const QString nested = dir.filePath(kNestedLyricsDir);
    if (!QFileInfo(nested).isDir())
        return std::nullopt;
    return searchDirectory(search, nested, visited);
}

std::optional<FoundLyrics> searchFolders(const FolderSearch &search)
{
    for (const QString &directory : search.directories) {
        QSet<QString> visited;
        if (!QFileInfo(directory).isDir())
            continue;
        if (std::optional<FoundLyrics> found = searchDirectory(search, directory, visited))
            return found;
    }
    return std::nullopt;
}

} // namespace

LyricsClient::LyricsClient(QObject *parent)
    : QObject(parent)
    , m_searchGeneration(std::make_shared<std::atomic<quint64>>(0))
{}

// A walk still running stops at its next folder; its result has nowhere to go.
LyricsClient::~LyricsClient()
{
    ++*m_searchGeneration;
}

void LyricsClient::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void LyricsClient::setArtist(const QString &artist)
{
    if (m_artist == artist)
        return;
    m_artist = artist;
    Q_EMIT artistChanged();
}

void LyricsClient::setAlbum(const QString &album)
{
    if (m_album == album)
        return;
    m_album = album;
    Q_EMIT albumChanged();
}

void LyricsClient::setDuration(int duration)
{
    if (m_duration == duration)
        return;
    m_duration = duration;
    Q_EMIT durationChanged();
}

void LyricsClient::setMusicFilePath(const QString &musicFilePath)
{
    if (m_musicFilePath == musicFilePath)
        return;
    m_musicFilePath = musicFilePath;
    Q_EMIT musicFilePathChanged();
}

void LyricsClient::setMusicDirectory(const QString &musicDirectory)
{
    if (m_musicDirectory == musicDirectory)
        return;
    m_musicDirectory = musicDirectory;
    Q_EMIT musicDirectoryChanged();
}

void LyricsClient::fetch()
{
    if (m_title.isEmpty())
        return;
    clear();
    // Any walk for the previous track is now stale.
    ++*m_searchGeneration;
    setLoading(true);
    if (findByFileName() || !searchFoldersAway())
        setLoading(false);
}

int LyricsClient::currentIndexForPosition(qint64 positionMs) const
{
    const QList<LyricLine> &lines = m_lyrics.lines;
    const double position = double(positionMs);
    if (lines.isEmpty() || !m_lyrics.synced || position < lines.first().startTime)
        return -1;
    // Last line starting at or before the position, so the later of equal start times wins.
    const auto after = std::upper_bound(
        lines.cbegin(), lines.cend(), position,
        [](double value, const LyricLine &line) { return value < line.startTime; });
    return int(after - lines.cbegin()) - 1;
}

int LyricsClient::lineCount() const
{
    return int(m_lyrics.lines.size());
}

QString LyricsClient::lineAt(int index) const
{
    return index >= 0 && index < m_lyrics.lines.size() ? m_lyrics.lines.at(index).text : QString();
}

double LyricsClient::startTimeAt(int index) const
{
    return index >= 0 && index < m_lyrics.lines.size() ? m_lyrics.lines.at(index).startTime : 0.0;
}

double LyricsClient::endTimeAt(int index) const
{
    return index >= 0 && index < m_lyrics.lines.size() ? m_lyrics.lines.at(index).endTime : 0.0;
}

double LyricsClient::firstLyricStartTime() const
{
    return m_lyrics.lines.isEmpty() ? -1.0 : m_lyrics.lines.first().startTime;
}

double LyricsClient::lastLyricEndTime() const
{
    return m_lyrics.lines.isEmpty() ? -1.0 : m_lyrics.lines.last().endTime;
}

bool LyricsClient::isInIntro(qint64 positionMs) const
{
    return !m_lyrics.lines.isEmpty() && m_lyrics.synced &&
           double(positionMs) < m_lyrics.lines.first().startTime;
}

bool LyricsClient::isInOutro(qint64 positionMs, qint64 durationMs, qint64 outroThresholdMs) const
{
    if (durationMs < 1 || m_lyrics.lines.isEmpty())
        return false;
    return double(positionMs) > double(durationMs) - double(outroThresholdMs);
}

double LyricsClient::currentLyricDuration(qint64 positionMs) const
{
    const int index = currentIndexForPosition(positionMs);
    if (index < 0)
        return 0.0;
    const LyricLine &line = m_lyrics.lines.at(index);
    return line.endTime - line.startTime;
}

void LyricsClient::clear()
{
    m_lyrics = LyricsData();
    Q_EMIT hasLyricsChanged();
}

bool LyricsClient::findByFileName()
{
    if (m_musicFilePath.isEmpty())
        return false;
    if (m_musicFilePath.startsWith(kDeepinMusicCachePrefix))
        return findInDeepinMusicCache(m_musicFilePath.mid(kDeepinMusicCachePrefix.size()));
    return findBesideMusicFile();
}

bool LyricsClient::findInDeepinMusicCache(const QString &hash)
{
    if (hash.isEmpty())
        return false;
    if (!isSafeCacheHash(hash)) {
        qCWarning(lyricsClientLog).noquote()
            << "Ignoring unsafe Deepin Music lyrics reference:" << hash;
        return false;
    }
    return loadFile(QDir::homePath() + kDeepinMusicLyricsDir + QLatin1Char('/') + hash +
                    QStringLiteral(".lrc"));
}

bool LyricsClient::findBesideMusicFile()
{
    const QFileInfo music(m_musicFilePath);
    if (!music.exists())
        return false;
    const QString baseName = music.completeBaseName();
    const QStringList names = {baseName + QStringLiteral(".lrc"),
                               baseName + QStringLiteral(".lyrc")};

    QStringList directories = {music.absolutePath()};
    const QString nested = music.absolutePath() + QLatin1Char('/') + kNestedLyricsDir;
    if (QFileInfo(nested).isDir())
        directories << nested;

    for (const QString &directory : std::as_const(directories)) {
        for (const QString &name : names) {
            if (loadFile(directory + QLatin1Char('/') + name))
                return true;
        }
    }
    return false;
}

QStringList LyricsClient::metadataDirectories() const
{
    const QString home = QDir::homePath();
    QStringList directories;
    if (!m_musicDirectory.isEmpty())
        directories << m_musicDirectory;
    directories << home + QStringLiteral("/Music") << home + QStringLiteral("/音乐");
    if (m_musicFilePath.startsWith(kDeepinMusicCachePrefix))
        directories << home + kDeepinMusicLyricsDir;
    return directories;
}

// The music folders can hold tens of thousands of files on a slow disk: they are walked on a
// worker thread, and the result comes back here only if no newer fetch has started since.
bool LyricsClient::searchFoldersAway()
{
    if (m_title.isEmpty())
        return false;
    const std::shared_ptr<std::atomic<quint64>> generation = m_searchGeneration;
    const quint64 mine = generation->load();
    const FolderSearch search{m_title, m_artist, metadataDirectories(), [generation, mine]() {
                                  return generation->load() != mine;
                              }};

    auto promise = std::make_shared<QPromise<std::optional<FoundLyrics>>>();
    auto *watcher = new QFutureWatcher<std::optional<FoundLyrics>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, mine]() {
        watcher->deleteLater();
        if (generation->load() != mine)
            return;
        const std::optional<FoundLyrics> found = watcher->future().result();
        if (found)
            takeLyrics(found->parsed.lines, found->parsed.synced, found->source);
        setLoading(false);
    });
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, search]() {
        promise->start();
        promise->addResult(searchFolders(search));
        promise->finish();
    });
    return true;
}

bool LyricsClient::loadFile(const QString &path)
{
    const std::optional<LyricsFile> file = readLyricsFile(path);
    return file && loadText(file->text, file->source);
}

bool LyricsClient::loadText(const QString &text, const QString &source)
{
    if (isBlank(text))
        return false;
    const ParsedLrc parsed = parseLrc(text);
    takeLyrics(parsed.lines, parsed.synced, source);
    return true;
}

void LyricsClient::takeLyrics(const QList<LyricLine> &lines, bool synced, const QString &source)
{
    m_lyrics.lines = lines;
    m_lyrics.synced = synced;
    m_lyrics.source = source;
    qCDebug(lyricsClientLog).noquote()
        << "Loaded" << m_lyrics.lines.size() << "lines from" << m_lyrics.source;
    Q_EMIT hasLyricsChanged();
    Q_EMIT lyricsFetched(m_lyrics);
}

void LyricsClient::setLoading(bool loading)
{
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}
