// The lyrics server's reply as the applet takes it: the manager finds no local file, asks the
// server (a file: URL here, the same reply handling as over HTTP) and parses the LRC text of the
// JSON answer into the client's lines.
#include "fuzzsupport.h"
#include "lyrics/lyricsclient.h"
#include "lyrics/lyricsmanager.h"
#include "lyrics/networklyricsclient.h"

#include <QCoreApplication>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initialise("fuzz_lyrics_json");
    fuzz::writeFile(QStringLiteral("server/api/get"),
                    QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    LyricsManager manager;
    manager.setEnableNetworkLyrics(true);
    manager.setLyricsServerUrl(
        QUrl::fromLocalFile(fuzz::path(QStringLiteral("server/api/get"))).toString());
    auto *network = qobject_cast<NetworkLyricsClient *>(manager.networkLyricsClient());
    manager.fetchLyrics(QStringLiteral("Song"), QStringLiteral("Band"), QStringLiteral("Album"),
                        180'000'000, QString(), QString());
    // The local search (the music folders, walked away from this thread) ends first and hands
    // over to the server; a chain that never ends is a hang that libFuzzer's timeout reports.
    auto *client = qobject_cast<LyricsClient *>(manager.lyricsClient());
    while (client->isLoading() || network->isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    for (int index = 0; index < client->lineCount(); ++index)
        client->lineAt(index);
    client->currentIndexForPosition(qint64(client->lastLyricEndTime()) / 2);
    fuzz::processEvents();
    return 0;
}
