/*
 * Tests the two bar-visualizer engines, Boom and Turbine, through their shared PhysicsEngine
 * interface. Each process call is one frame: it takes one input per bar and updates, in place, an
 * output list and a list of BarState holding height, peak and peakVelocity. The cases pin down
 * single-bar rises and falls frame by frame, the peak's accelerating fall, resizing of both lists
 * to the input size, and when the fallSpeed and peakAcceleration properties notify. Expected
 * values come from the arithmetic traced in the data rows and are compared within kTolerance.
 */
#include "visualizer/boomphysics.h"
#include "visualizer/turbinephysics.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Allows for float rounding in the log-based targets, such as boomTop given to seven places.
constexpr float kTolerance = 1e-5f;

std::unique_ptr<PhysicsEngine> makePhysics(const QString &name)
{
    // Any other name gives Boom, which is what the "Boom" rows rely on.
    if (name == QLatin1String("Turbine"))
        return std::make_unique<TurbinePhysics>();
    return std::make_unique<BoomPhysics>();
}

bool nearlyEqual(float actual, float expected)
{
    return qAbs(actual - expected) <= kTolerance;
}

} // namespace

class TestBarPhysics : public QObject
{
    Q_OBJECT

private slots:
    void names();
    void oneBarOverFrames_data();
    void oneBarOverFrames();
    void fallFromPointNineTakesFortyFiveFrames();
    void turbineNeverExceedsItsCeiling();
    void listsFollowTheInputSize_data();
    void listsFollowTheInputSize();
    void propertyWrites_data();
    void propertyWrites();
};

void TestBarPhysics::names()
{
    QCOMPARE(BoomPhysics().name(), QStringLiteral("Boom"));
    QCOMPARE(TurbinePhysics().name(), QStringLiteral("Turbine"));
}

// One bar, a constant input for a number of frames; the state and output after the last one.
void TestBarPhysics::oneBarOverFrames_data()
{
    QTest::addColumn<QString>("physics");
    QTest::addColumn<bool>("resetFirst");
    QTest::addColumn<float>("fallSpeed");
    QTest::addColumn<float>("startHeight");
    QTest::addColumn<float>("startPeak");
    QTest::addColumn<float>("startVelocity");
    QTest::addColumn<float>("input");
    QTest::addColumn<int>("frames");
    QTest::addColumn<float>("expectedOutput");
    QTest::addColumn<float>("expectedHeight");
    QTest::addColumn<float>("expectedPeak");
    QTest::addColumn<float>("expectedVelocity");

    const QString boom = QStringLiteral("Boom");
    const QString turbine = QStringLiteral("Turbine");
    const float boomTop = 0.9097302f;    // log10(257) * 0.3774918
    const float turbineTop = 0.2274325f; // half of that with Turbine's halved gain
    const float boomLow = 0.2969888f;    // log10(256 * 0.02 + 1) * 0.3774918
    // clang-format off
    QTest::newRow("boom rises at once")
        << boom << true << 0.02f << 0.0f << 0.0f << 0.01f << 1.0f << 1
        << boomTop << boomTop << boomTop << 0.01f;
    QTest::newRow("turbine rises at once, output over its half height")
        << turbine << true << 0.02f << 0.0f << 0.0f << 0.01f << 1.0f << 1
        << 0.4548650f << turbineTop << turbineTop << 0.01f;
    // Zero input on a zero state: nothing moves, and the peak velocity stays at 0.01.
    QTest::newRow("boom input 0 stays 0")
        << boom << true << 0.02f << 0.0f << 0.0f << 0.01f << 0.0f << 1
        << 0.0f << 0.0f << 0.0f << 0.01f;
    QTest::newRow("boom low input")
        << boom << true << 0.02f << 0.0f << 0.0f << 0.01f << 0.02f << 1
        << boomLow << boomLow << boomLow << 0.01f;
    // Without reset(), Boom clamps at the top: output, height and peak reach 1.0 even for input
    // 0.05.
    QTest::newRow("boom before reset saturates")
        << boom << false << 0.02f << 0.0f << 0.0f << 0.01f << 0.05f << 1
        << 1.0f << 1.0f << 1.0f << 0.01f;
    // Turbine without reset: height and peak stop at 0.5, while its output, twice the height,
    // reaches 1.0.
    QTest::newRow("turbine before reset saturates at half height")
        << turbine << false << 0.02f << 0.0f << 0.0f << 0.01f << 1.0f << 1
        << 1.0f << 0.5f << 0.5f << 0.01f;
    // A constant input meets a target equal to the height on its second frame, and falls.
    QTest::newRow("boom constant input falls on the second frame")
        << boom << true << 0.02f << 0.0f << 0.0f << 0.01f << 1.0f << 2
        << boomTop - 0.02f << boomTop - 0.02f << boomTop - 0.01f << 0.0105f;
    // After the second frame's fall to boomTop − 0.02, the third frame's target exceeds the
    // height, so the bar returns to boomTop; that beats the peak at boomTop − 0.01, so the peak
    // follows and its velocity resets to 0.01.
    QTest::newRow("boom constant input rises again on the third frame")
        << boom << true << 0.02f << 0.0f << 0.0f << 0.01f << 1.0f << 3
        << boomTop << boomTop << boomTop << 0.01f;
    // Turbine's output is twice its height: 2 × (0.2274325 − 0.02) = 0.4148650, which is 0.04
    // below the first frame's 0.4548650.
    QTest::newRow("turbine constant input flickers by 0.04")
        << turbine << true << 0.02f << 0.0f << 0.0f << 0.01f << 1.0f << 2
        << 0.4148650f << turbineTop - 0.02f << turbineTop - 0.01f << 0.0105f;
    // One frame of zero input: height 0.9 − 0.02 = 0.88; the peak falls by its velocity, 0.9 −
    // 0.01 = 0.89, and the velocity grows by a factor of 1.05 to 0.0105.
    QTest::newRow("zero input falls by fallSpeed")
        << boom << true << 0.02f << 0.9f << 0.9f << 0.01f << 0.0f << 1
        << 0.88f << 0.88f << 0.89f << 0.0105f;
    // Three frames: height 0.9 − 3 × 0.02 = 0.84; peak 0.9 − 0.01 − 0.0105 − 0.011025 = 0.868475;
    // velocity 0.01 × 1.05³ = 0.01157625.
    QTest::newRow("peak falls with growing speed")
        << boom << true << 0.02f << 0.9f << 0.9f << 0.01f << 0.0f << 3
        << 0.84f << 0.84f << 0.868475f << 0.01157625f;
    // The peak would fall to 0.905 − 0.05 = 0.855, under the 0.88 bar, so it is held at the bar;
    // the velocity still grows to 0.0525.
    QTest::newRow("peak never below the bar")
        << boom << true << 0.02f << 0.9f << 0.905f << 0.05f << 0.0f << 1
        << 0.88f << 0.88f << 0.88f << 0.0525f;
    // fallSpeed 0.1 over two frames: height 0.9 − 0.2 = 0.7, while the peak falls as usual, 0.9 −
    // 0.01 − 0.0105 = 0.8795.
    QTest::newRow("custom fall speed")
        << boom << true << 0.1f << 0.9f << 0.9f << 0.01f << 0.0f << 2
        << 0.7f << 0.7f << 0.8795f << 0.011025f;
    // The rise to boomTop passes the peak at 0.5, so the peak follows the bar and its velocity
    // drops from 0.08 back to 0.01.
    QTest::newRow("new maximum resets the peak velocity")
        << boom << true << 0.02f << 0.2f << 0.5f << 0.08f << 1.0f << 1
        << boomTop << boomTop << boomTop << 0.01f;
    // The rise stays under the 0.95 peak; on this frame the peak and its 0.08 velocity are left as
    // they were.
    QTest::newRow("rise below the peak keeps the peak falling")
        << boom << true << 0.02f << 0.2f << 0.95f << 0.08f << 1.0f << 1
        << boomTop << boomTop << 0.95f << 0.08f;
    // Height and peak at 0.01 − 0.02 both clamp at 0; the velocity still grows, 0.02 × 1.05 =
    // 0.021.
    QTest::newRow("fall floors at 0")
        << boom << true << 0.02f << 0.01f << 0.01f << 0.02f << 0.0f << 1
        << 0.0f << 0.0f << 0.0f << 0.021f;
    // clang-format on
}

void TestBarPhysics::oneBarOverFrames()
{
    QFETCH(QString, physics);
    QFETCH(bool, resetFirst);
    QFETCH(float, fallSpeed);
    QFETCH(float, startHeight);
    QFETCH(float, startPeak);
    QFETCH(float, startVelocity);
    QFETCH(float, input);
    QFETCH(int, frames);
    QFETCH(float, expectedOutput);
    QFETCH(float, expectedHeight);
    QFETCH(float, expectedPeak);
    QFETCH(float, expectedVelocity);

    // reset(1) sets the engine up for one bar; the rows that skip it check the behaviour before
    // any reset.
    auto engine = makePhysics(physics);
    if (resetFirst)
        engine->reset(1);
    engine->setFallSpeed(fallSpeed);
    // The first frame starts from the given state, and each process call updates output and states
    // in place.
    QList<BarState> states{BarState{startHeight, startPeak, startVelocity}};
    QList<float> output;
    for (int frame = 0; frame < frames; ++frame)
        engine->process({input}, output, states);

    // Both lists must end at the input's single bar.
    QCOMPARE(output.size(), 1);
    QCOMPARE(states.size(), 1);
    // On failure the value is shown to nine digits, so small float drift is visible.
    QVERIFY2(nearlyEqual(output.at(0), expectedOutput),
             qPrintable(QString::number(output.at(0), 'g', 9)));
    QVERIFY2(nearlyEqual(states.at(0).height, expectedHeight),
             qPrintable(QString::number(states.at(0).height, 'g', 9)));
    QVERIFY2(nearlyEqual(states.at(0).peak, expectedPeak),
             qPrintable(QString::number(states.at(0).peak, 'g', 9)));
    QVERIFY2(nearlyEqual(states.at(0).peakVelocity, expectedVelocity),
             qPrintable(QString::number(states.at(0).peakVelocity, 'g', 9)));
}

void TestBarPhysics::fallFromPointNineTakesFortyFiveFrames()
{
    BoomPhysics engine;
    engine.reset(1);
    // Relies on the default fallSpeed of 0.02: 0.9 / 0.02 = 45 frames to reach 0.
    QList<BarState> states{BarState{0.9f, 0.9f, 0.01f}};
    QList<float> output;
    for (int frame = 1; frame <= 45; ++frame) {
        engine.process({0.0f}, output, states);
        // The output falls linearly: 0.88 after frame 1, down to 0.02 after frame 44.
        QVERIFY2(nearlyEqual(output.at(0), 0.9f - 0.02f * float(frame)),
                 qPrintable(QStringLiteral("frame %1: %2").arg(frame).arg(output.at(0))));
        // The peak falls ever faster, yet it must never drop under the bar.
        QVERIFY(states.at(0).peak >= states.at(0).height);
        // Frame 44 still shows 0.02, so the bar reaches 0 on the 45th frame and not earlier.
        if (frame == 44)
            QVERIFY(output.at(0) > 0.0f);
    }
    // The bar and its peak end at 0.
    QCOMPARE(output.at(0), 0.0f);
    QCOMPARE(states.at(0).height, 0.0f);
    QCOMPARE(states.at(0).peak, 0.0f);
}

void TestBarPhysics::turbineNeverExceedsItsCeiling()
{
    TurbinePhysics engine;
    engine.reset(1);
    // Inputs from 0 to 1 in steps of 0.01, each from a fresh zero state; 0.455 lies just above the
    // 0.4548650 reached at input 1.
    for (int step = 0; step <= 100; ++step) {
        QList<BarState> states(1);
        QList<float> output;
        engine.process({float(step) / 100.0f}, output, states);
        QVERIFY2(output.at(0) <= 0.455f, qPrintable(QString::number(output.at(0))));
    }
}

void TestBarPhysics::listsFollowTheInputSize_data()
{
    QTest::addColumn<int>("inputSize");
    QTest::addColumn<int>("oldSize");

    // Zero bars in, so both lists must end empty whatever they held.
    QTest::newRow("empty input empties both lists") << 0 << 4;
    QTest::newRow("shorter input drops the surplus") << 2 << 4;
    QTest::newRow("longer input adds initial states") << 6 << 4;
}

void TestBarPhysics::listsFollowTheInputSize()
{
    QFETCH(int, inputSize);
    QFETCH(int, oldSize);

    BoomPhysics engine;
    engine.reset(inputSize);
    // Tall states that zero input lets fall, so a carried-over state is easy to tell apart.
    QList<BarState> states(oldSize, BarState{0.5f, 0.6f, 0.01f});
    QList<float> output(oldSize, 0.7f);
    // Zero input for inputSize bars, given lists of oldSize.
    engine.process(QList<float>(inputSize, 0.0f), output, states);

    QCOMPARE(output.size(), inputSize);
    QCOMPARE(states.size(), inputSize);
    for (int i = 0; i < inputSize; ++i) {
        // Carried states fall one frame, height 0.5 − 0.02 = 0.48 and peak 0.6 − 0.01 = 0.59;
        // added states start at 0, and the old 0.7 outputs are replaced.
        const bool carried = i < oldSize;
        QCOMPARE(states.at(i).height, carried ? 0.48f : 0.0f);
        QCOMPARE(states.at(i).peak, carried ? 0.59f : 0.0f);
        QCOMPARE(output.at(i), carried ? 0.48f : 0.0f);
    }
}

void TestBarPhysics::propertyWrites_data()
{
    QTest::addColumn<QString>("physics");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("notifications");

    // Fuzzy-equal means a difference of at most a 100000th of the smaller value: the first value
    // of each pair lies just inside that, the second just outside.
    for (const QString &physics : {QStringLiteral("Boom"), QStringLiteral("Turbine")}) {
        const QByteArray tag = physics.toLatin1();
        // Against the default fallSpeed of 0.02 the limit is 2e-7: 0.0200001 differs by 1e-7 and
        // 0.020001 by 1e-6.
        QTest::addRow("%s fallSpeed fuzzy-equal", tag.constData())
            << physics << QByteArray("fallSpeed") << 0.0200001f << 0;
        QTest::addRow("%s fallSpeed just different", tag.constData())
            << physics << QByteArray("fallSpeed") << 0.020001f << 1;
        QTest::addRow("%s fallSpeed changed", tag.constData())
            << physics << QByteArray("fallSpeed") << 0.03f << 1;
        // Against the default peakAcceleration of 1.05 the limit is 1.05e-5: 1.050005 differs by
        // 5e-6 and 1.05003 by 3e-5.
        QTest::addRow("%s peakAcceleration fuzzy-equal", tag.constData())
            << physics << QByteArray("peakAcceleration") << 1.050005f << 0;
        QTest::addRow("%s peakAcceleration just different", tag.constData())
            << physics << QByteArray("peakAcceleration") << 1.05003f << 1;
        QTest::addRow("%s peakAcceleration changed", tag.constData())
            << physics << QByteArray("peakAcceleration") << 1.2f << 1;
    }
}

void TestBarPhysics::propertyWrites()
{
    QFETCH(QString, physics);
    QFETCH(QByteArray, property);
    QFETCH(float, value);
    QFETCH(int, notifications);

    auto engine = makePhysics(physics);
    const QMetaProperty meta =
        engine->metaObject()->property(engine->metaObject()->indexOfProperty(property));
    QVERIFY(meta.isValid());
    // Spies on whichever notify signal the property declares.
    QSignalSpy spy(engine.get(), meta.notifySignal());
    const float before = engine->property(property).toFloat();

    // The write must be accepted even when it is fuzzy-equal; only the notify count and the stored
    // value tell the cases apart.
    QVERIFY(engine->setProperty(property, value));

    QCOMPARE(spy.count(), notifications);
    // A fuzzy-equal write keeps the old value; any other write stores the new one.
    QCOMPARE(engine->property(property).toFloat(), notifications ? value : before);
}

QTEST_GUILESS_MAIN(TestBarPhysics)
#include "tst_barphysics.moc"
