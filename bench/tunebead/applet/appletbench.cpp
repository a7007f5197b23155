#include "artwork/covercolor.h"
#include "benchfixture.h"
#include "mpris/mpriscontroller.h"
#include "tunebeadapplet.h"

#include "ratioreporter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/prctl.h>

// The accent colour of a 3000 x 3000 JPEG cover as the applet computes it (decoded at reduced
// size) against the plain full decode and scale; and one full pass of the applet's reaction to
// a new active player, against the one D-Bus round trip to the player that it cannot avoid.
// Runs on a dbus-daemon of its own with the tests' MPRIS test player, never the desktop's bus.

namespace {

const QString kPlayerName = QStringLiteral("benchplayer");

// A cover as photographs and artwork are: smooth gradients, a few shapes, fine grain.
QImage coverLike(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(42);
    const int centre = side / 2;
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int grain = int(random.bounded(3)) - 1;
            const int dx = x - centre;
            const int dy = y - centre;
            const bool disc = dx * dx + dy * dy < side * side / 9;
            const int blue = disc ? 60 : 140 + 80 * ((x / 375 + y / 375) % 2);
            line[x] = qRgb(qBound(0, 255 * x / side + grain, 255),
                           qBound(0, 255 * y / side + grain, 255), qBound(0, blue + grain, 255));
        }
    }
    return image;
}

// The definition of the colour with nothing of ours in it: full decode, smooth scale, mean.
QColor plainFullDecodeColor(const QString &path)
{
    const QImage scaled =
        QImage(path).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    qint64 sums[3] = {0, 0, 0};
    for (int y = 0; y < scaled.height(); ++y) {
        for (int x = 0; x < scaled.width(); ++x) {
            const QRgb pixel = scaled.pixel(x, y);
            sums[0] += qRed(pixel);
            sums[1] += qGreen(pixel);
            sums[2] += qBlue(pixel);
        }
    }
    const qint64 count = qint64(scaled.width()) * scaled.height();
    return QColor(int(sums[0] / count), int(sums[1] / count), int(sums[2] / count));
}

bool startPlayer(QProcess &player)
{
    player.setProgram(QStringLiteral(MPRIS_TEST_PLAYER));
    player.setArguments({kPlayerName, QStringLiteral("--status=Playing")});
    player.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    player.start();
    if (!player.waitForStarted())
        return false;
    while (!player.canReadLine()) {
        if (!player.waitForReadyRead(5000))
            return false;
    }
    return player.readLine().startsWith("ready ");
}

void registerCoverBenchmarks(const QString &path)
{
    benchmark::RegisterBenchmark("BM_CoverColourAsBuilt", [path](benchmark::State &state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(CoverColor::fromLocalFile(path));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CoverColourPlainFullDecode", [path](benchmark::State &state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(plainFullDecodeColor(path));
    })->Unit(benchmark::kMillisecond);
}

void registerPlayerBenchmarks(ds::dock::TunebeadApplet *applet)
{
    benchmark::RegisterBenchmark("BM_ActivePlayerChangedPass", [applet](benchmark::State &state) {
        for (auto _ : state)
            QMetaObject::invokeMethod(applet, "onActivePlayerChanged", Qt::DirectConnection);
    })->Unit(benchmark::kMicrosecond);
    const QString service = applet->mprisController()->activePlayerBusName();
    benchmark::RegisterBenchmark("BM_IdentityRoundTrip", [service](benchmark::State &state) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2") << QStringLiteral("Identity");
        for (auto _ : state)
            benchmark::DoNotOptimize(QDBusConnection::sessionBus().call(get));
    })->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("DSG_DATA_DIRS", DOCK_DSG_STAGING_DIR);
    QCoreApplication app(argc, argv);

    const QString cover = home.filePath(QStringLiteral("cover.jpg"));
    if (!coverLike(3000).save(cover, "JPEG", 90)) {
        qCritical("could not write the cover");
        return 1;
    }
    registerCoverBenchmarks(cover);

    QProcess daemon;
    QProcess player;
    if (!benchfixture::startPrivateBus(daemon) || !startPlayer(player)) {
        qCritical("could not start a private dbus-daemon with the test player");
        return 1;
    }
    ds::dock::TunebeadApplet applet;
    applet.load();
    applet.init();
    if (!applet.mprisController()->hasActivePlayer()) {
        qCritical("the applet found no player");
        return 1;
    }
    registerPlayerBenchmarks(&applet);

    // The cover: how many times the plain decode costs (goal at least 5). The pass: how many
    // round trips to the player it costs (goal at most 3).
    return runBenchmarksWithRatios(argc, argv,
                                   {{"BM_CoverColourPlainFullDecode", "BM_CoverColourAsBuilt", 5},
                                    {"BM_ActivePlayerChangedPass", "BM_IdentityRoundTrip", 3}});
}
