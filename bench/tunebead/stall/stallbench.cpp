// How late a 5 ms timer fires on the GUI thread of a process that runs the media applet, over
// 20 s: (a) with its active player stopped (SIGSTOP), (c) at track changes of a player that
// gives no file path, over a nested music folder of 20 000 files with no match; and the
// process's CPU share and longest stall while a player sends 50 length-only metadata changes and
// 50 Seeked signals a second for 10 s, with a music folder of 10 000 files. Both applets with
// healthy peers are measured by bench_preview_stall. The floor is the same probe on an event loop
// with nothing on it. Runs on a dbus-daemon of its own with the tests' MPRIS test player, never
// the desktop's bus.
#include "benchfixture.h"
#include "eventloopprobe.h"
#include "mpris/mpriscontroller.h"
#include "playerprocess.h"
#include "ratioreporter.h"
#include "tunebeadapplet.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

constexpr int kRunMs = 20000;
// Start-up (discovery, the first refreshes) is left out of the steady-state figures.
constexpr qint64 kSteadyFromMs = 2500;
constexpr int kTrackChangeMs = 2000;
constexpr int kStormStepMs = 10;
constexpr int kStormMs = 10000;
const QString kControlInterface = QStringLiteral("org.tunebead.test.Player");
const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");

// Lyrics files of other songs, spread over the folder and its nested "lyrics" folders.
void writeMusicFolder(const QString &root, const QList<int> &filesPerLevel)
{
    QString folder = root;
    int number = 0;
    for (const int files : filesPerLevel) {
        QDir().mkpath(folder);
        for (int i = 0; i < files; ++i, ++number)
            benchfixture::writeFile(folder + QStringLiteral("/other %1.lrc").arg(number),
                                    "[00:01.00]x\n");
        folder += QStringLiteral("/lyrics");
    }
}

// Orders to the test player, sent without waiting so that the probe measures the applet only.
void orderChange(const QString &player, const QVariantMap &values)
{
    QDBusMessage order = QDBusMessage::createMethodCall(player, kMprisPath, kControlInterface,
                                                        QStringLiteral("Change"));
    order.setArguments({PlayerProcess::PlayerInterface, values, QStringList(), true});
    QDBusConnection::sessionBus().send(order);
}

void orderSeeked(const QString &player, qint64 position)
{
    QDBusMessage order = QDBusMessage::createMethodCall(player, kMprisPath, kControlInterface,
                                                        QStringLiteral("EmitSeeked"));
    order << QVariant::fromValue(position);
    QDBusConnection::sessionBus().send(order);
}

QVariantMap track(const QString &title, qint64 length)
{
    const QVariantMap metadata = {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tunebead/track/1")))},
        {QStringLiteral("xesam:title"), title},
        {QStringLiteral("mpris:length"), QVariant::fromValue(length)}};
    return {{QStringLiteral("Metadata"), metadata}};
}

// A fresh HOME with the music folder, and the applet reading it.
class Home
{
public:
    explicit Home(const QList<int> &filesPerLevel)
    {
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toLocal8Bit());
        writeMusicFolder(m_dir.filePath(QStringLiteral("Music")), filesPerLevel);
    }

private:
    QTemporaryDir m_dir;
};

std::unique_ptr<ds::dock::TunebeadApplet> startedApplet()
{
    auto applet = std::make_unique<ds::dock::TunebeadApplet>();
    applet->load();
    applet->init();
    return applet;
}

void BM_FrozenActivePlayer(benchmark::State &state)
{
    const Home home({});
    for (auto _ : state) {
        PlayerProcess player(QStringLiteral("frozen"), {QStringLiteral("--status=Playing")});
        if (!player.start())
            return state.SkipWithError("no player");
        const auto applet = startedApplet();
        player.suspend();
        const std::vector<Lateness> samples = probeEventLoop(kRunMs);
        player.resume();
        reportLateness(state, samples, kSteadyFromMs);
    }
}
BENCHMARK(BM_FrozenActivePlayer)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TrackChangesOverLargeMusicFolder(benchmark::State &state)
{
    const Home home({10000, 5000, 5000});
    for (auto _ : state) {
        PlayerProcess player(QStringLiteral("streaming"), {QStringLiteral("--status=Playing")});
        if (!player.start())
            return state.SkipWithError("no player");
        const auto applet = startedApplet();
        int number = 0;
        QTimer changes;
        QObject::connect(&changes, &QTimer::timeout, [&] {
            orderChange(player.uniqueName(),
                        track(QStringLiteral("Unfound song %1").arg(++number), 200000000));
        });
        QTimer::singleShot(kSteadyFromMs, &changes, [&changes] { changes.start(kTrackChangeMs); });
        const std::vector<Lateness> samples = probeEventLoop(kRunMs);
        reportLateness(state, samples, kSteadyFromMs);
    }
}
BENCHMARK(BM_TrackChangesOverLargeMusicFolder)->Iterations(1)->Unit(benchmark::kMillisecond);

// A live stream in a browser: the length grows with every metadata change, Seeked follows each.
// Without the applet, the same storm measures what sending the orders and the probe cost.
void runMetadataStorm(benchmark::State &state, bool withApplet)
{
    const Home home({10000});
    for (auto _ : state) {
        PlayerProcess player(QStringLiteral("browser"), {QStringLiteral("--status=Playing")});
        if (!player.start())
            return state.SkipWithError("no player");
        const auto applet = withApplet ? startedApplet() : nullptr;
        // Settle first: start-up is not part of the storm.
        probeEventLoop(int(kSteadyFromMs));
        qint64 step = 0;
        QTimer storm;
        storm.setTimerType(Qt::PreciseTimer);
        QObject::connect(&storm, &QTimer::timeout, [&] {
            ++step;
            if (step % 2)
                orderChange(player.uniqueName(),
                            track(QStringLiteral("Live stream"), 1000000 + step * 10000));
            else
                orderSeeked(player.uniqueName(), step * 10000);
        });
        storm.start(kStormStepMs);
        const double cpuBefore = processCpuMs();
        const std::vector<Lateness> samples = probeEventLoop(kStormMs);
        const double cpuMs = processCpuMs() - cpuBefore;
        storm.stop();
        reportLateness(state, samples);
        state.counters["cpu_pct"] = 100.0 * cpuMs / kStormMs;
    }
}

void BM_MetadataStorm(benchmark::State &state)
{
    runMetadataStorm(state, true);
}
BENCHMARK(BM_MetadataStorm)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MetadataStormWithoutApplet(benchmark::State &state)
{
    runMetadataStorm(state, false);
}
BENCHMARK(BM_MetadataStormWithoutApplet)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleEventLoopFloor(benchmark::State &state)
{
    measureIdleEventLoop(state, kRunMs, kSteadyFromMs);
}
BENCHMARK(BM_IdleEventLoopFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("DSG_DATA_DIRS", DOCK_DSG_STAGING_DIR);
    QCoreApplication application(argc, argv);
    QProcess daemon;
    if (!benchfixture::startPrivateBus(daemon)) {
        qCritical("could not start a private dbus-daemon");
        return 1;
    }
    return runBenchmarksWithRatios(argc, argv, {});
}
