/*
 * Exercises NvidiaSmiReader against the nvidia-smi that NvidiaSmiStandIn puts on PATH; each test
 * sets that program's output lines, exit mode and error text. ReaderFixture builds the reader with
 * a clock the test steps. A test calls ensureRunning, waits for readingsChanged or
 * restartScheduled, and then checks reading() for an adapter's bus address. The cases cover how a
 * CSV line becomes usage and temperature, lookup by adapter, rate-limited parse warnings, overlong
 * lines, restart back-off, exits, a missing program, stop and destruction.
 */
#include "monitor/nvidiasmireader.h"
#include "nvidiasmistandin.h"

#include <fixturetree.h>

#include <QBuffer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// One minute in the unit the reader's clock returns; adding it to now lets the parse-warning limit
// reopen.
constexpr qint64 kMinuteNs = 60LL * 1000 * 1000 * 1000;
// The bus address as callers pass it, with a four-digit domain, while the program's lines carry
// eight digits (00000000:01:00.0); the tests expect the two forms to match.
const QString kFirstAdapter = QStringLiteral("0000:01:00.0");

// The reader with a stand-in on PATH and a clock the test steps.
struct ReaderFixture
{
    // Members are built in declaration order, so tree exists before nvidiaSmi is made from it, and
    // the reader, declared last, is destroyed first.
    ReaderFixture()
        : nvidiaSmi(tree)
        , reader(std::make_unique<NvidiaSmiReader>())
    {
        // The clock reads now through this, so a test moves time by changing fixture.now; the
        // member order keeps the fixture alive for as long as the reader is.
        reader->setClock([this] { return now; });
    }

    // Waits until a line has arrived, or the time-out passed.
    bool waitForReading()
    {
        // Checked before the spy exists, because a spy counts only emissions after its
        // construction: a reading that arrived earlier would otherwise leave wait() to time out.
        if (reader->reading(kFirstAdapter))
            return true;
        QSignalSpy spy(reader.get(), &NvidiaSmiReader::readingsChanged);
        // A signal alone is not enough: if the first adapter still has no reading after it, the
        // result is false.
        return spy.wait(5000) && reader->reading(kFirstAdapter);
    }

    FixtureTree tree;
    NvidiaSmiStandIn nvidiaSmi;
    qint64 now = 0;
    std::unique_ptr<NvidiaSmiReader> reader;
};

} // namespace

class TestNvidiaSmiReader : public QObject
{
    Q_OBJECT

private slots:
    void loopInvocation();
    void readingsFollowLines_data();
    void readingsFollowLines();
    void readingByAdapter();
    void garbageLineWarnsOnceAMinute();
    void endlessLineIsNotHeld();
    void restartsWithGrowingDelay();
    void exitIsReportedWithItsError();
    void missingProgramIsRestartedLater();
    void stopKillsAndForgets();
    void destructionLeavesNoChild();
};

void TestNvidiaSmiReader::loopInvocation()
{
    ReaderFixture fixture;
    // Columns are index, bus id, GPU utilisation, memory utilisation, memory used, memory total
    // and temperature, in the order of the --query-gpu fields checked below.
    fixture.nvidiaSmi.setLines("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");

    // Repeated calls while the program runs must not start more copies: calls() below holds one
    // argument line, so it was launched once.
    for (int i = 0; i < 5; ++i)
        fixture.reader->ensureRunning();

    QVERIFY(fixture.waitForReading());
    QVERIFY(fixture.reader->isRunning());
    // calls() holds the arguments of each launch, one per line; -lms 1000 makes the program repeat
    // the query every 1000 ms.
    QCOMPARE(fixture.nvidiaSmi.calls(),
             QByteArray("--query-gpu=index,pci.bus_id,utilization.gpu,utilization.memory,"
                        "memory.used,memory.total,temperature.gpu "
                        "--format=csv,noheader,nounits -lms 1000\n"));
}

void TestNvidiaSmiReader::readingsFollowLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<double>("usage");
    QTest::addColumn<double>("temperature");

    // Usage is the larger of the two utilisation columns: 37 over 12 gives 37, 48 over 12 gives
    // 48, and 150 is kept as is.
    QTest::newRow("busy") << QByteArray("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n") << 37.0
                          << 64.0;
    QTest::newRow("memory busier")
        << QByteArray("0, 00000000:01:00.0, 12, 48, 2048, 8192, 50\n") << 48.0 << 50.0;
    // When the GPU column is unreadable or both columns are zero, usage falls back to memory used
    // over total in percent, capped at 5: 512 of 8192 is 6.25 and reads 5.0, 41 of 8192 reads
    // 0.50048828125, 100 of 8192 reads 1.220703125 even with memory utilisation 3, and 1 of 0
    // reads 5.0.
    QTest::newRow("idle, memory held")
        << QByteArray("0, 00000000:01:00.0, 0, 0, 512, 8192, 40\n") << 5.0 << 40.0;
    QTest::newRow("small memory estimate")
        << QByteArray("0, 00000000:01:00.0, 0, 0, 41, 8192, 40\n") << 0.50048828125 << 40.0;
    QTest::newRow("idle, no memory")
        << QByteArray("0, 00000000:01:00.0, 0, 0, 0, 8192, 40\n") << 0.0 << 40.0;
    QTest::newRow("zero total") << QByteArray("0, 00000000:01:00.0, 0, 0, 1, 0, 40\n") << 5.0
                                << 40.0;
    QTest::newRow("unparsable utilisation")
        << QByteArray("0, 00000000:01:00.0, [N/A], 3, 100, 8192, 40\n") << 1.220703125 << 40.0;
    QTest::newRow("utilisation not a number")
        << QByteArray("0, 00000000:01:00.0, nan, 3, 100, 8192, 40\n") << 1.220703125 << 40.0;
    // A temperature that is infinite, unreadable or zero reads as -1.
    QTest::newRow("infinite temperature")
        << QByteArray("0, 00000000:01:00.0, 37, 12, 2048, 8192, inf\n") << 37.0 << -1.0;
    QTest::newRow("over 100") << QByteArray("0, 00000000:01:00.0, 150, 0, 1, 1, 40\n") << 150.0
                              << 40.0;
    QTest::newRow("no temperature")
        << QByteArray("0, 00000000:01:00.0, 37, 12, 2048, 8192, [N/A]\n") << 37.0 << -1.0;
    QTest::newRow("zero temperature")
        << QByteArray("0, 00000000:01:00.0, 37, 12, 2048, 8192, 0\n") << 37.0 << -1.0;
}

void TestNvidiaSmiReader::readingsFollowLines()
{
    QFETCH(QByteArray, line);
    QFETCH(double, usage);
    QFETCH(double, temperature);
    ReaderFixture fixture;
    // First figures that differ from every row, so the later comparison proves the reading
    // followed the row's line.
    fixture.nvidiaSmi.setLines("0, 00000000:01:00.0, 99, 99, 1, 1, 99\n");
    fixture.reader->ensureRunning();
    QVERIFY(fixture.waitForReading());

    // Changed while the program runs; QTRY_COMPARE polls until the next repeat brings the row's
    // line.
    fixture.nvidiaSmi.setLines(line);

    QTRY_COMPARE(fixture.reader->reading(kFirstAdapter)->usage, usage);
    QCOMPARE(fixture.reader->reading(kFirstAdapter)->temperature, temperature);
}

// Each adapter has its own line; an address without one gets the first adapter's.
void TestNvidiaSmiReader::readingByAdapter()
{
    ReaderFixture fixture;
    // Adapter 0's line comes second, yet the unknown address 0000:09:00.0 gets its temperature 51,
    // so the fallback follows the index column, not line order.
    fixture.nvidiaSmi.setLines("1, 00000000:02:00.0, 20, 0, 1, 1, 52\n"
                               "0, 00000000:01:00.0, 10, 0, 1, 1, 51\n");
    fixture.reader->ensureRunning();

    QTRY_COMPARE(fixture.reader->reading(QStringLiteral("0000:02:00.0"))->usage, 20.0);
    QTRY_COMPARE(fixture.reader->reading(kFirstAdapter)->usage, 10.0);
    QCOMPARE(fixture.reader->reading(QStringLiteral("0000:02:00.0"))->temperature, 52.0);
    QCOMPARE(fixture.reader->reading(QStringLiteral("0000:09:00.0"))->temperature, 51.0);
}

void TestNvidiaSmiReader::garbageLineWarnsOnceAMinute()
{
    ReaderFixture fixture;
    fixture.nvidiaSmi.setLines("garbage\n"
                               "x, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n"
                               "0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    // Only the first bad line within a minute warns; the message gives the column count found, 1,
    // against the 7 expected.
    const QRegularExpression warning(
        QStringLiteral("^\\[GpuMonitor\\] Failed to parse nvidia-smi output: 1 columns expected 7 "
                       "- skipping \"garbage\"$"));
    QTest::ignoreMessage(QtWarningMsg, warning);
    // Any further parse warning fails the test, so the repeating garbage line and the line with x
    // as its index stay silent for the rest of the minute.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Failed to parse")));
    fixture.reader->ensureRunning();
    QVERIFY(fixture.waitForReading());
    QCOMPARE(fixture.reader->reading(kFirstAdapter)->usage, 37.0);
    QSignalSpy lines(fixture.reader.get(), &NvidiaSmiReader::readingsChanged);
    // At least three more readings mean the output has repeated, garbage line included, without a
    // second warning.
    QTRY_VERIFY(lines.count() >= 3);

    // A minute later the limit reopens, and exactly one more warning is expected; it is registered
    // before the lines arrive.
    fixture.now += kMinuteNs;
    QTest::ignoreMessage(QtWarningMsg, warning);
    lines.clear();
    QTRY_VERIFY(lines.count() >= 3);
}

// Output without a line end is dropped as it comes, not buffered until memory runs out; the
// line's end, when it comes, is dropped with it and the next line reads.
void TestNvidiaSmiReader::endlessLineIsNotHeld()
{
    // No fixture: readLinesFrom is fed straight from buffers, so no process runs.
    NvidiaSmiReader reader;
    reader.setClock([] { return qint64(0); });
    // 10000 bytes without a newline, over the 4096-byte line limit.
    QByteArray endless(10000, 'x');
    QBuffer start(&endless);
    start.open(QIODevice::ReadOnly);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^\\[GpuMonitor\\] nvidia-smi wrote a line longer than 4096 bytes")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Failed to parse")));

    reader.readLinesFrom(start);
    // Everything was consumed rather than left waiting for a line end.
    QCOMPARE(start.bytesAvailable(), 0);

    // The eight-column "xx, 1, …" is the tail of the long line and is discarded with no parse
    // warning; the line after it is read normally.
    QByteArray rest("xx, 1, 2, 3, 4, 5, 6, 7\n0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    QBuffer end(&rest);
    end.open(QIODevice::ReadOnly);
    reader.readLinesFrom(end);
    QVERIFY(reader.reading(kFirstAdapter));
    QCOMPARE(reader.reading(kFirstAdapter)->usage, 37.0);
}

void TestNvidiaSmiReader::restartsWithGrowingDelay()
{
    ReaderFixture fixture;
    // The first and largest restart delays in ms; each crash doubles the delay up to the largest:
    // 40, 80, 160, 160, 160.
    fixture.reader->setRestartDelays(40, 160);
    fixture.nvidiaSmi.setMode("crash");
    fixture.nvidiaSmi.setLines("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    QSignalSpy restarts(fixture.reader.get(), &NvidiaSmiReader::restartScheduled);
    const QList<int> expected{40, 80, 160, 160, 160};
    // Every crash warning is registered up front, because the crashes happen while QTRY waits.
    for (const int delay : expected) {
        const QByteArray warning =
            "[GpuMonitor] nvidia-smi crashed - restarting in " + QByteArray::number(delay) + " ms";
        QTest::ignoreMessage(QtWarningMsg, warning.constData());
    }
    fixture.reader->ensureRunning();

    // The delays add up to 600 ms on top of five launches, hence the longer time-out.
    QTRY_VERIFY_WITH_TIMEOUT(restarts.count() >= 5, 10000);
    QList<int> delays;
    for (const QList<QVariant> &restart : restarts)
        delays.append(restart.at(0).toInt());
    QCOMPARE(delays.mid(0, 5), expected);
    // Each restart is a new process with its own pid.
    QVERIFY(fixture.nvidiaSmi.pids().size() >= 5);
    QVERIFY(!fixture.reader->reading(kFirstAdapter));

    // Once it delivers again, the next crash restarts it after the first delay.
    fixture.nvidiaSmi.setMode({});
    QVERIFY(fixture.waitForReading());
    restarts.clear();
    fixture.nvidiaSmi.setMode("crash");
    QVERIFY(restarts.wait(5000));
    QCOMPARE(restarts.first().at(0).toInt(), 40);
    QVERIFY(!fixture.reader->reading(kFirstAdapter));
}

void TestNvidiaSmiReader::exitIsReportedWithItsError()
{
    ReaderFixture fixture;
    // The error text is logged as a warning of its own; with no setRestartDelays call the first
    // delay is 1000 ms.
    fixture.nvidiaSmi.setError("NVIDIA-SMI has failed because it couldn't communicate\n");
    fixture.nvidiaSmi.setMode("exit 9");
    QSignalSpy restarts(fixture.reader.get(), &NvidiaSmiReader::restartScheduled);
    QTest::ignoreMessage(QtWarningMsg,
                         "[GpuMonitor] nvidia-smi exited with code 9 - restarting in 1000 ms");
    QTest::ignoreMessage(QtWarningMsg, "[GpuMonitor] nvidia-smi error: \"NVIDIA-SMI has failed "
                                       "because it couldn't communicate\"");

    fixture.reader->ensureRunning();

    QVERIFY(restarts.wait(5000));
    QVERIFY(!fixture.reader->isRunning());
    // A restart is due: asking again does not start it early.
    fixture.reader->ensureRunning();
    QVERIFY(!fixture.reader->isRunning());
    QCOMPARE(fixture.nvidiaSmi.pids().size(), 1);
}

void TestNvidiaSmiReader::missingProgramIsRestartedLater()
{
    ReaderFixture fixture;
    fixture.tree.makeDir(QStringLiteral("emptybin"));
    // PATH then holds only an empty directory, so the program cannot be found.
    fixture.tree.setEnv("PATH", fixture.tree.path(QStringLiteral("emptybin")).toLocal8Bit());
    QSignalSpy restarts(fixture.reader.get(), &NvidiaSmiReader::restartScheduled);
    QTest::ignoreMessage(QtWarningMsg,
                         "[GpuMonitor] nvidia-smi could not be started - restarting in 1000 ms");

    fixture.reader->ensureRunning();

    // The failure may be reported inside ensureRunning itself, before any wait, so a signal
    // already counted is accepted.
    QVERIFY(restarts.count() == 1 || restarts.wait(5000));
    QCOMPARE(restarts.first().at(0).toInt(), 1000);
    QVERIFY(!fixture.reader->reading(kFirstAdapter));
}

void TestNvidiaSmiReader::stopKillsAndForgets()
{
    ReaderFixture fixture;
    fixture.nvidiaSmi.setLines("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    fixture.reader->ensureRunning();
    QVERIFY(fixture.waitForReading());
    const qint64 pid = fixture.nvidiaSmi.pids().constFirst();
    QSignalSpy restarts(fixture.reader.get(), &NvidiaSmiReader::restartScheduled);

    // stop ends the process, clears the readings and schedules no restart.
    fixture.reader->stop();

    QVERIFY(!fixture.reader->isRunning());
    QVERIFY(!fixture.reader->reading(kFirstAdapter));
    QTRY_VERIFY(processIsGone(pid));
    QCOMPARE(restarts.count(), 0);

    // After a stop, ensureRunning launches a new process, making two pids in all.
    fixture.reader->ensureRunning();
    QVERIFY(fixture.waitForReading());
    QCOMPARE(fixture.nvidiaSmi.pids().size(), 2);
}

void TestNvidiaSmiReader::destructionLeavesNoChild()
{
    ReaderFixture fixture;
    fixture.nvidiaSmi.setLines("0, 00000000:01:00.0, 37, 12, 2048, 8192, 64\n");
    fixture.reader->ensureRunning();
    QVERIFY(fixture.waitForReading());
    const qint64 pid = fixture.nvidiaSmi.pids().constFirst();

    // Destroying the reader while its program runs must end that process.
    fixture.reader.reset();

    QTRY_VERIFY(processIsGone(pid));
}

QTEST_GUILESS_MAIN(TestNvidiaSmiReader)
#include "tst_nvidiasmireader.moc"
