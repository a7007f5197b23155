/*
 * Tests the lyrics client against a fresh temporary tree whose "home" folder stands in as the home
 * directory, rebuilt by init before every test. Each test writes lyric files under home, sets a
 * title, artist, music file path or music directory, and calls fetch(). It then compares the found
 * source, relative to home, and the parsed lines. Folder walks finish off the GUI thread, so most
 * tests wait in fetchAndWait until isLoading turns false. Tests that call fetch() and check at
 * once rely on files beside the music file being found inside the call. Data tables spell out
 * search order, LRC parsing with start and end times in milliseconds, and position queries.
 */
#include "lyrics/lyricsclient.h"

#include "fixturetree.h"

#include <QMetaProperty>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

// Default lyric content: one timed line, "line", starting at one second.
const QByteArray kLyric = QByteArrayLiteral("[00:01.00]line\n");

// One parsed line as the parsing table expects it, with times in milliseconds.
struct ExpectedLine
{
    double start;
    double end;
    QString text;
};

} // namespace

// Registered so QList<ExpectedLine> can be used as a QTest data column.
Q_DECLARE_METATYPE(ExpectedLine)

class TestLyricsClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void settersNotifyOnlyOnChange();
    void filesBesideMusicFileComeFirst_data();
    void filesBesideMusicFileComeFirst();
    void missingMusicFileFallsBackToMetadata();
    void deepinMusicCacheReference_data();
    void deepinMusicCacheReference();
    void candidateNameOrder_data();
    void candidateNameOrder();
    void fuzzyPassTakesAlphabeticallyFirst();
    void directoriesAreSearchedInOrder_data();
    void directoriesAreSearchedInOrder();
    void nestedLyricsFoldersAreSearched();
    void lyricsFolderLoopEnds();
    void symlinkedFilesAreNotListed();
    void blankFileDoesNotEndSearch();
    void oversizedFileIsSkipped();
    void parsing_data();
    void parsing();
    void badInputLoadsCleanly_data();
    void badInputLoadsCleanly();
    void fileWithoutTimeTagsEndsSearch();
    void fetchSignalsInOrder();
    void fetchWithoutTitleKeepsRecord();
    void trackChangeReturnsBeforeTheFolderWalk();
    void walkOfPreviousTrackIsDropped_data();
    void walkOfPreviousTrackIsDropped();
    void currentIndexForPosition_data();
    void currentIndexForPosition();
    void introAndOutro();
    void queriesOutsideRange();

private:
    QString home(const QString &relative = QString()) const;
    bool writeHome(const QString &relative, const QByteArray &content = kLyric) const;
    void loadText(const QByteArray &content);
    void fetchAndWait();
    bool writeLargeLibrary() const;
    QString sourceRelativeToHome() const;

    std::unique_ptr<FixtureTree> m_tree;
    std::unique_ptr<LyricsClient> m_client;
};

void TestLyricsClient::init()
{
    m_tree = std::make_unique<FixtureTree>();
    QVERIFY(m_tree->isValid());
    m_tree->useAsHome();
    m_client = std::make_unique<LyricsClient>();
}

void TestLyricsClient::cleanup()
{
    // The client goes first, before the tree whose files its searches read.
    m_client.reset();
    m_tree.reset();
}

QString TestLyricsClient::home(const QString &relative) const
{
    // An empty argument gives the home folder itself; "Music/Song.lrc" gives the tree path of
    // "home/Music/Song.lrc".
    return m_tree->path(relative.isEmpty() ? QStringLiteral("home")
                                           : QStringLiteral("home/") + relative);
}

bool TestLyricsClient::writeHome(const QString &relative, const QByteArray &content) const
{
    return m_tree->writeFile(QStringLiteral("home/") + relative, content);
}

// Loads the text as the file beside a music file.
void TestLyricsClient::loadText(const QByteArray &content)
{
    // The lyric file shares the music file's base name, and the title matches nothing, so the
    // loaded text can only come from this side file.
    QVERIFY(writeHome(QStringLiteral("songs/track.flac"), "audio"));
    QVERIFY(writeHome(QStringLiteral("songs/track.lrc"), content));
    m_client->setTitle(QStringLiteral("Unmatched title"));
    m_client->setMusicFilePath(home(QStringLiteral("songs/track.flac")));
    fetchAndWait();
}

// The music folders are walked away from the GUI thread: the fetch ends when loading does.
void TestLyricsClient::fetchAndWait()
{
    m_client->fetch();
    // QTRY_VERIFY processes events while it polls, which lets the background result arrive.
    QTRY_VERIFY(!m_client->isLoading());
}

// Many unrelated files before the nested "lyrics" folder: the walk takes a while.
bool TestLyricsClient::writeLargeLibrary() const
{
    // The names are zero-padded to four digits (i = 7 gives "Music/track 0007.lrc") and match none
    // of the titles used, so the walk must pass over all 3000. The first failed write stops the
    // loop.
    for (int i = 0; i < 3000; ++i) {
        if (!writeHome(QStringLiteral("Music/track %1.lrc").arg(i, 4, 10, QLatin1Char('0'))))
            return false;
    }
    return true;
}

QString TestLyricsClient::sourceRelativeToHome() const
{
    const QString source = m_client->lyrics().source;
    const QString prefix = home() + QLatin1Char('/');
    // An empty source stays empty, and paths outside home come back unchanged.
    return source.startsWith(prefix) ? source.mid(prefix.size()) : source;
}

void TestLyricsClient::settersNotifyOnlyOnChange()
{
    const QMetaObject *meta = m_client->metaObject();
    // Starting at propertyOffset tries only properties the client class declares. Int properties
    // get 42 and every other writable one gets "x". Two equal writes must emit exactly one notify
    // signal, and the value must read back.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isWritable())
            continue;
        const QVariant value =
            property.typeId() == QMetaType::Int ? QVariant(42) : QVariant(QStringLiteral("x"));
        QSignalSpy spy(m_client.get(), property.notifySignal());
        QVERIFY(property.write(m_client.get(), value));
        QVERIFY(property.write(m_client.get(), value));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(property.read(m_client.get()), value);
    }
}

void TestLyricsClient::filesBesideMusicFileComeFirst_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");

    const QStringList all = {QStringLiteral("album/a.b.lrc"), QStringLiteral("album/a.b.lyrc"),
                             QStringLiteral("album/lyrics/a.b.lrc"),
                             QStringLiteral("album/lyrics/a.b.lyrc")};
    // Each row writes the list from `first` onward, so the expected file is the earliest one
    // present. For example, first = 2 writes only the two files in album/lyrics and expects
    // "album/lyrics/a.b.lrc". The order is .lrc before .lyrc, and beside the music file before its
    // lyrics subfolder.
    for (int first = 0; first < all.size(); ++first)
        QTest::newRow(qPrintable(all.at(first))) << all.mid(first) << all.at(first);
}

void TestLyricsClient::filesBesideMusicFileComeFirst()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);

    // Only the last extension is dropped, so "a.b" is the base name. Music/Song.lrc matches the
    // title and would be found if files beside the track did not come first.
    QVERIFY(writeHome(QStringLiteral("album/a.b.mp3"), "audio"));
    QVERIFY(writeHome(QStringLiteral("Music/Song.lrc")));
    for (const QString &file : std::as_const(files))
        QVERIFY(writeHome(file));

    m_client->setTitle(QStringLiteral("Song"));
    m_client->setMusicFilePath(home(QStringLiteral("album/a.b.mp3")));
    // There is no wait here: the side file must be found within fetch() itself.
    m_client->fetch();
    QCOMPARE(sourceRelativeToHome(), expected);
}

void TestLyricsClient::missingMusicFileFallsBackToMetadata()
{
    QVERIFY(writeHome(QStringLiteral("Music/Song.lrc")));
    m_client->setTitle(QStringLiteral("Song"));
    // The music file does not exist, so the search falls back to looking up the title in Music.
    m_client->setMusicFilePath(home(QStringLiteral("gone/Song.mp3")));
    fetchAndWait();
    QCOMPARE(sourceRelativeToHome(), QStringLiteral("Music/Song.lrc"));
}

void TestLyricsClient::deepinMusicCacheReference_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("expected");

    // A music path with this prefix names a cache entry. The entry's .lrc is expected when it
    // exists, and the title match in the cache folder otherwise, including when the name contains
    // '/'. With a differently cased prefix the path is not a cache reference, and nothing is found
    // because Music holds no files here.
    const QString prefix = QStringLiteral("__deepin_music_cache__:");
    QTest::newRow("hash") << prefix + QStringLiteral("abc123")
                          << QStringLiteral(".cache/deepin/deepin-music/lyrics/abc123.lrc");
    // Without a usable hash the cache folder is still searched by title.
    QTest::newRow("empty hash") << prefix
                                << QStringLiteral(".cache/deepin/deepin-music/lyrics/Song.lrc");
    QTest::newRow("unknown hash") << prefix + QStringLiteral("missing")
                                  << QStringLiteral(".cache/deepin/deepin-music/lyrics/Song.lrc");
    QTest::newRow("parent path") << prefix + QStringLiteral("../../../../secret")
                                 << QStringLiteral(".cache/deepin/deepin-music/lyrics/Song.lrc");
    QTest::newRow("sub path") << prefix + QStringLiteral("sub/abc123")
                              << QStringLiteral(".cache/deepin/deepin-music/lyrics/Song.lrc");
    QTest::newRow("prefix is case-sensitive")
        << QStringLiteral("__DEEPIN_MUSIC_CACHE__:abc123") << QString();
}

void TestLyricsClient::deepinMusicCacheReference()
{
    QFETCH(QString, reference);
    QFETCH(QString, expected);

    const QString cache = QStringLiteral(".cache/deepin/deepin-music/lyrics/");
    QVERIFY(writeHome(cache + QStringLiteral("abc123.lrc")));
    QVERIFY(writeHome(cache + QStringLiteral("sub/abc123.lrc")));
    QVERIFY(writeHome(cache + QStringLiteral("Song.lrc")));
    QVERIFY(writeHome(QStringLiteral("secret.lrc")));
    // ignoreMessage also makes the test fail unless the warning is logged, so every reference with
    // a slash must produce it.
    if (reference.contains(QLatin1Char('/')))
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("unsafe Deepin Music lyrics")));

    m_client->setTitle(QStringLiteral("Song"));
    m_client->setMusicFilePath(reference);
    fetchAndWait();
    QCOMPARE(sourceRelativeToHome(), expected);
}

void TestLyricsClient::candidateNameOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");

    // The artist "AC/DC" appears as "AC DC" in file names. The exact forms rank as artist-title,
    // title-artist, their spaced variants, then title alone. The fuzzy name, which holds the title
    // in another case among other text, comes after all of them.
    const QStringList exact = {QStringLiteral("AC DC-Back.lrc"), QStringLiteral("Back-AC DC.lrc"),
                               QStringLiteral("AC DC - Back.lrc"),
                               QStringLiteral("Back - AC DC.lrc"), QStringLiteral("Back.lrc")};
    const QString fuzzy = QStringLiteral("01 back (live).LRC");
    for (int first = 0; first < exact.size(); ++first)
        QTest::newRow(qPrintable(exact.at(first)))
            << (exact.mid(first) << fuzzy) << exact.at(first);
    // With only the fuzzy file present it is taken, and the upper-case extension ".LRC" is
    // accepted.
    QTest::newRow("fuzzy") << QStringList{fuzzy} << fuzzy;
    // Exact names compare with case; "back.lrc" is only a fuzzy match.
    QTest::newRow("case differs") << QStringList{QStringLiteral("0 back.lrc"),
                                                 QStringLiteral("ac dc-back.lrc")}
                                  << QStringLiteral("0 back.lrc");
}

void TestLyricsClient::candidateNameOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);

    for (const QString &file : std::as_const(files))
        QVERIFY(writeHome(QStringLiteral("Music/") + file));
    m_client->setTitle(QStringLiteral("Back"));
    m_client->setArtist(QStringLiteral("AC/DC"));
    fetchAndWait();
    QCOMPARE(sourceRelativeToHome(), QStringLiteral("Music/") + expected);
}

void TestLyricsClient::fuzzyPassTakesAlphabeticallyFirst()
{
    // All three ".lrc" names hold the title in some case and none holds the artist, so every one
    // is fuzzy. The expected "a SONG demo.lrc" sorts before "B song" only if case is ignored.
    // "Song.txt" has the wrong extension.
    for (const char *name : {"zz Song.lrc", "B song (live).lrc", "a SONG demo.lrc", "Song.txt"})
        QVERIFY(writeHome(QStringLiteral("Music/") + QLatin1String(name)));
    m_client->setTitle(QStringLiteral("Song"));
    m_client->setArtist(QStringLiteral("Band"));
    fetchAndWait();
    QCOMPARE(sourceRelativeToHome(), QStringLiteral("Music/a SONG demo.lrc"));
}

void TestLyricsClient::directoriesAreSearchedInOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");

    // The folders are searched in this order: the configured music directory, Music, 音乐, then the
    // cache folder. Each row writes the tail from `first`, so the earliest folder present wins.
    const QStringList all = {QStringLiteral("library/Song.lrc"), QStringLiteral("Music/Song.lrc"),
                             QStringLiteral("音乐/Song.lrc"),
                             QStringLiteral(".cache/deepin/deepin-music/lyrics/Song.lrc")};
    for (int first = 0; first < all.size(); ++first)
        QTest::newRow(qPrintable(all.at(first))) << all.mid(first) << all.at(first);
}

void TestLyricsClient::directoriesAreSearchedInOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);

    for (const QString &file : std::as_const(files))
        QVERIFY(writeHome(file));
    m_client->setTitle(QStringLiteral("Song"));
    m_client->setMusicDirectory(home(QStringLiteral("library")));
    // An empty cache reference brings the cache folder into the search without naming an entry.
    m_client->setMusicFilePath(QStringLiteral("__deepin_music_cache__:"));
    fetchAndWait();
    QCOMPARE(sourceRelativeToHome(), expected);

    // The Deepin Music cache folder is searched only for its own tracks.
    m_client->setMusicFilePath(QString());
    fetchAndWait();
    // Only the last row, whose single file is in the cache, finds nothing once the music path is
    // cleared.
    QCOMPARE(m_client->lyrics().source.isEmpty(), expected.startsWith(QLatin1String(".cache")));
}

void TestLyricsClient::nestedLyricsFoldersAreSearched()
{
    // Neither other.lrc nor unrelated.lrc matches, so the search has to descend three nested
    // lyrics folders.
    QVERIFY(writeHome(QStringLiteral("Music/other.lrc")));
    QVERIFY(writeHome(QStringLiteral("Music/lyrics/unrelated.lrc")));
    QVERIFY(writeHome(QStringLiteral("Music/lyrics/lyrics/lyrics/Song.lrc")));
    m_client->setTitle(QStringLiteral("Song"));
    fetchAndWait();
    QCOMPARE(sourceRelativeToHome(), QStringLiteral("Music/lyrics/lyrics/lyrics/Song.lrc"));
}

void TestLyricsClient::lyricsFolderLoopEnds()
{
    QVERIFY(writeHome(QStringLiteral("Music/other.lrc")));
    // home/Music/lyrics links back to Music, making a loop. The walk must leave it and go on to
    // 音乐.
    QVERIFY(
        m_tree->makeSymlink(home(QStringLiteral("Music")), QStringLiteral("home/Music/lyrics")));
    QVERIFY(writeHome(QStringLiteral("音乐/Song.lrc")));
    m_client->setTitle(QStringLiteral("Song"));
    fetchAndWait();
    QCOMPARE(sourceRelativeToHome(), QStringLiteral("音乐/Song.lrc"));
}

void TestLyricsClient::symlinkedFilesAreNotListed()
{
    QVERIFY(writeHome(QStringLiteral("elsewhere/Song.lrc")));
    // The link in Music points at a matching file, yet it is not listed, so nothing is found.
    QVERIFY(m_tree->makeSymlink(home(QStringLiteral("elsewhere/Song.lrc")),
                                QStringLiteral("home/Music/Song.lrc")));
    m_client->setTitle(QStringLiteral("Song"));
    fetchAndWait();
    QVERIFY(m_client->lyrics().source.isEmpty());
}

void TestLyricsClient::blankFileDoesNotEndSearch()
{
    // A whitespace-only file is passed over without emitting lyricsFetched. The search goes on to
    // the fuzzy "Song live.lrc", so the signal fires exactly once.
    QVERIFY(writeHome(QStringLiteral("Music/Song.lrc"), " \r\n\t\n"));
    QVERIFY(writeHome(QStringLiteral("Music/Song live.lrc")));
    QSignalSpy fetched(m_client.get(), &LyricsClient::lyricsFetched);
    m_client->setTitle(QStringLiteral("Song"));
    fetchAndWait();
    QCOMPARE(sourceRelativeToHome(), QStringLiteral("Music/Song live.lrc"));
    QCOMPARE(fetched.count(), 1);
}

void TestLyricsClient::oversizedFileIsSkipped()
{
    const qsizetype cap = 2 * 1024 * 1024;
    QByteArray tooBig = kLyric;
    tooBig.append(cap + 1 - tooBig.size(), ' ');
    QVERIFY(writeHome(QStringLiteral("album/track.mp3"), "audio"));
    QVERIFY(writeHome(QStringLiteral("album/track.lrc"), tooBig));
    QVERIFY(writeHome(QStringLiteral("album/track.lyrc"), "[00:02.00]small\n"));
    const QString big = home(QStringLiteral("album/track.lrc"));
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Lyrics file too large, skipped: ") + big));

    m_client->setTitle(QStringLiteral("track"));
    m_client->setMusicFilePath(home(QStringLiteral("album/track.mp3")));
    m_client->fetch();
    QCOMPARE(sourceRelativeToHome(), QStringLiteral("album/track.lyrc"));

    // Exactly at the limit still loads.
    tooBig.chop(1);
    QVERIFY(writeHome(QStringLiteral("album/track.lrc"), tooBig));
    m_client->fetch();
    QCOMPARE(sourceRelativeToHome(), QStringLiteral("album/track.lrc"));
    QCOMPARE(m_client->lineAt(0), QStringLiteral("line"));
}

void TestLyricsClient::parsing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("synced");
    QTest::addColumn<QList<ExpectedLine>>("lines");

    // A line ends 1 ms before the next one starts (7000 − 1 = 6999). The last line ends 5000 ms
    // after its start, here 7000 + 5000 = 12000.
    QTest::newRow("end times") << QByteArray("[00:05.20]Hello\n[00:07.00]World\n") << true
                               << QList<ExpectedLine>{{5200, 6999, QStringLiteral("Hello")},
                                                      {7000, 12000, QStringLiteral("World")}};
    // "[1:02]" is 62 s, or 62000 ms.
    QTest::newRow("no fraction") << QByteArray("[1:02]a") << true
                                 << QList<ExpectedLine>{{62000, 67000, QStringLiteral("a")}};
    // One fraction digit counts as tenths: ".5" is 500 ms, so "a" ends at 63100 − 1 = 63099.
    QTest::newRow("one digit is tenths")
        << QByteArray("[01:02.5]a\n[01:03.1]b") << true
        << QList<ExpectedLine>{{62500, 63099, QStringLiteral("a")},
                               {63100, 68100, QStringLiteral("b")}};
    QTest::newRow("two digits are hundredths")
        << QByteArray("[00:17.12]a\n[00:17.99]b\n[01:02.50]c") << true
        << QList<ExpectedLine>{{17120, 17989, QStringLiteral("a")},
                               {17990, 62499, QStringLiteral("b")},
                               {62500, 67500, QStringLiteral("c")}};
    // Starts 1 ms apart leave "a" with end equal to start (62501 − 1 = 62500).
    QTest::newRow("three digits are milliseconds")
        << QByteArray("[01:02.500]a\n[01:02.501]b\n[01:02.999]c") << true
        << QList<ExpectedLine>{{62500, 62500, QStringLiteral("a")},
                               {62501, 62998, QStringLiteral("b")},
                               {62999, 67999, QStringLiteral("c")}};
    // Minutes are not capped at two digits: 12345 × 60000 + 500 = 740700500. The six-digit minutes
    // in "malformed tags ignored" are rejected.
    QTest::newRow("long minutes") << QByteArray("[99:59.99]a\n[100:00.00]b\n[12345:00.5]c") << true
                                  << QList<ExpectedLine>{
                                         {5999990, 5999999, QStringLiteral("a")},
                                         {6000000, 740700499, QStringLiteral("b")},
                                         {740700500, 740705500, QStringLiteral("c")}};
    // Each leading tag gives its own copy of the text, sorted among the other lines by time.
    QTest::newRow("several tags on one line")
        << QByteArray("[00:12.00][00:45.00]Chorus\n[00:20.00]Verse\n") << true
        << QList<ExpectedLine>{{12000, 19999, QStringLiteral("Chorus")},
                               {20000, 44999, QStringLiteral("Verse")},
                               {45000, 50000, QStringLiteral("Chorus")}};
    // Whitespace between leading tags is allowed. A tag after the text stays part of the text, and
    // the text is trimmed.
    QTest::newRow("several tags apart")
        << QByteArray("[00:02.00] [00:01.00]\t Echo [00:03.00]") << true
        << QList<ExpectedLine>{{1000, 1999, QStringLiteral("Echo [00:03.00]")},
                               {2000, 7000, QStringLiteral("Echo [00:03.00]")}};
    // The sort keeps file order for equal times. "a" therefore ends at 1000 − 1 = 999, before its
    // own start.
    QTest::newRow("out of order, equal times keep file order")
        << QByteArray("[00:05.00]b\n[00:01.00]a\n[00:01.00]a again\n[00:03.00]c\n") << true
        << QList<ExpectedLine>{{1000, 999, QStringLiteral("a")},
                               {1000, 2999, QStringLiteral("a again")},
                               {3000, 4999, QStringLiteral("c")},
                               {5000, 10000, QStringLiteral("b")}};
    // A positive offset is subtracted from every time: 1000 − 500 = 500. The [ti:] tag above it is
    // ignored.
    QTest::newRow("positive offset comes sooner")
        << QByteArray("[ti:Song]\n[offset:+500]\n[00:01.00]a\n[00:02.00]b") << true
        << QList<ExpectedLine>{{500, 1499, QStringLiteral("a")}, {1500, 6500, QStringLiteral("b")}};
    QTest::newRow("negative offset comes later")
        << QByteArray("[offset:-300]\n[00:01.00]a") << true
        << QList<ExpectedLine>{{1300, 6300, QStringLiteral("a")}};
    // The tag name ignores case, the sign is optional and spaces around the number are trimmed:
    // 1000 − 250 = 750.
    QTest::newRow("offset without sign, spaced")
        << QByteArray("[OFFSET: 250 ]\n[00:01.00]a") << true
        << QList<ExpectedLine>{{750, 5750, QStringLiteral("a")}};
    // Shifted times clamp at 0: 1000 − 1500 and 1500 − 1500 both give 0. "a" then ends at 0 − 1 =
    // −1.
    QTest::newRow("offset past zero")
        << QByteArray("[offset:+1500]\n[00:01.00]a\n[00:01.50]b\n[00:03.00]c") << true
        << QList<ExpectedLine>{{0, -1, QStringLiteral("a")},
                               {0, 1499, QStringLiteral("b")},
                               {1500, 6500, QStringLiteral("c")}};
    // Only an offset before the first timed line applies: 1000 − 100 = 900. The +900 is ignored.
    QTest::newRow("offset after timed lines ignored")
        << QByteArray("[offset:100]\n[00:01.00]a\n[offset:+900]\n[00:02.00]b") << true
        << QList<ExpectedLine>{{900, 1899, QStringLiteral("a")}, {1900, 6900, QStringLiteral("b")}};
    // A non-numeric, an out-of-range and an empty value each leave the times unshifted.
    QTest::newRow("malformed offset ignored")
        << QByteArray("[offset:soon]\n[offset:99999999999]\n[offset:]\n[00:01.00]a") << true
        << QList<ExpectedLine>{{1000, 6000, QStringLiteral("a")}};
    // Word tags of the form <mm:ss.xx> are removed. A line left with no text is dropped, but its
    // start of 7000 still ends "Hello world" at 6999. Malformed or unclosed angle tags stay in the
    // text.
    QTest::newRow("enhanced word tags removed")
        << QByteArray("[00:05.00]<00:05.00>Hello <00:05.50>world<00:06.20>\n"
                      "[00:07.00]<00:07.00> <00:07.5>\n"
                      "[00:08.00]a <b> <1:2> <00:09.00\n")
        << true
        << QList<ExpectedLine>{{5000, 7999, QStringLiteral("Hello world")},
                               {8000, 13000, QStringLiteral("a <b> <1:2> <00:09.00")}};
    // Timed lines with no text add nothing, yet they still mark the file as synced.
    QTest::newRow("tag-only lines mark synced")
        << QByteArray("[00:03.00]\n[00:04.00]  \n[00:05.00][00:06.00]") << true
        << QList<ExpectedLine>{};
    QTest::newRow("info tags ignored")
        << QByteArray("[ti:Song]\n[ar:Band]\n[length:03:20]\n[00:01.00]go\n") << true
        << QList<ExpectedLine>{{1000, 6000, QStringLiteral("go")}};
    QTest::newRow("duplicates kept")
        << QByteArray("[00:01.00]a\n[00:01.00]a\n") << true
        << QList<ExpectedLine>{{1000, 999, QStringLiteral("a")}, {1000, 6000, QStringLiteral("a")}};
    QTest::newRow("white space trimmed")
        << QByteArray("\n\n   [00:01.00]   padded text \t \n\n") << true
        << QList<ExpectedLine>{{1000, 6000, QStringLiteral("padded text")}};
    // Each row breaks a rule: six-digit minutes, a one-digit seconds field, an empty fraction, a
    // four-digit fraction, a colon before the fraction, text before the tag, a full-width digit,
    // empty minutes, or an angle-bracket tag. Without one valid tag the file is unsynced.
    QTest::newRow("malformed tags ignored")
        << QByteArray("[123456:00.00]a\n[00:5]b\n[00:05.]c\n[00:05.1234]d\n[00:05:00]e\n"
                      " x[00:05.00]f\n[０0:05]g\n[:05.00]h\n<00:05.00>i\n")
        << false << QList<ExpectedLine>{};
    // Tags cut off at a line start drop the line. The cut word tag inside text stays.
    QTest::newRow("tags cut off")
        << QByteArray("[00:01.00]ok <00:02\n[00:05.5\n[00:05.\n[1:\n[2\n[\n[00:05") << true
        << QList<ExpectedLine>{{1000, 6000, QStringLiteral("ok <00:02")}};
    QTest::newRow("plain text") << QByteArray("just words\nno tags") << false
                                << QList<ExpectedLine>{};
}

void TestLyricsClient::parsing()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, synced);
    QFETCH(QList<ExpectedLine>, lines);

    loadText(content);
    const LyricsData &lyrics = m_client->lyrics();
    QCOMPARE(lyrics.synced, synced);
    QCOMPARE(lyrics.lines.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QCOMPARE(lyrics.lines.at(i).startTime, lines.at(i).start);
        QCOMPARE(lyrics.lines.at(i).endTime, lines.at(i).end);
        QCOMPARE(lyrics.lines.at(i).text, lines.at(i).text);
    }
    // Loading from a file fills in no title, artist or duration. hasLyrics is true only when lines
    // exist.
    QVERIFY(lyrics.title.isEmpty() && lyrics.artist.isEmpty() && lyrics.duration == 0);
    QCOMPARE(m_client->hasLyrics(), !lines.isEmpty());
}

void TestLyricsClient::badInputLoadsCleanly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<double>("firstStart");

    // 64 KiB of random bytes from a fixed seed, so every run gets the same content. Replacing '['
    // means no time tag can start, so the file loads with no lines and the first start is −1.
    QByteArray garbage(64 * 1024, '\0');
    QRandomGenerator random(4);
    for (char &byte : garbage)
        byte = char(random.bounded(256));
    garbage.replace('[', '{');

    QTest::newRow("crlf") << QByteArray("[00:01.00]a\r\n[00:02.00]b\r\n") << true
                          << QStringList{QStringLiteral("a"), QStringLiteral("b")} << 1000.0;
    QTest::newRow("cr only") << QByteArray("[00:01.00]a\r[00:02.00]b\r") << true
                             << QStringList{QStringLiteral("a"), QStringLiteral("b")} << 1000.0;
    // The UTF-8 byte order mark is skipped, so the tag still counts as being at the line start.
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF[00:01.00]a\n") << true
                         << QStringList{QStringLiteral("a")} << 1000.0;
    // Each invalid byte becomes one U+FFFD character; the space between them is kept.
    QTest::newRow("invalid utf-8")
        << QByteArray("[00:01.00]caf\xC3 \xFF\xFE\n[00:02.00]ok") << true
        << QStringList{QStringLiteral("caf\uFFFD \uFFFD\uFFFD"), QStringLiteral("ok")} << 1000.0;
    // The explicit length of 27 keeps the embedded NUL bytes. The NUL inside timed text survives,
    // while the untimed "\0" line adds nothing.
    QTest::newRow("nul bytes") << QByteArray("[00:01.00]a\0b\n\0\n[00:02.00]c", 27) << true
                               << QStringList{QString::fromUtf16(u"a\0b", 3), QStringLiteral("c")}
                               << 1000.0;
    // Seconds above 59 are taken as they are: 99 × 60000 + 99 × 1000 + 999 = 6039999.
    QTest::newRow("absurd tag") << QByteArray("[99:99.999]late\n") << true
                                << QStringList{QStringLiteral("late")} << 6039999.0;
    QTest::newRow("binary garbage") << garbage << true << QStringList() << -1.0;
    // Only line ends and whitespace count as blank, so lyricsFetched is not emitted.
    QTest::newRow("only line ends")
        << QByteArray("\r\n\r\r\n \t") << false << QStringList() << -1.0;
}

void TestLyricsClient::badInputLoadsCleanly()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loads);
    QFETCH(QStringList, texts);
    QFETCH(double, firstStart);

    QSignalSpy fetched(m_client.get(), &LyricsClient::lyricsFetched);
    loadText(content);
    QCOMPARE(fetched.count(), loads ? 1 : 0);
    QCOMPARE(m_client->lineCount(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(m_client->lineAt(i), texts.at(i));
    QCOMPARE(m_client->firstLyricStartTime(), firstStart);
    QVERIFY(!m_client->isLoading());
}

void TestLyricsClient::fileWithoutTimeTagsEndsSearch()
{
    QVERIFY(writeHome(QStringLiteral("Music/Song.lrc"), "plain words only\n"));
    QVERIFY(writeHome(QStringLiteral("音乐/Song.lrc")));
    QSignalSpy fetched(m_client.get(), &LyricsClient::lyricsFetched);
    m_client->setTitle(QStringLiteral("Song"));
    fetchAndWait();
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(sourceRelativeToHome(), QStringLiteral("Music/Song.lrc"));
    QVERIFY(!m_client->hasLyrics());
    // A file without time tags still counts as found and ends the search, so 音乐 is never reached.
    // It is delivered once, unsynced, and hasLyrics stays false.
    QVERIFY(!fetched.at(0).at(0).value<LyricsData>().synced);
}

void TestLyricsClient::fetchSignalsInOrder()
{
    QVERIFY(writeHome(QStringLiteral("Music/Song.lrc")));
    m_client->setTitle(QStringLiteral("Song"));
    QStringList events;
    connect(m_client.get(), &LyricsClient::hasLyricsChanged, this,
            [&]() { events << QStringLiteral("hasLyrics=%1").arg(m_client->hasLyrics()); });
    connect(m_client.get(), &LyricsClient::isLoadingChanged, this,
            [&]() { events << QStringLiteral("isLoading=%1").arg(m_client->isLoading()); });
    connect(m_client.get(), &LyricsClient::lyricsFetched, this, [&](const LyricsData &lyrics) {
        events << QStringLiteral("fetched %1 loading=%2")
                      .arg(lyrics.lines.size())
                      .arg(m_client->isLoading());
    });

    m_client->fetch();
    // The expected order: old lyrics cleared, loading set, new lyrics set, lyricsFetched emitted
    // while still loading, then loading cleared.
    QTRY_COMPARE(events,
                 (QStringList{QStringLiteral("hasLyrics=0"), QStringLiteral("isLoading=1"),
                              QStringLiteral("hasLyrics=1"), QStringLiteral("fetched 1 loading=1"),
                              QStringLiteral("isLoading=0")}));

    events.clear();
    m_client->setTitle(QStringLiteral("Nothing matches"));
    m_client->fetch();
    // When nothing matches, only the clear and the loading toggle are seen. No lyricsFetched is
    // emitted.
    QTRY_COMPARE(events, (QStringList{QStringLiteral("hasLyrics=0"), QStringLiteral("isLoading=1"),
                                      QStringLiteral("isLoading=0")}));
    QVERIFY(m_client->lyrics().source.isEmpty());
}

void TestLyricsClient::fetchWithoutTitleKeepsRecord()
{
    QVERIFY(writeHome(QStringLiteral("Music/Song.lrc")));
    m_client->setTitle(QStringLiteral("Song"));
    fetchAndWait();
    QVERIFY(m_client->hasLyrics());

    m_client->setTitle(QString());
    QSignalSpy hasLyrics(m_client.get(), &LyricsClient::hasLyricsChanged);
    QSignalSpy loading(m_client.get(), &LyricsClient::isLoadingChanged);
    // With an empty title, fetch emits neither signal and keeps the previous lyrics. clear() then
    // drops them with one hasLyricsChanged.
    m_client->fetch();
    QCOMPARE(hasLyrics.count() + loading.count(), 0);
    QVERIFY(m_client->hasLyrics());

    m_client->clear();
    QCOMPARE(hasLyrics.count(), 1);
    QVERIFY(!m_client->hasLyrics());
    QVERIFY(m_client->lyrics().source.isEmpty());
}

void TestLyricsClient::trackChangeReturnsBeforeTheFolderWalk()
{
    QVERIFY(writeLargeLibrary());
    QVERIFY(writeHome(QStringLiteral("Music/lyrics/Song.lrc")));
    QSignalSpy fetched(m_client.get(), &LyricsClient::lyricsFetched);
    m_client->setTitle(QStringLiteral("Song"));

    m_client->fetch();
    // Checked right after fetch: with 3000 files before the lyrics folder, the walk is still
    // running and nothing has been delivered.
    QVERIFY(m_client->isLoading());
    QVERIFY(!m_client->hasLyrics());
    QCOMPARE(fetched.count(), 0);

    QTRY_VERIFY(!m_client->isLoading());
    QCOMPARE(fetched.count(), 1);
    QVERIFY(m_client->hasLyrics());
    QCOMPARE(sourceRelativeToHome(), QStringLiteral("Music/lyrics/Song.lrc"));
}

void TestLyricsClient::walkOfPreviousTrackIsDropped_data()
{
    QTest::addColumn<QString>("musicFile");
    QTest::addColumn<QString>("expected");

    QTest::newRow("next track in the folders")
        << QString() << QStringLiteral("Music/lyrics/Other.lrc");
    QTest::newRow("next track beside its file")
        << QStringLiteral("album/Other.mp3") << QStringLiteral("album/Other.lrc");
}

void TestLyricsClient::walkOfPreviousTrackIsDropped()
{
    QFETCH(QString, musicFile);
    QFETCH(QString, expected);
    QVERIFY(writeLargeLibrary());
    // Both titles have files in Music/lyrics behind the large library, so the first walk is still
    // running when the second fetch starts. Whatever the first walk finds for "Song" must be
    // discarded.
    for (const char *file : {"Music/lyrics/Song.lrc", "Music/lyrics/Other.lrc", "album/Other.lrc"})
        QVERIFY(writeHome(QLatin1String(file)));
    QVERIFY(writeHome(QStringLiteral("album/Other.mp3"), "audio"));
    QSignalSpy fetched(m_client.get(), &LyricsClient::lyricsFetched);
    m_client->setTitle(QStringLiteral("Song"));
    m_client->fetch();
    QVERIFY(m_client->isLoading());

    m_client->setTitle(QStringLiteral("Other"));
    if (!musicFile.isEmpty())
        m_client->setMusicFilePath(home(musicFile));
    m_client->fetch();
    QTRY_VERIFY(!m_client->isLoading());
    // Whatever the first walk found has been delivered by now, and must have gone nowhere.
    QThreadPool::globalInstance()->waitForDone();
    // A queued result from a finished pool thread is delivered only once events are processed.
    QCoreApplication::processEvents();

    QCOMPARE(fetched.count(), 1);
    QCOMPARE(sourceRelativeToHome(), expected);
    QVERIFY(!m_client->isLoading());
}

void TestLyricsClient::currentIndexForPosition_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");

    // Both files hold the same four lines in a different order. The second "[00:02.00]" line comes
    // after the first in each file, so after sorting every position maps to the same index.
    const QByteArray inOrder(
        "[00:01.00]one\n[00:02.00]two\n[00:02.00]two again\n[00:03.00]three\n");
    const QByteArray outOfOrder(
        "[00:03.00]three\n[00:02.00]two\n[00:01.00]one\n[00:02.00]two again\n");
    const struct
    {
        const char *name;
        qint64 position;
        int index;
        const char *text;
    } positions[] = {
        {"before first", 999, -1, ""},         {"negative", -5, -1, ""},
        {"at first", 1000, 0, "one"},          {"equal starts, last wins", 2000, 2, "two again"},
        {"between", 2500, 2, "two again"},     {"at last", 3000, 3, "three"},
        {"long after", 999999999, 3, "three"},
    };
    for (const auto &file :
         {std::pair{"in order", inOrder}, std::pair{"out of order", outOfOrder}}) {
        for (const auto &row : positions) {
            QTest::addRow("%s, %s", file.first, row.name)
                << file.second << qint64(row.position) << row.index << QString::fromUtf8(row.text);
        }
    }
}

void TestLyricsClient::currentIndexForPosition()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, position);
    QFETCH(int, index);
    QFETCH(QString, text);

    loadText(content);
    QCOMPARE(m_client->currentIndexForPosition(position), index);
    // Rows with index −1 expect lineAt(−1) to return empty text. The duration is the end minus the
    // start of the current line, and 0 before the first line. "two again" gives 2999 − 2000 = 999,
    // and "three" gives 8000 − 3000 = 5000.
    QCOMPARE(m_client->lineAt(index), text);
    const double duration =
        index < 0 ? 0.0 : m_client->endTimeAt(index) - m_client->startTimeAt(index);
    QCOMPARE(m_client->currentLyricDuration(position), duration);
}

void TestLyricsClient::introAndOutro()
{
    // With no lyrics loaded, neither the intro nor the outro query is true, and no line is
    // current.
    QVERIFY(!m_client->isInIntro(0));
    QVERIFY(!m_client->isInOutro(195001, 205000, 10000));
    QCOMPARE(m_client->currentIndexForPosition(5000), -1);

    loadText("[00:10.00]first\n[00:20.00]last\n");
    // The intro runs up to the first start of 10000. With duration 205000 and a 10000 window, the
    // outro needs a position above 195000. A zero duration gives no outro. The last end is 20000 +
    // 5000 = 25000.
    QVERIFY(m_client->isInIntro(9999));
    QVERIFY(!m_client->isInIntro(10000));
    QVERIFY(!m_client->isInOutro(200000, 0, 10000));
    QVERIFY(m_client->isInOutro(195001, 205000, 10000));
    QVERIFY(!m_client->isInOutro(195000, 205000, 10000));
    QCOMPARE(m_client->firstLyricStartTime(), 10000.0);
    QCOMPARE(m_client->lastLyricEndTime(), 25000.0);
}

void TestLyricsClient::queriesOutsideRange()
{
    // Both bounds are −1 while nothing is loaded.
    QCOMPARE(m_client->firstLyricStartTime(), -1.0);
    QCOMPARE(m_client->lastLyricEndTime(), -1.0);
    loadText("[00:01.00]only\n");
    // Out-of-range indexes give empty text and 0.0 times instead of failing.
    QCOMPARE(m_client->lineAt(-1), QString());
    QCOMPARE(m_client->lineAt(1), QString());
    QCOMPARE(m_client->startTimeAt(99), 0.0);
    QCOMPARE(m_client->endTimeAt(-1), 0.0);
    QCOMPARE(m_client->lineCount(), 1);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, whose event loop the background
// searches and QTRY checks rely on.
QTEST_GUILESS_MAIN(TestLyricsClient)

#include "tst_lyricsclient.moc"
