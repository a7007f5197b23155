/*
 * Exercises TrafficStorage, which turns the cumulative received and sent byte totals given to
 * updateFromProcNetDev into a count for the current day and keeps it in a JSON file with date and
 * traffic members. TrafficFixture points XDG_DATA_HOME into a fixture tree. The store takes its
 * date from a seam and, in the save tests, its time from a clock the test steps. The first update
 * only sets a baseline, and later rises in the sum of both totals add to the count. Figures are
 * saved at once, then at most once per 30 s with a timer for held-back figures, at once on a new
 * day, and on destruction.
 */
#include "monitor/trafficstorage.h"

#include <fixturetree.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

QString isoDate(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

// Lays the file out like QJsonDocument's indented output, with traffic spliced in raw so a test
// can store any JSON text there.
QByteArray storeText(const QDate &date, const QByteArray &traffic)
{
    return "{\n    \"date\": \"" + isoDate(date).toLatin1() + "\",\n    \"traffic\": " + traffic +
           "\n}\n";
}

// Lowers the largest file size this process may write until it goes, as a full disk would.
class FileSizeLimit
{
public:
    // Lowers only the soft limit; going past it raises SIGXFSZ, which ends the process by default,
    // so the signal is ignored and the write fails instead.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    // Restores the saved limit and signal handler when the scope closes.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    // Not copyable, so the saved limit is restored once.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = SIG_DFL;
};

// The application-data directory of the hosting process pointed into a fixture tree.
struct TrafficFixture
{
    TrafficFixture()
    {
        // Together with the application name set in initTestCase, this puts the store at
        // data/dde-shell/traffic_data.json inside the tree.
        tree.setEnv("XDG_DATA_HOME", tree.path(QStringLiteral("data")).toLocal8Bit());
    }

    QString storeRelative() const { return QStringLiteral("data/dde-shell/traffic_data.json"); }
    QString storePath() const { return tree.path(storeRelative()); }

    void writeStore(const QByteArray &text) { QVERIFY(tree.writeFile(storeRelative(), text)); }

    QByteArray readStore() const
    {
        QFile file(storePath());
        // Empty when the file is missing or unreadable.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A missing or invalid file gives an empty object, whose values read as 0 and as an empty
    // string.
    QJsonObject storedObject() const { return QJsonDocument::fromJson(readStore()).object(); }

    QStringList storeDirectoryEntries() const
    {
        // Hidden entries are listed too, so a temporary file left beside the store would show.
        return QDir(tree.path(QStringLiteral("data/dde-shell")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    FixtureTree tree;
};

// Written over the store after a save; if it still reads back later, the store wrote nothing in
// between.
const QByteArray kSentinel = "{\"date\": \"sentinel\"}";

// The day the store believes it is, through its date seam, so a run across midnight cannot
// change it between the test and the code.
const QDate kToday(2026, 3, 14);
// Passed to the store as its date function.
QDate fixedToday()
{
    return kToday;
}

} // namespace

class TestTrafficStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartWritesToday();
    void defaultDateIsLocalToday();
    void continuesTodaysCount();
    void resetsEarlierDay();
    void storedCount_data();
    void storedCount();
    void totalBelowBaselineAddsNothing();
    void equalTotalsSaveOnce();
    void saveIsNeverHalfWritten();
    void midnightStartsNewDay();
    void savesOnceWithin30Seconds();
    void heldBackFiguresSavedWhenIntervalEnds();
    void dayChangeSavesAtOnce();
    void destructionSavesLastFigures();
    void destructionWithNothingUnsavedWritesNothing();
};

void TestTrafficStorage::initTestCase()
{
    // With no organization name, the application-data path is the data home plus dde-shell, with
    // no organization level.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("dde-shell"));
}

void TestTrafficStorage::firstStartWritesToday()
{
    TrafficFixture fixture;

    // Construction alone writes the file, with today's date and traffic 0.
    TrafficStorage storage(&fixedToday);

    QCOMPARE(storage.storagePath(), fixture.storePath());
    QCOMPARE(storage.todayTraffic(), 0ULL);
    const QJsonObject expected{{QStringLiteral("date"), isoDate(kToday)},
                               {QStringLiteral("traffic"), 0.0}};
    // Compared byte for byte with QJsonDocument's indented output, so the file's layout is fixed
    // as well.
    QCOMPARE(fixture.readStore(), QJsonDocument(expected).toJson(QJsonDocument::Indented));
    // A single entry: no temporary or backup file is left.
    QCOMPARE(fixture.storeDirectoryEntries(), QStringList{QStringLiteral("traffic_data.json")});
}

// Without the seam the store takes the local calendar date; midnight may pass meanwhile.
void TestTrafficStorage::defaultDateIsLocalToday()
{
    TrafficFixture fixture;
    // before and after bracket the construction, and either date is accepted.
    const QDate before = QDate::currentDate();

    TrafficStorage storage;

    const QDate after = QDate::currentDate();
    const QString stored = fixture.storedObject().value(QStringLiteral("date")).toString();
    QVERIFY2(stored == isoDate(before) || stored == isoDate(after), qPrintable(stored));
}

void TestTrafficStorage::continuesTodaysCount()
{
    TrafficFixture fixture;
    fixture.writeStore(storeText(kToday, "5000000"));
    TrafficStorage storage(&fixedToday);
    // The stored 5000000 does not show yet; the first update only takes a baseline.
    QCOMPARE(storage.todayTraffic(), 0ULL);
    QSignalSpy spy(&storage, &TrafficStorage::todayTrafficChanged);

    // Baseline 100 + 50 = 150; nothing changes and no signal is sent.
    storage.updateFromProcNetDev(100, 50);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(storage.todayTraffic(), 0ULL);

    // The sum 1150 over baseline 150 adds 1000, giving 5000000 + 1000 = 5001000, with one signal
    // and an immediate save.
    storage.updateFromProcNetDev(1100, 50);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(storage.todayTraffic(), 5001000ULL);
    QCOMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 5001000.0);
    QCOMPARE(fixture.storedObject().value(QStringLiteral("date")).toString(), isoDate(kToday));
}

void TestTrafficStorage::resetsEarlierDay()
{
    TrafficFixture fixture;
    // A store from the day before is replaced at construction with today and 0, and the old count
    // is dropped.
    fixture.writeStore(storeText(kToday.addDays(-1), "5000000"));

    TrafficStorage storage(&fixedToday);

    QCOMPARE(fixture.storedObject().value(QStringLiteral("date")).toString(), isoDate(kToday));
    QCOMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 0.0);
    storage.updateFromProcNetDev(100, 50);
    storage.updateFromProcNetDev(1100, 50);
    QCOMPARE(storage.todayTraffic(), 1000ULL);
}

void TestTrafficStorage::storedCount_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qulonglong>("stored");

    const QDate today = kToday;
    QTest::newRow("whole number") << storeText(today, "1234") << 1234ULL;
    // A fraction is cut to 1234; a number stored as text, a negative, a value past 64 bits, a
    // missing member, a non-object and malformed JSON each count as 0.
    QTest::newRow("fraction truncated") << storeText(today, "1234.99") << 1234ULL;
    QTest::newRow("number as text") << storeText(today, "\"1234\"") << 0ULL;
    QTest::newRow("no traffic member")
        << QByteArray("{\"date\": \"" + isoDate(today).toLatin1() + "\"}") << 0ULL;
    QTest::newRow("negative") << storeText(today, "-5") << 0ULL;
    QTest::newRow("beyond 64 bits") << storeText(today, "1e30") << 0ULL;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << 0ULL;
    QTest::newRow("malformed") << QByteArray("{\"date\": ") << 0ULL;
}

// What was stored shows once a baseline is taken and 10 bytes have gone by.
void TestTrafficStorage::storedCount()
{
    QFETCH(QByteArray, text);
    QFETCH(qulonglong, stored);
    TrafficFixture fixture;
    fixture.writeStore(text);
    TrafficStorage storage(&fixedToday);

    // Sums of 1000 then 1010: the baseline, then 10 bytes more.
    storage.updateFromProcNetDev(500, 500);
    storage.updateFromProcNetDev(505, 505);

    QCOMPARE(storage.todayTraffic(), stored + 10);
}

// A total that went down (an interface went away) adds nothing and keeps the old baseline.
void TestTrafficStorage::totalBelowBaselineAddsNothing()
{
    TrafficFixture fixture;
    TrafficStorage storage(&fixedToday);
    storage.updateFromProcNetDev(1000, 0);
    storage.updateFromProcNetDev(1500, 0);
    QCOMPARE(storage.todayTraffic(), 500ULL);
    // Written after the 500 was saved, to show that the drop writes nothing.
    fixture.writeStore(kSentinel);
    QSignalSpy spy(&storage, &TrafficStorage::todayTrafficChanged);

    // 1200 is below the baseline 1500, so nothing is added and the baseline stays 1500.
    storage.updateFromProcNetDev(1200, 0);
    QCOMPARE(storage.todayTraffic(), 500ULL);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(fixture.readStore(), kSentinel);

    // 1600 over the kept 1500 adds 100, giving 600; a baseline of 1200 would have given 900.
    storage.updateFromProcNetDev(1600, 0);
    QCOMPARE(storage.todayTraffic(), 600ULL);
}

void TestTrafficStorage::equalTotalsSaveOnce()
{
    TrafficFixture fixture;
    TrafficStorage storage(&fixedToday);
    QSignalSpy spy(&storage, &TrafficStorage::todayTrafficChanged);
    storage.updateFromProcNetDev(100, 50);
    storage.updateFromProcNetDev(1100, 50);
    QCOMPARE(spy.count(), 1);
    fixture.writeStore(kSentinel);

    // Both calls keep the sum at 1150 (1100 + 50 and 1000 + 150); only the sum counts, so there is
    // no signal and no write.
    storage.updateFromProcNetDev(1100, 50);
    storage.updateFromProcNetDev(1000, 150);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(fixture.readStore(), kSentinel);
}

// A write that fails half-way (a full disk) leaves the previous file whole.
void TestTrafficStorage::saveIsNeverHalfWritten()
{
    TrafficFixture fixture;
    fixture.writeStore(storeText(kToday, "5000000"));
    TrafficStorage storage(&fixedToday);
    storage.updateFromProcNetDev(100, 50);
    const QByteArray before = fixture.readStore();

    {
        // 16 bytes is less than the file text, so the save at the next update fails part-way.
        const FileSizeLimit limit(16);
        storage.updateFromProcNetDev(1100, 50);
    }

    // The count still grows in memory: 5000000 + 1000.
    QCOMPARE(storage.todayTraffic(), 5001000ULL);
    // The file keeps its earlier content, and no temporary file is left beside it.
    QCOMPARE(fixture.readStore(), before);
    QCOMPARE(fixture.storeDirectoryEntries(), QStringList{QStringLiteral("traffic_data.json")});

    // With the limit gone, the next update writes at once: the failed save did not start the 30 s
    // interval.
    storage.updateFromProcNetDev(2100, 50);
    QCOMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 5002000.0);
    QCOMPARE(fixture.storeDirectoryEntries(), QStringList{QStringLiteral("traffic_data.json")});
}

// The traffic between the last call before midnight and the first after it counts for neither
// day.
void TestTrafficStorage::midnightStartsNewDay()
{
    TrafficFixture fixture;
    QDate day = kToday;
    fixture.writeStore(storeText(day, "500"));
    // The date function reads day by reference, so the test moves the date between calls.
    TrafficStorage storage([&day] { return day; });
    storage.updateFromProcNetDev(100, 0);
    storage.updateFromProcNetDev(200, 0);
    // The stored 500 plus 100.
    QCOMPARE(storage.todayTraffic(), 600ULL);
    QSignalSpy spy(&storage, &TrafficStorage::todayTrafficChanged);

    day = day.addDays(1);
    // On the new day the count restarts at 0 and is saved at once; the 100 bytes from 200 to 300
    // are dropped, and 300 becomes the baseline.
    storage.updateFromProcNetDev(300, 0);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(storage.todayTraffic(), 0ULL);
    QCOMPARE(fixture.storedObject().value(QStringLiteral("date")).toString(),
             QStringLiteral("2026-03-15"));
    QCOMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 0.0);

    storage.updateFromProcNetDev(350, 0);
    // 350 over the baseline 300 adds 50.
    QCOMPARE(storage.todayTraffic(), 50ULL);
    QCOMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 50.0);
}

// Every save syncs the file to disk: while traffic flows, one save per 30 s carries the figures.
void TestTrafficStorage::savesOnceWithin30Seconds()
{
    TrafficFixture fixture;
    qint64 nowMs = 1000000;
    TrafficStorage storage(&fixedToday);
    // The milliseconds from nowMs decide the save interval.
    storage.setClock([&nowMs] { return nowMs; });
    storage.updateFromProcNetDev(100, 0);
    storage.updateFromProcNetDev(200, 0);
    // The first change is saved at once.
    QCOMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 100.0);
    fixture.writeStore(kSentinel);

    // 29 updates one second apart, each adding 10, give 100 + 290 = 390, and none is written.
    for (int second = 1; second < 30; ++second) {
        nowMs += 1000;
        storage.updateFromProcNetDev(200 + quint64(second) * 10, 0);
    }
    QCOMPARE(storage.todayTraffic(), 390ULL);
    QCOMPARE(fixture.readStore(), kSentinel);

    // 30 s after the last save, 500 brings the count to 400, and it is saved.
    nowMs += 1000;
    storage.updateFromProcNetDev(500, 0);
    QCOMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 400.0);
    QCOMPARE(fixture.storedObject().value(QStringLiteral("date")).toString(), isoDate(kToday));
}

// Figures held back are written when the interval ends, even if no more traffic comes.
void TestTrafficStorage::heldBackFiguresSavedWhenIntervalEnds()
{
    TrafficFixture fixture;
    qint64 nowMs = 1000000;
    TrafficStorage storage(&fixedToday);
    storage.setClock([&nowMs] { return nowMs; });
    storage.updateFromProcNetDev(100, 0);
    storage.updateFromProcNetDev(200, 0);
    fixture.writeStore(kSentinel);

    // 20 ms before the interval ends.
    nowMs += 29980;
    // 700 adds 500, giving 600, which is held back; the timer writes it when the interval ends,
    // with no further update.
    storage.updateFromProcNetDev(700, 0);
    QCOMPARE(fixture.readStore(), kSentinel);

    QTRY_COMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 600.0);
}

void TestTrafficStorage::dayChangeSavesAtOnce()
{
    TrafficFixture fixture;
    qint64 nowMs = 1000000;
    QDate day = kToday;
    TrafficStorage storage([&day] { return day; });
    storage.setClock([&nowMs] { return nowMs; });
    storage.updateFromProcNetDev(100, 0);
    storage.updateFromProcNetDev(200, 0);
    fixture.writeStore(kSentinel);
    nowMs += 1000;
    // Still within the interval, so the figures are held back.
    storage.updateFromProcNetDev(300, 0);
    QCOMPARE(fixture.readStore(), kSentinel);

    day = day.addDays(1);
    nowMs += 1000;
    // A new day saves at once with count 0, though only a second has passed.
    storage.updateFromProcNetDev(400, 0);
    QCOMPARE(fixture.storedObject().value(QStringLiteral("date")).toString(), isoDate(day));
    QCOMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 0.0);

    // The new day's first traffic is written at once as well.
    nowMs += 1000;
    storage.updateFromProcNetDev(450, 0);
    QCOMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 50.0);
}

void TestTrafficStorage::destructionSavesLastFigures()
{
    TrafficFixture fixture;
    qint64 nowMs = 1000000;
    {
        TrafficStorage storage(&fixedToday);
        storage.setClock([&nowMs] { return nowMs; });
        storage.updateFromProcNetDev(100, 0);
        storage.updateFromProcNetDev(200, 0);
        nowMs += 1000;
        // The sum 1234 over 200 adds 1034, giving 1134; this is held back because only one second
        // has passed.
        storage.updateFromProcNetDev(1200, 34);
        QCOMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 100.0);
        fixture.writeStore(kSentinel);
    }

    // The destructor wrote the held-back 1134 over the sentinel.
    QCOMPARE(fixture.storedObject().value(QStringLiteral("traffic")).toDouble(), 1134.0);
    QCOMPARE(fixture.storedObject().value(QStringLiteral("date")).toString(), isoDate(kToday));
    QCOMPARE(fixture.storeDirectoryEntries(), QStringList{QStringLiteral("traffic_data.json")});
}

// Nothing unsaved, nothing written: a store destroyed right after a save leaves the file alone.
void TestTrafficStorage::destructionWithNothingUnsavedWritesNothing()
{
    TrafficFixture fixture;
    {
        TrafficStorage storage(&fixedToday);
        storage.updateFromProcNetDev(100, 0);
        storage.updateFromProcNetDev(200, 0);
        // Written after the immediate save of 100; with nothing held back, the destructor leaves
        // it alone.
        fixture.writeStore(kSentinel);
    }

    QCOMPARE(fixture.readStore(), kSentinel);
}

QTEST_GUILESS_MAIN(TestTrafficStorage)
#include "tst_trafficstorage.moc"
