/*
 * Drives the applet's visualizer through a fresh fixture tree for each test. Each tree holds a
 * scripted cava and, optionally, a scripted which; the applet is loaded against that tree and
 * steered with setConfigValue and its invokable methods. The tests watch the properties and
 * signals of the visualizerEngine component. Each launch of the scripted cava appends its bars
 * line to a launches file in the tree, so cavaLaunches returns the launch history in order.
 * cleanup calls resetAllSettings, then destroys the applet and only after it the tree that the
 * applet's processes ran from.
 */
#include "loadedapplet.h"

#include "fixturetree.h"
#include "testenvironment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// How the loaded applet drives the visualizer: whether cava is there (a stand-in `which` on
// PATH), which engine each mode runs, what restarts it and what does not, and a stand-in cava
// relaunched with a new bar count.
class TestTunebeadAppletVisualizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void cavaAvailability_data();
    void cavaAvailability();
    void cavaCheck_unchanged_touchesNothing();
    void cavaCheck_appearing_switchesToCava();
    void modes_data();
    void modes();
    void sameEngine_notRestarted();
    void barCount_relaunchesARunningCava();
    void stoppingCava_isNoError();

private:
    bool loadWith(const QByteArray &whichScript);
    void setSetting(const QString &key, const QVariant &value);
    QObject *engine() const { return m_applet->component("visualizerEngine"); }
    QStringList cavaLaunches() const;

    std::unique_ptr<FixtureTree> m_tree;
    std::unique_ptr<LoadedApplet> m_applet;
};

namespace {

// Prints a path and exits 0 only when asked for cava; any other name exits 1.
const QByteArray whichFinds =
    "#!/bin/sh\n[ \"$1\" = cava ] && echo /usr/bin/cava && exit 0\nexit 1\n";
const QByteArray whichFindsNothing = "#!/bin/sh\nexit 1\n";
// Replaces itself with a 30-second sleep, so a check that waits for it finds it still running.
const QByteArray whichHangs = "#!/bin/sh\nexec sleep 30\n";
// Ends by signal, not by exit, so no exit status of its own is returned.
const QByteArray whichCrashes = "#!/bin/sh\nkill -SEGV $$\n";

// Records the bar count of each launch, then runs (silently) until it is stopped.
const char cavaScript[] = R"(#!/bin/sh
grep '^bars' "$2" >> '@DIR@/launches'
exec sleep 600
)";

} // namespace

void TestTunebeadAppletVisualizer::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
}

void TestTunebeadAppletVisualizer::cleanup()
{
    // object() may be null when load failed, and there is nothing to reset then.
    if (m_applet && m_applet->object())
        QMetaObject::invokeMethod(m_applet->object(), "resetAllSettings");
    m_applet.reset();
    m_tree.reset();
}

// Called once per test; it replaces any earlier tree, and the applet is created only after the
// tree is complete so that it sees the programs and PATH set up here.
bool TestTunebeadAppletVisualizer::loadWith(const QByteArray &whichScript)
{
    m_tree = std::make_unique<FixtureTree>();
    QByteArray cava(cavaScript);
    // Points the cava script at this tree's root, so its launches file lands in the tree removed
    // by cleanup.
    cava.replace("@DIR@", m_tree->root().toLocal8Bit());
    m_tree->addProgram(QStringLiteral("cava"), cava);
    // An empty script means no which program at all, not a which that finds nothing.
    if (whichScript.isEmpty()) {
        // No `which` at all: only our cava on PATH.
        m_tree->setEnv("PATH", m_tree->path(QStringLiteral("bin")).toLocal8Bit());
    } else {
        m_tree->addProgram(QStringLiteral("which"), whichScript);
    }
    m_applet = std::make_unique<LoadedApplet>();
    // Callers print errorString when this returns false.
    return m_applet->load();
}

void TestTunebeadAppletVisualizer::setSetting(const QString &key, const QVariant &value)
{
    QVERIFY(QMetaObject::invokeMethod(m_applet->object(), "setConfigValue", Q_ARG(QString, key),
                                      Q_ARG(QVariant, value)));
}

QStringList TestTunebeadAppletVisualizer::cavaLaunches() const
{
    // No launches file yet means cava has not been launched, which gives an empty list.
    QFile file(m_tree->path(QStringLiteral("launches")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline, so "bars = 5\nbars = 9\n"
    // gives two entries.
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestTunebeadAppletVisualizer::cavaAvailability_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<bool>("available");

    QTest::newRow("found") << whichFinds << true;
    QTest::newRow("not found") << whichFindsNothing << false;
    // Neither a `which` still running after its second nor a missing or crashed one has found
    // cava, although the process object reports exit code 0 for all three.
    QTest::newRow("hangs") << whichHangs << false;
    QTest::newRow("crashes") << whichCrashes << false;
    QTest::newRow("missing") << QByteArray() << false;
}

// The result is read straight after loading, so the availability check must already have finished
// during load.
void TestTunebeadAppletVisualizer::cavaAvailability()
{
    QFETCH(QByteArray, which);
    QFETCH(bool, available);

    QVERIFY2(loadWith(which), qPrintable(m_applet->errorString()));

    QCOMPARE(m_applet->get("cavaAvailable").toBool(), available);
}

// Once cava is running, checking again with the same answer must emit nothing, restart nothing and
// launch no second cava.
void TestTunebeadAppletVisualizer::cavaCheck_unchanged_touchesNothing()
{
    QVERIFY2(loadWith(whichFinds), qPrintable(m_applet->errorString()));
    setSetting(QStringLiteral("visualizerMode"), 3);
    // QTRY waits until the script has actually written its line, so the later size check counts a
    // real launch.
    QTRY_COMPARE(cavaLaunches().size(), 1);
    QSignalSpy available(m_applet->object(), SIGNAL(cavaAvailableChanged()));
    QSignalSpy running(engine(), SIGNAL(isRunningChanged()));
    QSignalSpy bars(engine(), SIGNAL(barCountChanged()));

    QVERIFY(QMetaObject::invokeMethod(m_applet->object(), "checkCavaAvailability"));

    QCOMPARE(available.count(), 0);
    QCOMPARE(running.count(), 0);
    QCOMPARE(bars.count(), 0);
    QCOMPARE(cavaLaunches().size(), 1);
}

// With which failing, mode 3 falls back to the simulated engine; a which that appears later must
// switch it over with exactly one availability change.
void TestTunebeadAppletVisualizer::cavaCheck_appearing_switchesToCava()
{
    QVERIFY2(loadWith(whichFindsNothing), qPrintable(m_applet->errorString()));
    setSetting(QStringLiteral("visualizerMode"), 3);
    QCOMPARE(engine()->property("engineType").toString(), QStringLiteral("simulated"));
    QVERIFY(engine()->property("isRunning").toBool());
    QSignalSpy available(m_applet->object(), SIGNAL(cavaAvailableChanged()));

    m_tree->addProgram(QStringLiteral("which"), whichFinds);
    QVERIFY(QMetaObject::invokeMethod(m_applet->object(), "checkCavaAvailability"));

    QCOMPARE(available.count(), 1);
    QVERIFY(m_applet->get("cavaAvailable").toBool());
    QCOMPARE(engine()->property("engineType").toString(), QStringLiteral("cava"));
    QVERIFY(engine()->property("isRunning").toBool());
    // No bar count was set in this test, so cava launches with the count in force after load.
    QTRY_COMPARE(cavaLaunches(), QStringList{QStringLiteral("bars = 5")});
}

void TestTunebeadAppletVisualizer::modes_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("engineType");

    // engineType is compared only while running, so the empty string for off is never checked.
    QTest::newRow("off") << whichFinds << 0 << false << QString();
    QTest::newRow("boom") << whichFinds << 1 << true << QStringLiteral("simulated");
    QTest::newRow("turbine") << whichFinds << 2 << true << QStringLiteral("simulated");
    QTest::newRow("cava") << whichFinds << 3 << true << QStringLiteral("cava");
    // Mode 3 without cava still runs, on the simulated engine.
    QTest::newRow("cava missing") << whichFindsNothing << 3 << true << QStringLiteral("simulated");
}

void TestTunebeadAppletVisualizer::modes()
{
    QFETCH(QByteArray, which);
    QFETCH(int, mode);
    QFETCH(bool, running);
    QFETCH(QString, engineType);
    QVERIFY2(loadWith(which), qPrintable(m_applet->errorString()));
    // The default mode runs from the start, even without cava.
    QVERIFY(engine()->property("isRunning").toBool());

    setSetting(QStringLiteral("visualizerMode"), mode);
    // The bar count is set after the mode, and the engine must report it even when the mode is
    // off.
    setSetting(QStringLiteral("visualizerBarCount"), 7);

    QCOMPARE(engine()->property("isRunning").toBool(), running);
    QCOMPARE(engine()->property("barCount").toInt(), 7);
    if (running)
        QCOMPARE(engine()->property("engineType").toString(), engineType);
}

// Re-applying the settings and changing the sensitivity keep the same cava, so isRunningChanged
// must not fire.
void TestTunebeadAppletVisualizer::sameEngine_notRestarted()
{
    QVERIFY2(loadWith(whichFinds), qPrintable(m_applet->errorString()));
    setSetting(QStringLiteral("visualizerMode"), 3);
    QTRY_COMPARE(cavaLaunches().size(), 1);
    QSignalSpy running(engine(), SIGNAL(isRunningChanged()));

    QVERIFY(QMetaObject::invokeMethod(m_applet->object(), "applyVisualizerSettings"));
    setSetting(QStringLiteral("visualizerSensitivity"), 20);
    QCOMPARE(running.count(), 0);

    setSetting(QStringLiteral("visualizerMode"), 1);
    // The switch from cava to the simulated engine may toggle isRunning, so only signals after the
    // switch are counted.
    running.clear();
    setSetting(QStringLiteral("visualizerBarCount"), 16);
    QCOMPARE(running.count(), 0);
    QCOMPARE(engine()->property("barCount").toInt(), 16);
    QCOMPARE(engine()->property("engineType").toString(), QStringLiteral("simulated"));
}

// cava keeps the count it started with, so a new count needs a new cava.
void TestTunebeadAppletVisualizer::barCount_relaunchesARunningCava()
{
    QVERIFY2(loadWith(whichFinds), qPrintable(m_applet->errorString()));
    setSetting(QStringLiteral("visualizerMode"), 3);
    QTRY_COMPARE(cavaLaunches(), QStringList{QStringLiteral("bars = 5")});
    // From here on, a warning matching this pattern fails the test, so stopping the old cava for
    // the relaunch must stay quiet.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Cava process exited")));

    setSetting(QStringLiteral("visualizerBarCount"), 9);

    QTRY_COMPARE(cavaLaunches(),
                 (QStringList{QStringLiteral("bars = 5"), QStringLiteral("bars = 9")}));
    QCOMPARE(engine()->property("engineType").toString(), QStringLiteral("cava"));
    QVERIFY(engine()->property("isRunning").toBool());
    // QTRY because the old process object may be deleted later; in the end only the new one is
    // left under the engine.
    QTRY_COMPARE(engine()->findChildren<QProcess *>().size(), 1);
}

void TestTunebeadAppletVisualizer::stoppingCava_isNoError()
{
    QVERIFY2(loadWith(whichFinds), qPrintable(m_applet->errorString()));
    setSetting(QStringLiteral("visualizerMode"), 3);
    QTRY_COMPARE(cavaLaunches().size(), 1);
    // QPointer becomes null once the process object is destroyed, even if that happens with
    // deferred deletion.
    QPointer<QProcess> cava = engine()->findChild<QProcess *>();
    QVERIFY(cava);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Cava process exited")));

    setSetting(QStringLiteral("visualizerMode"), 0);

    // Stopping is visible at once, while the destruction of the process is waited for below.
    QVERIFY(!engine()->property("isRunning").toBool());
    QTRY_VERIFY(cava.isNull());
}

QTEST_GUILESS_MAIN(TestTunebeadAppletVisualizer)
#include "tst_tunebeadappletvisualizer.moc"
