// LRC text as the applet takes it (a file's bytes go through the same UTF-8 decoding and
// parser), then the questions the pill asks about it while the track plays.
#include "fuzzsupport.h"
#include "lyrics/lyricsclient.h"

#include <QString>

#include <limits>

namespace {

void askAboutEveryLine(const LyricsClient &client)
{
    const qint64 duration = qint64(client.lastLyricEndTime()) + 1000;
    for (qint64 position : {qint64(-1), qint64(0), qint64(1500), duration / 2, duration,
                            std::numeric_limits<qint64>::max()}) {
        const int index = client.currentIndexForPosition(position);
        client.lineAt(index);
        client.startTimeAt(index);
        client.endTimeAt(index);
        client.currentLyricDuration(position);
        client.isInIntro(position);
        client.isInOutro(position, duration, 5000);
    }
    client.firstLyricStartTime();
    for (int index = 0; index < client.lineCount(); ++index)
        client.lineAt(index);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initialise("fuzz_lrc");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    LyricsClient client;
    client.loadText(QString::fromUtf8(bytes), QStringLiteral("/music/song.lrc"));
    askAboutEveryLine(client);
    return 0;
}
