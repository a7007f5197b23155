// Lyrics costs against their floors, measured in the same run: LRC loading against reading and
// splitting the same bytes, the metadata search against listing the same directory, and the
// per-frame line lookup.

#include "benchfixture.h"
#include "lyrics/lyricsclient.h"
#include "ratioreporter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

// Both the generated file and the check after the load loop use this count; the two tag lines are
// not meant to count as lyric lines.
constexpr int kLargeFileLines = 40000;
constexpr int kDirectoryFiles = 10000;
constexpr int kQueryLines = 5000;

// Writes two tag lines, then one timed line per index at 250 ms steps. For example, i = 300 gives
// ms = 75000, so minutes 75000/60000 = 1, seconds 75 % 60 = 15 and hundredths 7500 % 100 = 0,
// which makes "[01:15.00]".
QByteArray syntheticLrc(int lines)
{
    QByteArray text = "[ti:Synthetic]\n[ar:Bench]\n";
    for (int i = 0; i < lines; ++i) {
        const int ms = i * 250;
        text += QStringLiteral("[%1:%2.%3]Line %4 of a song that goes on and on\n")
                    .arg(ms / 60000 % 100, 2, 10, QLatin1Char('0'))
                    .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                    .arg(ms / 10 % 100, 2, 10, QLatin1Char('0'))
                    .arg(i)
                    .toUtf8();
    }
    return text;
}

// Files shared by all benchmarks; HOME points at an empty folder so only the fixture is searched.
struct Fixture
{
    // Owns the temporary tree for the whole process, because the Fixture lives in a function-local
    // static.
    QTemporaryDir root;
    QString largeMusicFile;
    QString largeLrc;
    QString libraryDir;
    QString queryMusicFile;

    // Runs once, on the first call to fixture(). Each benchmark makes that call before it builds
    // its LyricsClient, so HOME is already set when any client runs.
    Fixture()
    {
        QDir dir(root.path());
        dir.mkpath(QStringLiteral("home"));
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());

        dir.mkpath(QStringLiteral("large"));
        // The music file only has to exist; BM_LoadLargeLrc expects the client to load track.lrc
        // beside it.
        largeMusicFile = dir.filePath(QStringLiteral("large/track.flac"));
        largeLrc = dir.filePath(QStringLiteral("large/track.lrc"));
        benchfixture::writeFile(largeMusicFile, "audio");
        benchfixture::writeFile(largeLrc, syntheticLrc(kLargeFileLines));

        dir.mkpath(QStringLiteral("library"));
        libraryDir = dir.filePath(QStringLiteral("library"));
        // The title numbers run from 0 to 9999 and are unique, while the artist numbers repeat
        // every 97 files.
        for (int i = 0; i < kDirectoryFiles; ++i) {
            benchfixture::writeFile(
                libraryDir + QStringLiteral("/Artist %1 - Title %2.lrc").arg(i % 97).arg(i),
                "[00:01.00]line\n");
        }

        dir.mkpath(QStringLiteral("query"));
        queryMusicFile = dir.filePath(QStringLiteral("query/track.flac"));
        benchfixture::writeFile(queryMusicFile, "audio");
        benchfixture::writeFile(dir.filePath(QStringLiteral("query/track.lrc")),
                                syntheticLrc(kQueryLines));
    }
};

Fixture &fixture()
{
    // File writing happens on the first benchmark's first call, before its timed loop starts.
    static Fixture instance;
    return instance;
}

void BM_LoadLargeLrc(benchmark::State &state)
{
    Fixture &f = fixture();
    // The title matches nothing, and no music directory is set.
    LyricsClient client;
    client.setTitle(QStringLiteral("No such title"));
    client.setMusicFilePath(f.largeMusicFile);
    for (auto _ : state) {
        // Each iteration runs a full fetch again, so the file is read and parsed every time.
        client.fetch();
        benchmark::DoNotOptimize(client.lineCount());
    }
    // This check sits after the loop, so it is not timed. Its line count has to equal the
    // generated count.
    if (client.lineCount() != kLargeFileLines)
        state.SkipWithError("the large file did not load");
    // Gives a bytes-per-second figure that can be compared directly with BM_ReadAndSplitLargeLrc.
    state.SetBytesProcessed(state.iterations() * QFileInfo(f.largeLrc).size());
}
BENCHMARK(BM_LoadLargeLrc)->Unit(benchmark::kMillisecond);

// Floor: the same bytes read, decoded and split into lines.
void BM_ReadAndSplitLargeLrc(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // The QFile goes out of scope at the end of each iteration, so every iteration opens and
        // closes the file.
        QFile file(f.largeLrc);
        file.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(file.readAll());
        // SkipEmptyParts drops the empty piece after the final newline, which leaves 40 002
        // pieces: the 2 tags plus 40 000 lines.
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(f.largeLrc).size());
}
BENCHMARK(BM_ReadAndSplitLargeLrc)->Unit(benchmark::kMillisecond);

// Worst case: no file matches, both passes run over all 10 000 names.
void BM_MetadataSearchMiss(benchmark::State &state)
{
    Fixture &f = fixture();
    LyricsClient client;
    // Neither string appears in any generated file name.
    client.setTitle(QStringLiteral("Nothing like this"));
    client.setArtist(QStringLiteral("Nobody"));
    client.setMusicDirectory(f.libraryDir);
    for (auto _ : state) {
        client.fetch();
        benchmark::DoNotOptimize(client.hasLyrics());
    }
}
BENCHMARK(BM_MetadataSearchMiss)->Unit(benchmark::kMillisecond);

// A fuzzy hit near the end of the listing, loaded.
void BM_MetadataSearchLateHit(benchmark::State &state)
{
    Fixture &f = fixture();
    LyricsClient client;
    // Only the last file written matches, "Artist 8 - Title 9999.lrc" (9999 % 97 = 8). No artist
    // is set.
    client.setTitle(QStringLiteral("Title 9999"));
    client.setMusicDirectory(f.libraryDir);
    for (auto _ : state) {
        client.fetch();
        benchmark::DoNotOptimize(client.hasLyrics());
    }
    if (!client.hasLyrics())
        state.SkipWithError("the late file was not found");
}
BENCHMARK(BM_MetadataSearchLateHit)->Unit(benchmark::kMillisecond);

// Floor: the same filtered listing in the directory's default order.
void BM_ListDirectory(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // A QDir built from a path sorts by name, ignoring case, unless told otherwise.
        const QStringList names =
            QDir(f.libraryDir).entryList({QStringLiteral("*.lrc")}, QDir::Files | QDir::NoSymLinks);
        benchmark::DoNotOptimize(names.size());
    }
}
BENCHMARK(BM_ListDirectory)->Unit(benchmark::kMillisecond);

// Lower floor: the same filter without sorting.
void BM_ListDirectoryUnsorted(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // QDirIterator yields entries in the file system's own order and does no sorting.
        QDirIterator it(f.libraryDir, {QStringLiteral("*.lrc")}, QDir::Files | QDir::NoSymLinks);
        int count = 0;
        while (it.hasNext()) {
            it.next();
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_ListDirectoryUnsorted)->Unit(benchmark::kMillisecond);

void BM_CurrentIndexForPosition(benchmark::State &state)
{
    Fixture &f = fixture();
    LyricsClient client;
    client.setTitle(QStringLiteral("No such title"));
    client.setMusicFilePath(f.queryMusicFile);
    // The fetch happens once, before timing starts, so only the lookup is measured.
    client.fetch();
    if (client.lineCount() != kQueryLines)
        state.SkipWithError("the query file did not load");
    // The position advances by 33 each call and wraps at the last lyric's end, so the lookups
    // sweep the whole song.
    const qint64 end = qint64(client.lastLyricEndTime());
    qint64 position = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.currentIndexForPosition(position));
        position = (position + 33) % end;
    }
}
BENCHMARK(BM_CurrentIndexForPosition);

} // namespace

int main(int argc, char **argv)
{
    // Each entry pairs a cost with its floor from this same run; the third value is passed along
    // with that pair to runBenchmarksWithRatios.
    return runBenchmarksWithRatios(argc, argv,
                                   {{"BM_LoadLargeLrc", "BM_ReadAndSplitLargeLrc", 5},
                                    {"BM_MetadataSearchMiss", "BM_ListDirectory", 2},
                                    {"BM_MetadataSearchLateHit", "BM_ListDirectory", 2},
                                    {"BM_MetadataSearchMiss", "BM_ListDirectoryUnsorted", 2}});
}
