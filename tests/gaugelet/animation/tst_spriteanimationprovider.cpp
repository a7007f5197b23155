/*
 * Unit tests that drive SpriteAnimationProvider only through its public calls and signals, and
 * read its timer by finding the QTimer child it owns. Each test builds a fresh provider with
 * makeProvider. The tests check the expected frame paths, timer intervals and signal order against
 * the helpers. Data-driven slots pin frame counts, path handling, load-to-interval values and the
 * idle threshold. The remaining slots cover start, stop, pause, resume, reset and destruction, and
 * timed ticks under a real event loop.
 */
#include "animation/spriteanimationprovider.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtMath>

#include <memory>

namespace {

// Package root used by makeProvider's default and by activeFrame and idleFrame, so those helpers
// only match providers built on this directory.
const QString PackageDir = QStringLiteral("/packages/runner");

// The provider is expected to resolve active frames to <dir>/active/<prefix><n><suffix> and the
// idle picture to <dir>/idle/<prefix>0<suffix>, with "sprite-" and "-symbolic.svg" as prefix and
// suffix here.
std::unique_ptr<SpriteAnimationProvider> makeProvider(int activeFrames = 5, int idleFrames = 1,
                                                      const QString &packageDir = PackageDir)
{
    auto provider = std::make_unique<SpriteAnimationProvider>();
    provider->configure(QStringLiteral("runner"), QStringLiteral("Runner"), packageDir,
                        activeFrames, idleFrames, QStringLiteral("sprite-"),
                        QStringLiteral("-symbolic.svg"));
    return provider;
}

QString activeFrame(int index)
{
    return PackageDir + QStringLiteral("/active/sprite-%1-symbolic.svg").arg(index);
}

QString idleFrame()
{
    return PackageDir + QStringLiteral("/idle/sprite-0-symbolic.svg");
}

// Returns -1 when the provider has no QTimer child, so a missing timer shows up as a failed
// comparison rather than a null dereference.
int timerInterval(const SpriteAnimationProvider &provider)
{
    const QTimer *timer = provider.findChild<QTimer *>();
    return timer ? timer->interval() : -1;
}

bool timerRuns(const SpriteAnimationProvider &provider)
{
    const QTimer *timer = provider.findChild<QTimer *>();
    return timer && timer->isActive();
}

// Signal names of the provider in the order they were emitted.
class SignalLog
{
public:
    // m_context is the receiver of every connection, so the lambdas capturing this are
    // disconnected when the log is destroyed. The provider outlives the log in each test, and the
    // log is gone before the provider's destructor emits its stop signal.
    explicit SignalLog(SpriteAnimationProvider *provider)
    {
        QObject::connect(provider, &AnimationProvider::isRunningChanged, &m_context,
                         [this] { m_names.append(QStringLiteral("running")); });
        QObject::connect(provider, &AnimationProvider::currentFrameChanged, &m_context,
                         [this] { m_names.append(QStringLiteral("frame")); });
        // Frame updates are logged by URL path, so entries compare directly with activeFrame() and
        // idleFrame() strings.
        QObject::connect(provider, &AnimationProvider::frameUpdated, &m_context,
                         [this](const QUrl &url) { m_names.append(url.path()); });
    }

    // Returns everything logged so far and empties the log, so each check sees only the signals
    // since the previous take().
    QStringList take() { return std::exchange(m_names, {}); }

private:
    QObject m_context;
    QStringList m_names;
};

} // namespace

class TestSpriteAnimationProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framesFollowConfiguration_data();
    void framesFollowConfiguration();
    void frameUrlKeepsThePathIntact_data();
    void frameUrlKeepsThePathIntact();
    void intervalFollowsLoad_data();
    void intervalFollowsLoad();
    void idleUpToThreshold_data();
    void idleUpToThreshold();
    void updateDataClampsAndComparesStoredValue();
    void startAndStopAreIdempotent();
    void ticksCycleActiveFrames();
    void idleTicksRepeatIdlePicture();
    void idleThresholdReemitsOnlyWhileRunning();
    void pauseAndResumeHoldTheTimer();
    void resetStopsAndForgetsLoad();
    void destructionStopsARunningProvider();
};

void TestSpriteAnimationProvider::framesFollowConfiguration_data()
{
    QTest::addColumn<int>("activeFrames");
    QTest::addColumn<int>("idleFrames");
    QTest::addColumn<int>("totalFrames");
    QTest::addColumn<bool>("hasIdlePicture");
    // Number of "frame count ... capped" warnings expected: one for each of the active and idle
    // counts that exceeds the cap.
    QTest::addColumn<int>("warnings");

    // The idle picture is always index 0, so three idle frames still give one idle picture and
    // totalFrames counts only active frames.
    QTest::newRow("package defaults") << 5 << 1 << 5 << true << 0;
    QTest::newRow("more idle frames than shown") << 8 << 3 << 8 << true << 0;
    QTest::newRow("no active frames") << 0 << 1 << 0 << true << 0;
    QTest::newRow("no idle frames") << 5 << 0 << 5 << false << 0;
    // Negative counts behave like zero: no active frames and no idle picture.
    QTest::newRow("negative counts") << -3 << -1 << 0 << false << 0;
    QTest::newRow("huge counts are capped")
        << 1000000000 << 1000000000 << SpriteAnimationProvider::MaxFrameCount << true << 2;
    QTest::newRow("exactly the cap") << SpriteAnimationProvider::MaxFrameCount << 1
                                     << SpriteAnimationProvider::MaxFrameCount << true << 0;
}

void TestSpriteAnimationProvider::framesFollowConfiguration()
{
    QFETCH(int, activeFrames);
    QFETCH(int, idleFrames);
    QFETCH(int, totalFrames);
    QFETCH(bool, hasIdlePicture);
    QFETCH(int, warnings);
    // Registers one expected warning per capped count, matched by category prefix, animation id
    // and the "capped" wording, so these messages are checked rather than printed.
    for (int i = 0; i < warnings; ++i) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[SpriteAnimation\\] \"runner\" "
                                                               "\\w+ frame count \\d+ capped")));
    }

    auto provider = makeProvider(activeFrames, idleFrames);

    QCOMPARE(provider->animationId(), QStringLiteral("runner"));
    QCOMPARE(provider->displayName(), QStringLiteral("Runner"));
    QCOMPARE(provider->animationType(), QStringLiteral("sprite"));
    QCOMPARE(provider->totalFrames(), totalFrames);
    // Uninverted and with no load, the provider shows the idle picture, or an empty URL when it
    // has no idle frames.
    QCOMPARE(provider->currentFrameUrl(), hasIdlePicture ? QUrl(idleFrame()) : QUrl());
    provider->setSpeedInverted(true);
    // Inverting makes zero load count as busy, so the first active frame is shown, or an empty URL
    // when there are none.
    QCOMPARE(provider->currentFrameUrl(), totalFrames > 0 ? QUrl(activeFrame(0)) : QUrl());
}

void TestSpriteAnimationProvider::frameUrlKeepsThePathIntact_data()
{
    QTest::addColumn<QString>("packageDir");
    QTest::newRow("plain") << QStringLiteral("/usr/share/dde-shell/gaugelet/animations/fan");
    QTest::newRow("space") << QStringLiteral("/home/me/my animations/fan");
    QTest::newRow("hash and query") << QStringLiteral("/tmp/fan#2?big");
    QTest::newRow("percent") << QStringLiteral("/tmp/fan%41");
}

// The frame URL must carry the package path verbatim. A space, '#', '?' or "%41" must stay in
// path() instead of becoming a fragment, a query or a decoded character, and no scheme is added.
void TestSpriteAnimationProvider::frameUrlKeepsThePathIntact()
{
    QFETCH(QString, packageDir);
    auto provider = makeProvider(5, 1, packageDir);

    const QUrl idle = provider->currentFrameUrl();
    QVERIFY(idle.scheme().isEmpty());
    QCOMPARE(idle.path(), packageDir + QStringLiteral("/idle/sprite-0-symbolic.svg"));
    QVERIFY(!idle.hasFragment());
    QVERIFY(!idle.hasQuery());
    provider->setSpeedInverted(true);
    QCOMPARE(provider->currentFrameUrl().path(),
             packageDir + QStringLiteral("/active/sprite-0-symbolic.svg"));
}

void TestSpriteAnimationProvider::intervalFollowsLoad_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<double>("load");
    QTest::addColumn<int>("interval");

    // With five frames, the interval falls from 512 ms at load 0 to the 50 ms floor at load 100,
    // and load is clamped to 0..100. Inverting mirrors the mapping: 0 gives 50 and 100 gives 512.
    QTest::newRow("load 0") << 5 << false << 0.0 << 512;
    QTest::newRow("load 10") << 5 << false << 10.0 << 390;
    QTest::newRow("load 25") << 5 << false << 25.0 << 274;
    QTest::newRow("load 50") << 5 << false << 50.0 << 159;
    QTest::newRow("load 75") << 5 << false << 75.0 << 87;
    QTest::newRow("load 100 hits the floor") << 5 << false << 100.0 << 50;
    QTest::newRow("load above 100") << 5 << false << 150.0 << 50;
    QTest::newRow("negative load") << 5 << false << -5.0 << 512;
    QTest::newRow("inverted load 0") << 5 << true << 0.0 << 50;
    QTest::newRow("inverted load 100") << 5 << true << 100.0 << 512;
    // The interval scales with the frame count: one frame gives 2564, ten give 256. Zero frames at
    // load 50 give 795, five times the five-frame value of 159.
    QTest::newRow("one frame") << 1 << false << 0.0 << 2564;
    QTest::newRow("no frames divides by one") << 0 << false << 50.0 << 795;
    QTest::newRow("ten frames") << 10 << false << 0.0 << 256;
}

void TestSpriteAnimationProvider::intervalFollowsLoad()
{
    QFETCH(int, frames);
    QFETCH(bool, inverted);
    QFETCH(double, load);
    QFETCH(int, interval);
    auto provider = makeProvider(frames);
    provider->setSpeedInverted(inverted);

    // start() comes first so that updateData is applied to a running timer.
    provider->start();
    provider->updateData(load);

    QVERIFY(timerRuns(*provider));
    QCOMPARE(timerInterval(*provider), interval);
}

void TestSpriteAnimationProvider::idleUpToThreshold_data()
{
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("load");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<bool>("idle");

    // A load equal to the threshold is still idle; only a strictly higher load shows active
    // frames. Inverting disables idle regardless of load.
    QTest::newRow("zero load, zero threshold") << 0.0 << 0.0 << false << true;
    QTest::newRow("just above zero") << 0.0 << 0.5 << false << false;
    QTest::newRow("at the threshold") << 30.0 << 30.0 << false << true;
    QTest::newRow("below the threshold") << 30.0 << 12.0 << false << true;
    QTest::newRow("above the threshold") << 30.0 << 30.5 << false << false;
    QTest::newRow("inverted is never idle") << 30.0 << 0.0 << true << false;
}

void TestSpriteAnimationProvider::idleUpToThreshold()
{
    QFETCH(double, threshold);
    QFETCH(double, load);
    QFETCH(bool, inverted);
    QFETCH(bool, idle);
    auto provider = makeProvider();
    provider->setIdleThreshold(threshold);
    provider->setSpeedInverted(inverted);

    // No start() is needed: updateData alone switches currentFrameUrl between idle and active.
    provider->updateData(load);

    QCOMPARE(provider->currentFrameUrl(), idle ? QUrl(idleFrame()) : QUrl(activeFrame(0)));
}

void TestSpriteAnimationProvider::updateDataClampsAndComparesStoredValue()
{
    auto provider = makeProvider();
    provider->setIdleThreshold(50);
    QSignalSpy updated(provider.get(), &AnimationProvider::frameUpdated);

    provider->updateData(150); // stored as 100
    provider->updateData(150); // differs from the stored 100, so it emits again
    // 100 equals the stored clamped value, so nothing is emitted and the count stays at two.
    provider->updateData(100);
    QCOMPARE(updated.count(), 2);
    QCOMPARE(updated.last().at(0).toUrl(), QUrl(activeFrame(0)));

    // 0 is at or below the threshold of 50, so the idle picture is emitted. The following 0
    // matches the stored value and stays silent.
    provider->updateData(-5); // stored as 0
    provider->updateData(0);
    QCOMPARE(updated.count(), 3);
    QCOMPARE(updated.last().at(0).toUrl(), QUrl(idleFrame()));

    provider->updateData(70);
    provider->updateData(70);
    QCOMPARE(updated.count(), 4);

    // NaN is treated as 0, which differs from the stored 70 and turns the provider idle, so it
    // emits once. The 0 after it is silent.
    provider->updateData(qQNaN()); // stored as 0
    provider->updateData(0);
    QCOMPARE(updated.count(), 5);
    QCOMPARE(updated.last().at(0).toUrl(), QUrl(idleFrame()));
}

void TestSpriteAnimationProvider::startAndStopAreIdempotent()
{
    auto provider = makeProvider();
    SignalLog log(provider.get());

    // Stopping a provider that never started emits nothing.
    provider->stop();
    QCOMPARE(log.take(), QStringList());

    provider->start();
    QVERIFY(provider->isRunning());
    QCOMPARE(provider->currentFrame(), 0);
    // No frame URL before the first tick.
    QCOMPARE(log.take(), (QStringList{QStringLiteral("running"), QStringLiteral("frame")}));

    provider->start();
    QCOMPARE(log.take(), QStringList());

    provider->stop();
    QVERIFY(!provider->isRunning());
    QVERIFY(!timerRuns(*provider));
    QCOMPARE(provider->currentFrame(), 0);
    // stop() emits the same pair as start(): running state first, then the frame index reset to 0.
    QCOMPARE(log.take(), (QStringList{QStringLiteral("running"), QStringLiteral("frame")}));

    provider->stop();
    QCOMPARE(log.take(), QStringList());
}

void TestSpriteAnimationProvider::ticksCycleActiveFrames()
{
    auto provider = makeProvider();
    // Load 100 selects the 50 ms interval, so six ticks arrive well within the timeout.
    provider->updateData(100);
    SignalLog log(provider.get());

    provider->start();
    log.take();
    QStringList expected;
    // Ticks advance from frame 0, so the first tick shows frame 1, and the index wraps from 4 back
    // to 0 with five active frames.
    for (int index : {1, 2, 3, 4, 0, 1})
        expected << QStringLiteral("frame") << activeFrame(index);
    QStringList seen;
    // QTRY re-evaluates the expression while spinning the event loop. Each pass appends the newly
    // logged entries to seen, until enough have arrived or 5000 ms pass.
    QTRY_VERIFY_WITH_TIMEOUT((seen << log.take()).size() >= expected.size(), 5000);

    // Only the first entries are compared, because further ticks may land before the check.
    QCOMPARE(seen.mid(0, expected.size()), expected);
    QVERIFY(provider->isRunning());
}

void TestSpriteAnimationProvider::idleTicksRepeatIdlePicture()
{
    auto provider = makeProvider();
    // Idle at full load keeps the fast interval, so the ticks come quickly.
    provider->setIdleThreshold(100);
    provider->updateData(100);
    QSignalSpy updated(provider.get(), &AnimationProvider::frameUpdated);

    provider->start();

    QTRY_VERIFY_WITH_TIMEOUT(updated.count() >= 3, 5000);
    for (const QList<QVariant> &arguments : std::as_const(updated))
        QCOMPARE(arguments.at(0).toUrl(), QUrl(idleFrame()));
    // Idle ticks re-emit the idle picture without advancing the frame index.
    QCOMPARE(provider->currentFrame(), 0);
}

void TestSpriteAnimationProvider::idleThresholdReemitsOnlyWhileRunning()
{
    auto provider = makeProvider();
    provider->updateData(40);
    QSignalSpy updated(provider.get(), &AnimationProvider::frameUpdated);

    // Raising the threshold above load 40 while stopped changes nothing visible and emits nothing.
    provider->setIdleThreshold(60);
    QCOMPARE(updated.count(), 0);

    provider->start();
    // While running, lowering the threshold below 40 makes the provider active and immediately
    // emits the first active frame.
    provider->setIdleThreshold(20);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).toUrl(), QUrl(activeFrame(0)));
}

void TestSpriteAnimationProvider::pauseAndResumeHoldTheTimer()
{
    auto provider = makeProvider();
    SignalLog log(provider.get());

    // pause() and resume() on a stopped provider must not start the timer.
    provider->pause();
    provider->resume();
    QVERIFY(!timerRuns(*provider));

    provider->start();
    log.take();
    provider->pause();
    QVERIFY(!timerRuns(*provider));
    // Pausing halts the timer but keeps isRunning() true.
    QVERIFY(provider->isRunning());
    provider->updateData(100); // no interval change while paused
    // While paused, the new load is stored but the interval stays at the load-0 value of 512.
    QCOMPARE(timerInterval(*provider), 512);

    provider->resume();
    QVERIFY(timerRuns(*provider));
    QCOMPARE(timerInterval(*provider), 50);
    // resume() applies the stored load (50 ms) and re-emits only the current frame URL, without
    // running or frame-index signals.
    QCOMPARE(log.take(), (QStringList{activeFrame(0)}));
}

void TestSpriteAnimationProvider::resetStopsAndForgetsLoad()
{
    auto provider = makeProvider();
    provider->start();
    provider->updateData(80);

    // reset() stops the provider and clears the stored load to 0. That shows the idle picture, and
    // the next start() gets the load-0 interval of 512.
    provider->reset();

    QVERIFY(!provider->isRunning());
    QCOMPARE(provider->currentFrameUrl(), QUrl(idleFrame()));
    provider->start();
    QCOMPARE(timerInterval(*provider), 512);
}

void TestSpriteAnimationProvider::destructionStopsARunningProvider()
{
    auto provider = makeProvider();
    provider->start();
    // The spy is attached after start(), so only the stop emitted during destruction is counted.
    QSignalSpy running(provider.get(), &AnimationProvider::isRunningChanged);

    provider.reset();

    QCOMPARE(running.count(), 1);
}

// A core application without a GUI is enough, and it supplies the event loop the timer-driven QTRY
// checks need.
QTEST_GUILESS_MAIN(TestSpriteAnimationProvider)

#include "tst_spriteanimationprovider.moc"
