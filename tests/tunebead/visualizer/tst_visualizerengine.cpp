/*
 * Unit tests for VisualizerEngine: bar count clamping, start and stop signals, the simulated
 * spectrum driven by BoomPhysics or TurbinePhysics, and the cava path. For cava, CavaStandIn
 * installs a shell script as the program cava inside a FixtureTree. The script records its
 * arguments, configuration and file mode, then writes preset chunks only when the test releases
 * them. ChunkFeeder releases one chunk at a time and waits for the engine's read, so each check
 * sees exactly one read. cleanup runs after every test function and fails if any
 * dde-tunebead-cava-* file is left in the temporary directory.
 */
#include "visualizer/boomphysics.h"
#include "visualizer/turbinephysics.h"
#include "visualizer/visualizerengine.h"

#include "fixturetree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {

constexpr float kTolerance = 1e-4f;

// Two bytes per value, low byte first: {1000, 2000} gives E8 03 D0 07.
QByteArray rawFrame(const QList<quint16> &values)
{
    QByteArray frame(values.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < values.size(); ++i)
        qToLittleEndian(values.at(i), frame.data() + 2 * i);
    return frame;
}

QByteArray repeated(const QByteArray &frame, int times)
{
    QByteArray all;
    for (int i = 0; i < times; ++i)
        all += frame;
    return all;
}

// Compares element by element within kTolerance (1e-4); lists of different length never match.
bool nearlyEqual(const QList<float> &actual, const QList<float> &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        if (qAbs(actual.at(i) - expected.at(i)) > kTolerance)
            return false;
    }
    return true;
}

// Seven significant digits, so a COMPARE_BARS failure shows close values clearly enough to tell
// them apart.
QByteArray describe(const QList<float> &values)
{
    QStringList parts;
    for (float value : values)
        parts << QString::number(value, 'g', 7);
    return QByteArray("[" + parts.join(QLatin1String(", ")).toLatin1() + "]");
}

// A macro rather than a function, so QVERIFY2 reports a failure at the caller's location.
#define COMPARE_BARS(actual, expected)                                                             \
    QVERIFY2(nearlyEqual((actual), (expected)),                                                    \
             QByteArray(describe(actual) + " != " + describe(expected)).constData())

// System and Hidden are included so that symlinks, dangling ones too, are listed along with
// regular files.
QStringList cavaConfigFiles()
{
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("dde-tunebead-cava-*")},
                   QDir::Files | QDir::System | QDir::Hidden);
}

// The name the engine uses for a configuration started at stamp milliseconds since the epoch, as
// cavaConfiguration checks.
QString configPathFor(qint64 stamp)
{
    return QDir::tempPath() + QStringLiteral("/dde-tunebead-cava-") + QString::number(stamp);
}

// peakData is a QVariantList; it is converted so it can be compared with float lists.
QList<float> peaksOf(const VisualizerEngine &engine)
{
    QList<float> peaks;
    const QVariantList data = engine.peakData();
    for (const QVariant &peak : data)
        peaks << peak.toFloat();
    return peaks;
}

// The bar inputs of the synthetic spectrum for one tick.
QList<float> simulatedInput(quint64 tick, int barCount)
{
    // Worked example for tick 0, bar 0: t = 0, and sin(0) = 0 is not above 0.7, so energy is
    // 0.415. With a = b = 0 and noise = 0 the value is 0.25, inside the 0.05–1.0 clamp.
    const float t = float(tick) * 0.05f;
    const float energy = std::sin(std::fmod(t * 0.4f, 6.283f)) > 0.7f ? 0.8f : 0.415f;
    QList<float> bars;
    for (int i = 0; i < barCount; ++i) {
        const float x = float(i) / float(barCount);
        const float a = std::sin((2.5f - 1.5f * x) * t - 8.0f * x);
        const float b = std::sin((0.3f * float(i) + 5.0f) * t);
        // noise lies between 0 and 0.99 × 0.15 = 0.1485 and depends only on the tick and the bar
        // index.
        const float noise = float((17 * tick + 31 * quint64(i)) % 100) / 100.0f * 0.15f;
        const float value = (noise + 0.45f * a + 0.35f * b) * energy * (1.0f - 0.7f * x) + 0.25f;
        bars << std::clamp(value, 0.05f, 1.0f);
    }
    return bars;
}

// Styles above 1 get TurbinePhysics and the rest get BoomPhysics, matching
// simulatedNotPlaying_data's rows; the physics is reset with 0 before use.
std::unique_ptr<PhysicsEngine> resetPhysics(int style)
{
    std::unique_ptr<PhysicsEngine> physics;
    if (style > 1)
        physics = std::make_unique<TurbinePhysics>();
    else
        physics = std::make_unique<BoomPhysics>();
    physics->reset(0);
    return physics;
}

// Calls the engine's onSimulatedTick slot by name, so a frame is produced at once instead of
// waiting for a timer; the check fails if the slot cannot be invoked.
void tick(VisualizerEngine &engine)
{
    QVERIFY(QMetaObject::invokeMethod(&engine, "onSimulatedTick"));
}

// A cava of ours: records how it was started, then writes chunk-1, chunk-2, ... to standard
// output, each once the test creates go-N, and ends as "exit-mode" says once go-end exists.
const char standInScript[] = R"(#!/bin/sh
dir='@DIR@'
printf '%s\n' "$@" > "$dir/args"
if [ "$#" -ne 2 ] || [ "$1" != "-p" ]; then exit 64; fi
cp "$2" "$dir/config"
stat -c %a "$2" > "$dir/mode"
touch "$dir/ready"
waitfor() {
    while [ ! -e "$dir/$1" ]; do
        [ -d "$dir" ] || exit 70
        sleep 0.005
    done
}
n=1
while [ -e "$dir/chunk-$n" ]; do
    waitfor "go-$n"
    cat "$dir/chunk-$n"
    n=$((n + 1))
done
waitfor go-end
mode=$(cat "$dir/exit-mode")
if [ "$mode" = crash ]; then kill -TERM $$; fi
exit "$mode"
)";

// The script exits 64 unless it is called as "-p <path>". Its waitfor polls every 5 ms and exits
// 70 once the cava directory is gone, so a script left waiting ends with its tree. The exit mode
// "crash" sends TERM to the script itself, which gives a crash exit.
class CavaStandIn
{
public:
    // Writes the script with @DIR@ replaced by the tree's cava directory. The clean exit set here
    // is the default, so a test that never calls setExitMode gets code 0 once go-end is released.
    explicit CavaStandIn(FixtureTree &tree)
        : m_tree(tree)
    {
        m_tree.makeDir(QStringLiteral("cava"));
        QByteArray script(standInScript);
        script.replace("@DIR@", m_tree.path(QStringLiteral("cava")).toLocal8Bit());
        m_tree.addProgram(QStringLiteral("cava"), script);
        setExitMode("0");
    }

    // Chunks are numbered from 1 to match the script's loop, which stops at the first missing
    // chunk-N. They must exist before cava starts, or the script goes straight to waiting for
    // go-end.
    void setChunks(const QList<QByteArray> &chunks) const
    {
        for (qsizetype i = 0; i < chunks.size(); ++i)
            m_tree.writeFile(QStringLiteral("cava/chunk-%1").arg(i + 1), chunks.at(i));
    }
    void setExitMode(const QByteArray &mode) const
    {
        m_tree.writeFile(QStringLiteral("cava/exit-mode"), mode);
    }
    // An empty go-N file is enough, because the script only checks that it exists.
    void release(int chunk) const { m_tree.writeFile(QStringLiteral("cava/go-%1").arg(chunk), {}); }
    void releaseExit() const { m_tree.writeFile(QStringLiteral("cava/go-end"), {}); }

    // The script touches ready only after writing args, config and mode, so once ready exists
    // those readers see complete files.
    bool isReady() const { return QFile::exists(m_tree.path(QStringLiteral("cava/ready"))); }
    QStringList arguments() const
    {
        return QString::fromLocal8Bit(read(QStringLiteral("cava/args")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QByteArray config() const { return read(QStringLiteral("cava/config")); }
    // stat -c %a writes the octal mode, such as 600, followed by a newline that is trimmed here.
    QByteArray mode() const { return read(QStringLiteral("cava/mode")).trimmed(); }

private:
    // A missing file reads as empty, so arguments() gives an empty list before cava has run.
    QByteArray read(const QString &relative) const
    {
        QFile file(m_tree.path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    FixtureTree &m_tree;
};

// Releases the stand-in's chunks one by one, each after the engine has read the one before.
class ChunkFeeder
{
public:
    // The engine must already have its QProcess child. The spy is created here, after engine.start
    // has connected the engine's own reader, and feed relies on that order.
    ChunkFeeder(VisualizerEngine &engine, const CavaStandIn &standIn)
        : m_standIn(standIn)
        , m_process(engine.findChild<QProcess *>())
        , m_reads(m_process, &QProcess::readyReadStandardOutput)
    {}

    bool isValid() const { return m_process && m_reads.isValid(); }

    // Releases the next chunk and waits up to 10 s for one more readyReadStandardOutput. If there
    // are more reads than releases, for example a chunk split across two reads, it returns false.
    bool feed()
    {
        m_standIn.release(++m_released);
        // The engine's reader is connected before this spy, so it has run once the spy sees it.
        return QTest::qWaitFor([this] { return m_reads.count() >= m_released; }, 10000) &&
               m_reads.count() == m_released;
    }

private:
    const CavaStandIn &m_standIn;
    QProcess *m_process;
    QSignalSpy m_reads;
    int m_released = 0;
};

// A cava the engine stops (stop, restart, destruction) ends without a warning.
const char cavaExitWarning[] = "^Cava process exited";

} // namespace

class TestVisualizerEngine : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void initialState();
    void barCount_data();
    void barCount();
    void startAndStopSignals();

    void simulatedWithoutStyleKeepsZeros();
    void simulatedNotPlaying_data();
    void simulatedNotPlaying();
    void simulatedPlayingFollowsTheSharedTick_data();
    void simulatedPlayingFollowsTheSharedTick();

    void cavaConfiguration();
    void cavaChunks_data();
    void cavaChunks();
    void cavaSilence();
    void cavaExit_data();
    void cavaExit();
    void cavaStopDropsTheProcess();
    void barCountChange_relaunchesCava_data();
    void barCountChange_relaunchesCava();
    void cavaMissing_data();
    void cavaMissing();
    void restartForgetsTheLastRun();
    void destroyingTheEngineRemovesTheFile();
    void plantedNames_data();
    void plantedNames();

private:
    QStringList m_planted;
};

// Removes the planted links, then polls until no cava configuration file remains, listing any that
// stay.
void TestVisualizerEngine::cleanup()
{
    for (const QString &path : std::as_const(m_planted))
        QFile::remove(path);
    m_planted.clear();
    QTRY_VERIFY2(cavaConfigFiles().isEmpty(), qPrintable(cavaConfigFiles().join(u' ')));
}

void TestVisualizerEngine::initialState()
{
    VisualizerEngine engine;
    QCOMPARE(engine.barCount(), 32);
    QVERIFY(!engine.isRunning());
    QVERIFY(engine.isSilent());
    QCOMPARE(engine.engineType(), QStringLiteral("simulated"));
    QVERIFY(engine.currentData().isEmpty());
    QVERIFY(engine.peakData().isEmpty());
}

void TestVisualizerEngine::barCount_data()
{
    QTest::addColumn<QList<int>>("requests");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("notifications");

    // Requests are clamped to 4..128: 200 becomes 128 and 1 becomes 4.
    QTest::newRow("above the range") << QList<int>{200} << 128 << 1;
    QTest::newRow("below the range") << QList<int>{1} << 4 << 1;
    QTest::newRow("lowest") << QList<int>{4} << 4 << 1;
    QTest::newRow("just inside") << QList<int>{5} << 5 << 1;
    // 32 is the default, so asking for it changes nothing and emits nothing.
    QTest::newRow("same value again") << QList<int>{32} << 32 << 0;
    QTest::newRow("in-range value twice") << QList<int>{16, 16} << 16 << 1;
    // Compared before clamping, so an out-of-range request never matches the stored count.
    QTest::newRow("out-of-range value twice") << QList<int>{200, 200} << 128 << 2;
}

void TestVisualizerEngine::barCount()
{
    QFETCH(QList<int>, requests);
    QFETCH(int, expected);
    QFETCH(int, notifications);

    VisualizerEngine engine;
    QSignalSpy changed(&engine, &VisualizerEngine::barCountChanged);
    for (int request : std::as_const(requests))
        engine.setBarCount(request);

    QCOMPARE(engine.barCount(), expected);
    QCOMPARE(changed.count(), notifications);
    // A changed count resizes both data lists to that many zeros.
    if (notifications > 0) {
        QCOMPARE(engine.currentData(), QList<float>(expected, 0.0f));
        QCOMPARE(engine.peakData().size(), expected);
    }
}

void TestVisualizerEngine::startAndStopSignals()
{
    QStringList emitted; // outlives the engine, whose destructor still signals
    VisualizerEngine engine;
    engine.setBarCount(6);
    engine.setSimulatedStyle(1);
    connect(&engine, &VisualizerEngine::isRunningChanged, this,
            [&] { emitted << QStringLiteral("running=%1").arg(engine.isRunning()); });
    connect(&engine, &VisualizerEngine::isSilentChanged, this,
            [&] { emitted << QStringLiteral("silent=%1").arg(engine.isSilent()); });

    // start() with no argument runs the simulated engine. Only running=1 is emitted, because the
    // engine is already silent.
    engine.start();
    QCOMPARE(emitted, QStringList{QStringLiteral("running=1")});
    QSignalSpy frames(&engine, &VisualizerEngine::dataUpdated);
    QVERIFY(frames.wait());
    QVERIFY(engine.currentData() != QList<float>(6, 0.0f));

    emitted.clear();
    // Starting while running restarts: the stop's silent and running signals come first, then
    // running again, and the data is reset to zeros.
    engine.start(VisualizerEngine::Simulated);
    QCOMPARE(emitted, (QStringList{QStringLiteral("silent=1"), QStringLiteral("running=0"),
                                   QStringLiteral("running=1")}));
    QCOMPARE(engine.currentData(), QList<float>(6, 0.0f));

    QVERIFY(frames.wait());
    emitted.clear();
    engine.stop();
    QCOMPARE(emitted, (QStringList{QStringLiteral("silent=1"), QStringLiteral("running=0")}));
    QCOMPARE(engine.currentData(), QList<float>(6, 0.0f));
    QCOMPARE(peaksOf(engine), QList<float>(6, 0.0f));

    emitted.clear();
    // A second stop emits both signals again even though nothing changed.
    engine.stop();
    QCOMPARE(emitted, (QStringList{QStringLiteral("silent=1"), QStringLiteral("running=0")}));

    frames.clear();
    // No frame may arrive within 100 ms after stop.
    QTest::qWait(100);
    QCOMPARE(frames.count(), 0);
}

void TestVisualizerEngine::simulatedWithoutStyleKeepsZeros()
{
    VisualizerEngine engine;
    engine.setBarCount(8);
    // Even while playing, an engine with no simulated style gives zeros in every frame.
    engine.setPlaying(true);
    QSignalSpy frames(&engine, &VisualizerEngine::dataUpdated);

    engine.start();

    QVERIFY(engine.isRunning());
    QTRY_VERIFY(frames.count() >= 2);
    for (const QList<QVariant> &frame : std::as_const(frames))
        QCOMPARE(frame.at(0).value<QList<float>>(), QList<float>(8, 0.0f));
    QCOMPARE(peaksOf(engine), QList<float>(8, 0.0f));
}

// Without the playing flag every input is 0.02: the bars rise to its level and then flicker
// down by fallSpeed and back up.
void TestVisualizerEngine::simulatedNotPlaying_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<float>("firstFrame");
    QTest::addColumn<float>("secondFrame");

    // Turbine's first frame is half of Boom's, and it drops by 0.04 where Boom drops by 0.02.
    const float boom = 0.2969888f;
    const float turbine = 0.1484944f;
    QTest::newRow("style 0 animates with Boom") << 0 << boom << boom - 0.02f;
    QTest::newRow("style 1 animates with Boom") << 1 << boom << boom - 0.02f;
    QTest::newRow("style 2 animates with Turbine") << 2 << turbine << turbine - 0.04f;
    QTest::newRow("style 3 animates with Turbine") << 3 << turbine << turbine - 0.04f;
}

void TestVisualizerEngine::simulatedNotPlaying()
{
    QFETCH(int, style);
    QFETCH(float, firstFrame);
    QFETCH(float, secondFrame);

    VisualizerEngine engine;
    engine.setBarCount(10);
    engine.setSimulatedStyle(style);
    QSignalSpy frames(&engine, &VisualizerEngine::dataUpdated);

    engine.start();

    QTRY_VERIFY(frames.count() >= 3);
    COMPARE_BARS(frames.at(0).at(0).value<QList<float>>(), QList<float>(10, firstFrame));
    COMPARE_BARS(frames.at(1).at(0).value<QList<float>>(), QList<float>(10, secondFrame));
    COMPARE_BARS(frames.at(2).at(0).value<QList<float>>(), QList<float>(10, firstFrame));
    // All bars are equal, so each normalized peak is 1.0.
    COMPARE_BARS(peaksOf(engine), QList<float>(10, 1.0f));
    QVERIFY(engine.isSilent());
}

void TestVisualizerEngine::simulatedPlayingFollowsTheSharedTick_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("Boom") << 1;
    QTest::newRow("Turbine") << 2;
}

// The tick counter is shared by every engine in the process and this test cannot know how far
// it has gone, so it finds the tick of the first frame and expects the ones after it.
void TestVisualizerEngine::simulatedPlayingFollowsTheSharedTick()
{
    QFETCH(int, style);
    constexpr int bars = 12;

    VisualizerEngine first;
    VisualizerEngine second;
    for (VisualizerEngine *engine : {&first, &second}) {
        engine->setBarCount(bars);
        engine->setSimulatedStyle(style);
        engine->setPlaying(true);
    }
    // A separate physics object replays the engines' computation with the same input function, bar
    // count and style.
    const auto physics = resetPhysics(style);
    QList<BarState> firstStates(bars);
    QList<BarState> secondStates(bars);
    QList<float> expected;

    tick(first);
    const QList<float> firstFrame = first.currentData();
    quint64 found = 0;
    // Each candidate starts from fresh states, as an engine's first tick does. The first candidate
    // whose frame matches gives the value of the shared tick counter.
    for (quint64 candidate = 1; candidate < 1000000 && found == 0; ++candidate) {
        QList<BarState> states(bars);
        physics->process(simulatedInput(candidate, bars), expected, states);
        if (nearlyEqual(firstFrame, expected)) {
            found = candidate;
            firstStates = states;
        }
    }
    QVERIFY2(found > 0, describe(firstFrame));

    tick(second);
    // The second engine ticks once, so it sees found + 1 with fresh states of its own.
    physics->process(simulatedInput(found + 1, bars), expected, secondStates);
    COMPARE_BARS(second.currentData(), expected);

    tick(first);
    // The first engine's second tick moves the shared counter to found + 2 and continues from the
    // states of its first tick.
    physics->process(simulatedInput(found + 2, bars), expected, firstStates);
    COMPARE_BARS(first.currentData(), expected);

    // Expected peaks divide each bar's peak by the highest one, so the tallest is 1.0.
    float highest = 0.0f;
    for (const BarState &state : std::as_const(firstStates))
        highest = std::max(highest, state.peak);
    QList<float> peaks;
    for (const BarState &state : std::as_const(firstStates))
        peaks << state.peak / highest;
    COMPARE_BARS(peaksOf(first), peaks);
}

void TestVisualizerEngine::cavaConfiguration()
{
    FixtureTree tree;
    CavaStandIn standIn(tree);
    VisualizerEngine engine;
    engine.setBarCount(5);

    // The file name carries the start time in milliseconds, so the stamp must fall between before
    // and the time of the check below.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    engine.start(VisualizerEngine::Cava);

    QVERIFY(engine.isRunning());
    QCOMPARE(engine.engineType(), QStringLiteral("cava"));
    QTRY_VERIFY(standIn.isReady());
    const QStringList arguments = standIn.arguments();
    QCOMPARE(arguments.size(), 2);
    QCOMPARE(arguments.at(0), QStringLiteral("-p"));
    const QString prefix = QDir::tempPath() + QStringLiteral("/dde-tunebead-cava-");
    QVERIFY2(arguments.at(1).startsWith(prefix), qPrintable(arguments.at(1)));
    const qint64 stamp = arguments.at(1).mid(prefix.size()).toLongLong();
    QVERIFY(stamp >= before && stamp <= QDateTime::currentMSecsSinceEpoch());
    QVERIFY(QFile::exists(arguments.at(1)));
    // The configuration file is readable and writable by its owner only.
    QCOMPARE(standIn.mode(), QByteArray("600"));
    QCOMPARE(standIn.config(), QByteArray("[general]\n"
                                          "bars = 5\n"
                                          "framerate = 60\n"
                                          "autosens = 1\n"
                                          "lower_cutoff_freq = 50\n"
                                          "higher_cutoff_freq = 8000\n"
                                          "[smoothing]\n"
                                          "monstercat = 1.5\n"
                                          "waves = 0\n"
                                          "noise_reduction = 60\n"
                                          "gravity = 140\n"
                                          "[input]\n"
                                          "method = pulse\n"
                                          "source = auto\n"
                                          "[output]\n"
                                          "method = raw\n"
                                          "bit_format = 16bit\n"
                                          "channels = mono\n"
                                          "raw_target = /dev/stdout\n"));

    // Armed at the end, so the engine's destructor, which stops cava, must not log an exit
    // warning.
    QTest::failOnWarning(QRegularExpression(QString::fromLatin1(cavaExitWarning)));
}

// Five bars, so a frame is ten bytes; each chunk is one read of the child's output.
void TestVisualizerEngine::cavaChunks_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<bool>>("published");
    QTest::addColumn<QList<QList<float>>>("bars");

    const QByteArray rising = rawFrame({1000, 2000, 3000, 4000, 5000});
    const QByteArray falling = rawFrame({5000, 4000, 3000, 2000, 1000});
    const QByteArray loud = rawFrame({65535, 65535, 65535, 65535, 65535});
    const QList<float> risingBars{0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    const QList<float> fallingBars{1.0f, 0.8f, 0.6f, 0.4f, 0.2f};
    const QList<float> zeros(5, 0.0f);

    // 10 + 10 + 5 bytes make two complete frames and half of a third. Only the last complete one,
    // rising, is published, and its peak of 5000 scales it to 0.2..1.0; the loud frame before it
    // is dropped. The 5 spare bytes join the next chunk to complete falling.
    QTest::newRow("25 bytes: last complete frame, partial frame kept")
        << QList<QByteArray>{loud + rising + falling.left(5), falling.mid(5)}
        << QList<bool>{true, true} << QList<QList<float>>{risingBars, fallingBars};
    // Nine bytes are one short of a frame, so no signal is emitted and the data stays at zeros.
    QTest::newRow("9 bytes: nothing until the frame completes")
        << QList<QByteArray>{rising.left(9), rising.mid(9)} << QList<bool>{false, true}
        << QList<QList<float>>{zeros, risingBars};
    // 2500/65535 = 0.0381476. The next divisor is 64244.3: lower than 65535 but far above the
    // frame's own 1000, so the maximum eases down instead of dropping. The third frame's 64244
    // stays just below its divisor.
    QTest::newRow("adaptive maximum jumps up, then eases down")
        << QList<QByteArray>{rawFrame({2500, 65535, 0, 0, 0}), rawFrame({1000, 0, 0, 0, 0}),
                             rawFrame({64244, 0, 0, 0, 0})}
        << QList<bool>{true, true, true}
        << QList<QList<float>>{{0.0381476f, 1.0f, 0.0f, 0.0f, 0.0f},
                               {1000.0f / 64244.3f, 0.0f, 0.0f, 0.0f, 0.0f},
                               {64244.0f / 64244.29f, 0.0f, 0.0f, 0.0f, 0.0f}};
    // 3000/5000 = 0.6 and 1500/5000 = 0.3.
    QTest::newRow("small maximum divides by 5000")
        << QList<QByteArray>{rawFrame({3000, 1500, 0, 0, 0})} << QList<bool>{true}
        << QList<QList<float>>{{0.6f, 0.3f, 0.0f, 0.0f, 0.0f}};
    // 99/5000 = 0.0198: a quiet frame is still scaled, not forced to zero.
    QTest::newRow("quiet frame before silence is still scaled")
        << QList<QByteArray>{rawFrame({99, 50, 0, 0, 0})} << QList<bool>{true}
        << QList<QList<float>>{{0.0198f, 0.01f, 0.0f, 0.0f, 0.0f}};
    // Seven loud frames and a rising one arrive in a single read, and only the last, rising frame
    // is published.
    QTest::newRow("backlog of frames in one read")
        << QList<QByteArray>{repeated(loud, 7) + rising} << QList<bool>{true}
        << QList<QList<float>>{risingBars};
}

void TestVisualizerEngine::cavaChunks()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<bool>, published);
    QFETCH(QList<QList<float>>, bars);

    FixtureTree tree;
    CavaStandIn standIn(tree);
    standIn.setChunks(chunks);
    VisualizerEngine engine;
    engine.setBarCount(5);
    engine.start(VisualizerEngine::Cava);
    ChunkFeeder feeder(engine, standIn);
    QVERIFY(feeder.isValid());
    QSignalSpy frames(&engine, &VisualizerEngine::dataUpdated);

    for (qsizetype i = 0; i < chunks.size(); ++i) {
        frames.clear();
        QVERIFY(feeder.feed());
        QCOMPARE(frames.count(), published.at(i) ? 1 : 0);
        COMPARE_BARS(engine.currentData(), bars.at(i));
        if (published.at(i))
            COMPARE_BARS(frames.at(0).at(0).value<QList<float>>(), bars.at(i));
        // Peaks stay at zero on the cava path.
        QCOMPARE(peaksOf(engine), QList<float>(5, 0.0f));
    }

    QTest::failOnWarning(QRegularExpression(QString::fromLatin1(cavaExitWarning)));
}

void TestVisualizerEngine::cavaSilence()
{
    const QByteArray quiet = rawFrame({99, 99, 99, 99, 99});
    // The sequence is one loud frame, 30 quiet frames, a frame peaking at 10000, then one more
    // quiet frame.
    QList<QByteArray> chunks{rawFrame({65535, 0, 0, 0, 0})};
    for (int i = 0; i < 30; ++i)
        chunks << quiet;
    chunks << rawFrame({10000, 5000, 0, 0, 0}) << quiet;
    FixtureTree tree;
    CavaStandIn standIn(tree);
    standIn.setChunks(chunks);
    VisualizerEngine engine;
    engine.setBarCount(5);
    engine.start(VisualizerEngine::Cava);
    ChunkFeeder feeder(engine, standIn);
    QVERIFY(feeder.isValid());
    QSignalSpy silenceChanges(&engine, &VisualizerEngine::isSilentChanged);
    QSignalSpy frames(&engine, &VisualizerEngine::dataUpdated);

    QVERIFY(feeder.feed());
    QVERIFY(!engine.isSilent());
    // The loud frame ends the initial silence: one change.
    QCOMPARE(silenceChanges.count(), 1);
    // Only 29 quiet frames, one short of what silence needs.
    for (int quietFrame = 1; quietFrame <= 29; ++quietFrame)
        QVERIFY(feeder.feed());
    QVERIFY(!engine.isSilent());
    QCOMPARE(silenceChanges.count(), 1);
    QVERIFY(engine.currentData().at(0) > 0.0f);

    frames.clear();
    // The 30th quiet frame switches to silence and publishes a frame of zeros.
    QVERIFY(feeder.feed());
    QVERIFY(engine.isSilent());
    QCOMPARE(silenceChanges.count(), 2);
    QCOMPARE(frames.count(), 1);
    QCOMPARE(frames.at(0).at(0).value<QList<float>>(), QList<float>(5, 0.0f));

    // Silence brought the adaptive maximum back to 2000, so 10000 is the new top.
    QVERIFY(feeder.feed());
    QVERIFY(!engine.isSilent());
    QCOMPARE(silenceChanges.count(), 3);
    COMPARE_BARS(engine.currentData(), (QList<float>{1.0f, 0.5f, 0.0f, 0.0f, 0.0f}));

    // A single quiet frame after sound keeps the engine non-silent.
    QVERIFY(feeder.feed());
    QVERIFY(!engine.isSilent());
    QCOMPARE(silenceChanges.count(), 3);

    QTest::failOnWarning(QRegularExpression(QString::fromLatin1(cavaExitWarning)));
}

void TestVisualizerEngine::cavaExit_data()
{
    QTest::addColumn<QByteArray>("exitMode");
    QTest::addColumn<QString>("warning");

    QTest::newRow("clean exit") << QByteArray("0") << QString();
    QTest::newRow("error code")
        << QByteArray("3")
        << QStringLiteral(
               R"(^Cava process exited with code 3 status: QProcess::NormalExit error: ".+"$)");
    QTest::newRow("crash") << QByteArray("crash")
                           << QStringLiteral(R"(^Cava process exited with code \d+ )"
                                             R"(status: QProcess::CrashExit error: ".+"$)");
}

void TestVisualizerEngine::cavaExit()
{
    QFETCH(QByteArray, exitMode);
    QFETCH(QString, warning);

    FixtureTree tree;
    CavaStandIn standIn(tree);
    standIn.setExitMode(exitMode);
    VisualizerEngine engine;
    engine.setBarCount(5);
    engine.start(VisualizerEngine::Cava);
    auto *process = engine.findChild<QProcess *>();
    QVERIFY(process);
    QSignalSpy finished(process, &QProcess::finished);
    QTRY_VERIFY(standIn.isReady());
    const QString configPath = standIn.arguments().value(1);
    QVERIFY(QFile::exists(configPath));

    // A clean exit logs nothing; the other rows expect exactly one warning matching their pattern.
    if (warning.isEmpty())
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Cava process exited")));
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    standIn.releaseExit();

    // After the exit the file is gone, and the engine stays running with the same finished
    // QProcess child instead of starting another.
    QVERIFY(finished.wait(10000));
    QVERIFY(!QFile::exists(configPath));
    QVERIFY(engine.isRunning());
    QCOMPARE(engine.findChild<QProcess *>(), process);
}

void TestVisualizerEngine::cavaStopDropsTheProcess()
{
    FixtureTree tree;
    CavaStandIn standIn(tree);
    standIn.setChunks({rawFrame({5000, 5000, 5000, 5000, 5000})});
    VisualizerEngine engine;
    engine.setBarCount(5);
    engine.start(VisualizerEngine::Cava);
    ChunkFeeder feeder(engine, standIn);
    QVERIFY(feeder.isValid());
    QVERIFY(feeder.feed());
    QCOMPARE(engine.currentData(), QList<float>(5, 1.0f));
    const QString configPath = standIn.arguments().value(1);
    QPointer<QProcess> process = engine.findChild<QProcess *>();

    // Stopping on purpose must not log an exit warning.
    QTest::failOnWarning(QRegularExpression(QString::fromLatin1(cavaExitWarning)));
    engine.stop();

    QVERIFY(!engine.isRunning());
    QVERIFY(engine.isSilent());
    QCOMPARE(engine.currentData(), QList<float>(5, 0.0f));
    // Polled, because the QProcess child may go away only after stop returns.
    QTRY_VERIFY(process.isNull());
    QVERIFY(!QFile::exists(configPath));
}

// cava keeps the count it started with, so a new count needs a new cava; the simulated engine
// just takes it.
void TestVisualizerEngine::barCountChange_relaunchesCava_data()
{
    QTest::addColumn<VisualizerEngine::EngineType>("type");
    QTest::addColumn<int>("requested");
    QTest::addColumn<bool>("relaunched");

    QTest::newRow("cava, new count") << VisualizerEngine::Cava << 7 << true;
    // 1 clamps to 4, the count already in use, so cava is left alone.
    QTest::newRow("cava, clamped to the same count") << VisualizerEngine::Cava << 1 << false;
    QTest::newRow("simulated") << VisualizerEngine::Simulated << 7 << false;
}

void TestVisualizerEngine::barCountChange_relaunchesCava()
{
    QFETCH(VisualizerEngine::EngineType, type);
    QFETCH(int, requested);
    QFETCH(bool, relaunched);
    FixtureTree tree;
    CavaStandIn standIn(tree);
    VisualizerEngine engine;
    engine.setBarCount(4);
    engine.start(type);
    if (type == VisualizerEngine::Cava)
        QTRY_VERIFY(standIn.isReady());
    const QString firstConfig = standIn.arguments().value(1);
    QPointer<QProcess> first = engine.findChild<QProcess *>();
    QTest::failOnWarning(QRegularExpression(QString::fromLatin1(cavaExitWarning)));
    // Removing ready lets the checks below tell whether a new cava ran.
    QFile::remove(tree.path(QStringLiteral("cava/ready")));

    engine.setBarCount(requested);

    QVERIFY(engine.isRunning());
    if (relaunched) {
        // The new cava runs with bars = 7 and a new configuration path, while the old process and
        // its file go away.
        QTRY_VERIFY(standIn.isReady());
        QVERIFY(standIn.config().startsWith("[general]\nbars = 7\n"));
        QVERIFY(standIn.arguments().value(1) != firstConfig);
        QTRY_VERIFY(first.isNull());
        QTRY_VERIFY(!QFile::exists(firstConfig));
        QCOMPARE(engine.findChildren<QProcess *>().size(), 1);
    } else {
        // Gives any unwanted relaunch 100 ms to show up.
        QTest::qWait(100);
        QVERIFY(!standIn.isReady());
        QCOMPARE(engine.findChild<QProcess *>(), first.data());
    }
}

// A cava that cannot be started leaves neither its file nor its process object behind, even
// when the engine lets go of it before the failure is known.
void TestVisualizerEngine::cavaMissing_data()
{
    QTest::addColumn<bool>("stopAtOnce");

    QTest::newRow("stopped after the failure") << false;
    QTest::newRow("stopped while still starting") << true;
}

void TestVisualizerEngine::cavaMissing()
{
    QFETCH(bool, stopAtOnce);

    FixtureTree tree;
    tree.makeDir(QStringLiteral("empty"));
    // PATH holds only an empty directory, so cava cannot be found and starting it fails.
    tree.setEnv("PATH", tree.path(QStringLiteral("empty")).toLocal8Bit());
    VisualizerEngine engine;
    engine.setBarCount(5);

    engine.start(VisualizerEngine::Cava);

    QVERIFY(engine.isRunning());
    if (!stopAtOnce) {
        // After the failure the configuration file is gone, while the engine still reports running
        // with zero data.
        QTRY_VERIFY(cavaConfigFiles().isEmpty());
        QVERIFY(engine.isRunning());
        QCOMPARE(engine.currentData(), QList<float>(5, 0.0f));
    }
    // Whether stop comes before or after the failure, no QProcess child and no file may remain.
    engine.stop();
    QTRY_VERIFY(engine.findChildren<QProcess *>().isEmpty());
    QTRY_VERIFY(cavaConfigFiles().isEmpty());
}

// A new run starts from scratch: no partial frame and no adaptive maximum carried over.
void TestVisualizerEngine::restartForgetsTheLastRun()
{
    FixtureTree tree;
    tree.makeDir(QStringLiteral("empty"));
    // With cava unfindable, output is fed only through processCavaOutput.
    tree.setEnv("PATH", tree.path(QStringLiteral("empty")).toLocal8Bit());
    VisualizerEngine engine;
    engine.setBarCount(5);
    engine.start(VisualizerEngine::Cava);
    // Leaves a 65535 maximum and 3 spare bytes behind from the first run.
    engine.processCavaOutput(rawFrame({65535, 0, 0, 0, 0}) + QByteArray(3, '\xff'));

    engine.stop();
    engine.start(VisualizerEngine::Cava);
    engine.processCavaOutput(rawFrame({3000, 1500, 0, 0, 0}));

    // 3000/5000 = 0.6, so neither the 65535 maximum nor the 3 spare bytes survived the restart.
    // Had they survived, the frame would be misaligned or divided by 65535.
    COMPARE_BARS(engine.currentData(), (QList<float>{0.6f, 0.3f, 0.0f, 0.0f, 0.0f}));
    engine.stop();
}

void TestVisualizerEngine::destroyingTheEngineRemovesTheFile()
{
    FixtureTree tree;
    CavaStandIn standIn(tree);
    // No chunks are set and go-end is never written, so cava is still waiting when the engine is
    // destroyed.
    auto engine = std::make_unique<VisualizerEngine>();
    engine->start(VisualizerEngine::Cava);
    QTRY_VERIFY(standIn.isReady());
    const QString configPath = standIn.arguments().value(1);
    QVERIFY(QFile::exists(configPath));

    QTest::failOnWarning(QRegularExpression(QString::fromLatin1(cavaExitWarning)));
    engine.reset();

    // Checked right after destruction without polling, so the file must be removed within the
    // destructor.
    QVERIFY(!QFile::exists(configPath));
}

// Someone else may plant the predictable names before cava starts: the engine never writes
// through them, and only starts cava with a file of its own.
void TestVisualizerEngine::plantedNames_data()
{
    QTest::addColumn<bool>("victimExists");
    QTest::addColumn<int>("plantedMs");
    QTest::addColumn<bool>("started");

    // 5000 links cover names for the five seconds from the first stamp, so the engine gives up
    // with a warning; with 3 links, later names are free.
    QTest::newRow("links to a file on every name") << true << 5000 << false;
    QTest::newRow("dangling links on every name") << false << 5000 << false;
    QTest::newRow("links on the first names only") << true << 3 << true;
}

void TestVisualizerEngine::plantedNames()
{
    QFETCH(bool, victimExists);
    QFETCH(int, plantedMs);
    QFETCH(bool, started);

    FixtureTree tree;
    CavaStandIn standIn(tree);
    const QString victim = tree.path(QStringLiteral("victim"));
    if (victimExists)
        QVERIFY(tree.writeFile(QStringLiteral("victim"), "precious\n"));
    const qint64 first = QDateTime::currentMSecsSinceEpoch();
    // One link per millisecond from now, each pointing at victim whether or not it exists; every
    // link is recorded so cleanup removes it.
    for (qint64 stamp = first; stamp < first + plantedMs; ++stamp) {
        const QString path = configPathFor(stamp);
        QVERIFY(QFile::link(victim, path));
        m_planted << path;
    }
    VisualizerEngine engine;
    engine.setBarCount(5);

    if (!started) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Could not create a cava configuration file")));
    }
    engine.start(VisualizerEngine::Cava);

    QVERIFY(engine.isRunning());
    // A process child exists only when a configuration file could be created.
    QCOMPARE(engine.findChild<QProcess *>() != nullptr, started);
    // The victim is neither created through a dangling link nor overwritten through a live one.
    QCOMPARE(QFile::exists(victim), victimExists);
    if (victimExists) {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("precious\n"));
    }
    if (started) {
        QTRY_VERIFY(standIn.isReady());
        const QString configPath = standIn.arguments().value(1);
        // The file actually used is a regular file and none of the planted names.
        QVERIFY(!m_planted.contains(configPath));
        QVERIFY(QFileInfo(configPath).isFile() && !QFileInfo(configPath).isSymLink());
        QVERIFY(standIn.config().startsWith("[general]\nbars = 5\n"));
        QTest::failOnWarning(QRegularExpression(QString::fromLatin1(cavaExitWarning)));
    }
}

QTEST_GUILESS_MAIN(TestVisualizerEngine)
#include "tst_visualizerengine.moc"
