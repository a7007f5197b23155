/*
 * Exercises MemoryMonitor by writing meminfo text into a FixtureTree, pointing the monitor at it
 * with setRootPrefix, and calling update. Each test then reads the usage, total and available
 * figures and counts their change signals with QSignalSpy. Spies made before the first update
 * count what a fresh monitor emits. Spies made after a first update count only later readings. The
 * expected figures are the kB values divided by 1048576, with usage as the percentage of the total
 * that is not available.
 */
#include "monitor/memorymonitor.h"

#include <fixturetree.h>

#include <QSignalSpy>
#include <QTest>

namespace {

// Builds meminfo-style text with MemTotal, MemFree and Buffers lines. MemAvailable is added only
// when available is non-empty, which is how the no-MemAvailable row drops that line.
QByteArray meminfo(const QByteArray &total, const QByteArray &available)
{
    QByteArray text = "MemTotal:       " + total + " kB\nMemFree:         1000000 kB\n";
    if (!available.isEmpty())
        text += "MemAvailable:    " + available + " kB\n";
    return text + "Buffers:          200000 kB\n";
}

} // namespace

class TestMemoryMonitor : public QObject
{
    Q_OBJECT

private slots:
    void readsFigures_data();
    void readsFigures();
    void incompleteInputChangesNothing_data();
    void incompleteInputChangesNothing();
    void changedFiguresEmitOnce_data();
    void changedFiguresEmitOnce();
};

void TestMemoryMonitor::readsFigures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("usage");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("available");

    // 16384000 / 1048576 = 15.625 and 8192000 / 1048576 = 7.8125; half the total is unavailable,
    // so usage is 50.
    QTest::newRow("half used") << meminfo("16384000", "8192000") << 50.0 << 15.625 << 7.8125;
    QTest::newRow("all available") << meminfo("1048576", "1048576") << 0.0 << 1.0 << 1.0;
    // A zero total expects usage 0 rather than a division result, and with every figure at 0.0 no
    // signals are expected.
    QTest::newRow("zero total") << meminfo("0", "0") << 0.0 << 0.0 << 0.0;
}

void TestMemoryMonitor::readsFigures()
{
    QFETCH(QByteArray, text);
    QFETCH(double, usage);
    QFETCH(double, total);
    QFETCH(double, available);
    FixtureTree tree;
    tree.writeFile(QStringLiteral("proc/meminfo"), text);
    MemoryMonitor memory;
    memory.setRootPrefix(tree.root());
    QSignalSpy usageSpy(&memory, &MemoryMonitor::usageChanged);
    QSignalSpy totalSpy(&memory, &MemoryMonitor::totalChanged);
    QSignalSpy availableSpy(&memory, &MemoryMonitor::availableChanged);

    memory.update();

    QCOMPARE(memory.usage(), usage);
    QCOMPARE(memory.total(), total);
    QCOMPARE(memory.available(), available);
    // A signal is expected only when the figure moved away from 0.0, so the test relies on a fresh
    // monitor starting at zero and emitting only on change.
    QCOMPARE(usageSpy.count(), usage == 0.0 ? 0 : 1);
    QCOMPARE(totalSpy.count(), total == 0.0 ? 0 : 1);
    QCOMPARE(availableSpy.count(), available == 0.0 ? 0 : 1);
}

void TestMemoryMonitor::incompleteInputChangesNothing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("exists");

    QTest::newRow("no MemAvailable") << meminfo("8000000", QByteArray()) << true;
    QTest::newRow("no MemTotal") << QByteArray("MemAvailable: 100 kB\n") << true;
    QTest::newRow("not in kB") << QByteArray("MemTotal: 8 GB\nMemAvailable: 4 GB\n") << true;
    QTest::newRow("missing file") << QByteArray() << false;
}

void TestMemoryMonitor::incompleteInputChangesNothing()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, exists);
    FixtureTree tree;
    // A valid reading first sets the figures these rows must leave untouched. The spies come after
    // it, so only the second update is counted.
    tree.writeFile(QStringLiteral("proc/meminfo"), meminfo("16384000", "8192000"));
    MemoryMonitor memory;
    memory.setRootPrefix(tree.root());
    memory.update();
    if (exists)
        tree.writeFile(QStringLiteral("proc/meminfo"), text);
    else
        QFile::remove(tree.path(QStringLiteral("proc/meminfo")));
    QSignalSpy usageSpy(&memory, &MemoryMonitor::usageChanged);
    QSignalSpy totalSpy(&memory, &MemoryMonitor::totalChanged);
    QSignalSpy availableSpy(&memory, &MemoryMonitor::availableChanged);

    memory.update();

    QCOMPARE(memory.usage(), 50.0);
    QCOMPARE(memory.total(), 15.625);
    QCOMPARE(memory.available(), 7.8125);
    QCOMPARE(usageSpy.count() + totalSpy.count() + availableSpy.count(), 0);
}

void TestMemoryMonitor::changedFiguresEmitOnce_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<double>("usage");
    QTest::addColumn<int>("usageSignals");
    QTest::addColumn<int>("availableSignals");

    // Halving available from 8192000 to 4096000 kB of 16384000 raises usage to 75 and changes
    // available, while the total stays put.
    QTest::newRow("available changed")
        << meminfo("16384000", "8192000") << meminfo("16384000", "4096000") << 75.0 << 1 << 1;
    // Relative fuzzy comparison: 1 kB of a petabyte is noise, 100 MB is news.
    QTest::newRow("within the fuzzy bound")
        << meminfo("1000000000000000", "500000000000000")
        << meminfo("1000000000000000", "499999999999999") << 50.0 << 0 << 0;
    // Available drops by 100000 kB of 1e15, so the used share becomes 0.5000000001, or 50.00000001
    // percent, which counts as a change.
    QTest::newRow("beyond the fuzzy bound")
        << meminfo("1000000000000000", "500000000000000")
        << meminfo("1000000000000000", "499999999900000") << 50.00000001 << 1 << 1;
}

// Each figure is published on its own: a new available size leaves the total's signal quiet, and
// reading the same figures again emits nothing.
void TestMemoryMonitor::changedFiguresEmitOnce()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(double, usage);
    QFETCH(int, usageSignals);
    QFETCH(int, availableSignals);
    FixtureTree tree;
    tree.writeFile(QStringLiteral("proc/meminfo"), before);
    MemoryMonitor memory;
    memory.setRootPrefix(tree.root());
    memory.update();
    QSignalSpy usageSpy(&memory, &MemoryMonitor::usageChanged);
    QSignalSpy totalSpy(&memory, &MemoryMonitor::totalChanged);
    QSignalSpy availableSpy(&memory, &MemoryMonitor::availableChanged);

    // Reading unchanged text again must emit nothing; only the update after rewriting the file may
    // signal.
    memory.update();
    tree.writeFile(QStringLiteral("proc/meminfo"), after);
    memory.update();

    QCOMPARE(memory.usage(), usage);
    QCOMPARE(usageSpy.count(), usageSignals);
    QCOMPARE(totalSpy.count(), 0);
    QCOMPARE(availableSpy.count(), availableSignals);
}

QTEST_GUILESS_MAIN(TestMemoryMonitor)
#include "tst_memorymonitor.moc"
