/*
 * Checks CoverColor::fromLocalFile against a reference mean computed here from a full decode, and
 * RemoteCoverFetcher against a local CoverServer. Local tests write their inputs into one
 * temporary directory shared by the whole test case, using write and writeBytes, which return an
 * empty path when writing fails. Remote tests create a server per test, serve fixed, held or
 * trickled bodies, and spy on colorReady and fetchFailed. In both signals the first argument is
 * the URL; the second is the colour or the error text.
 */
#include "artwork/covercolor.h"
#include "artwork/remotecoverfetcher.h"

#include "coverserver.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The accent colour of covers: the plain mean colour of a 32 x 32 thumbnail, exactly for small
// covers and within 3 per channel for large ones decoded at reduced size; files that are no
// regular file or too large, and remote covers that are too large or too slow, give none.
class TestTunebeadCoverColor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void smallCovers_exactMeanColour_data();
    void smallCovers_exactMeanColour();
    void largeCovers_closeToTheFullDecode_data();
    void largeCovers_closeToTheFullDecode();
    void unreadable_giveNoColour_data();
    void unreadable_giveNoColour();
    void fileOverTheSizeCap_givesNoColour();
    void imageOverTheAllocationLimit_givesNoColour();

    void remote_colourArrives();
    void remote_newFetchDropsTheOldOne();
    void remote_overTheCap();
    void remote_deadlineCoversTheWholeFetch();
    void remote_failures_data();
    void remote_failures();

private:
    QString write(const QString &name, const QImage &image, const char *format = "PNG",
                  int quality = -1);
    QString writeBytes(const QString &name, const QByteArray &bytes);

    QTemporaryDir m_dir;
};

namespace {

// What the colour is by definition: the whole image decoded, scaled to fit 32 x 32 smoothly,
// the integer mean of its channels.
QColor referenceColor(const QImage &image)
{
    // KeepAspectRatio scales only the longer side to 32: a 256 x 40 image becomes 32 x 5.
    const QImage scaled = image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    qint64 sums[3] = {0, 0, 0};
    for (int y = 0; y < scaled.height(); ++y) {
        for (int x = 0; x < scaled.width(); ++x) {
            const QRgb pixel = scaled.pixel(x, y);
            sums[0] += qRed(pixel);
            sums[1] += qGreen(pixel);
            sums[2] += qBlue(pixel);
        }
    }
    // Division truncates, so a mean of 127.5 becomes 127; the colour takes QColor's default alpha
    // of 255.
    const qint64 count = qint64(scaled.width()) * scaled.height();
    return QColor(int(sums[0] / count), int(sums[1] / count), int(sums[2] / count));
}

QColor referenceColor(const QString &path)
{
    return referenceColor(QImage(path));
}

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Smooth gradients with noise on top: the kind of content that tells a sloppy scale apart.
QImage photoLike(int width, int height, quint32 seed)
{
    // Seeded so that each row gets the same pixels on every run.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Noise lies in -30..29 and is added to all three channels, clamped to 0..255.
            const int noise = int(random.bounded(60)) - 30;
            line[x] = qRgb(qBound(0, 255 * x / width + noise, 255),
                           qBound(0, 255 * y / height + noise, 255),
                           qBound(0, 128 + 100 * ((x / 37 + y / 53) % 2) + noise, 255));
        }
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    // Encodes in memory, for serving over HTTP or writing truncated copies.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The tolerance allowed when large covers are decoded at reduced size.
bool withinThree(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 &&
           qAbs(a.blue() - b.blue()) <= 3;
}

} // namespace

void TestTunebeadCoverColor::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestTunebeadCoverColor::write(const QString &name, const QImage &image, const char *format,
                                      int quality)
{
    const QString path = m_dir.filePath(name);
    // Quality -1 keeps the format's default; the large covers use 90.
    if (!image.save(path, format, quality))
        return QString();
    return path;
}

QString TestTunebeadCoverColor::writeBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // A short write counts as failure, as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestTunebeadCoverColor::smallCovers_exactMeanColour_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("one red pixel") << filled(1, 1, Qt::red) << QColor(255, 0, 0);
    QImage twoPixels(2, 1, QImage::Format_RGB32);
    twoPixels.setPixel(0, 0, qRgb(255, 0, 0));
    twoPixels.setPixel(1, 0, qRgb(0, 0, 0));
    // Truncated mean: 255 and 0 give 127, not 128.
    QTest::newRow("red 255 and 0") << twoPixels << QColor(127, 0, 0);
    // An invalid colour means the row is compared with the reference only.
    QTest::newRow("256 x 256") << photoLike(256, 256, 2) << QColor();
    QTest::newRow("256 x 40") << photoLike(256, 40, 3) << QColor();
    QImage translucent(8, 8, QImage::Format_ARGB32);
    translucent.fill(qRgba(200, 100, 50, 128));
    // Alpha 128 is ignored: the colour channels come out as stored.
    QTest::newRow("alpha ignored") << translucent << QColor(200, 100, 50);
}

void TestTunebeadCoverColor::smallCovers_exactMeanColour()
{
    QFETCH(QImage, image);
    QFETCH(QColor, expected);
    const QString path = write(QStringLiteral("small.png"), image);
    QVERIFY(!path.isEmpty());

    const QColor color = CoverColor::fromLocalFile(path);

    QCOMPARE(color, referenceColor(path));
    if (expected.isValid())
        QCOMPARE(color, expected);
    // Opaque even for the translucent cover.
    QCOMPARE(color.alpha(), 255);
}

void TestTunebeadCoverColor::largeCovers_closeToTheFullDecode_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("JPEG 3000 x 3000") << photoLike(3000, 3000, 4) << QByteArray("JPEG");
    QTest::newRow("JPEG 1920 x 1080") << photoLike(1920, 1080, 5) << QByteArray("JPEG");
    // The sizes range from just over 256 to 3000 pixels a side and include wide and tall shapes in
    // both formats.
    QTest::newRow("JPEG 257 x 257") << photoLike(257, 257, 6) << QByteArray("JPEG");
    QTest::newRow("JPEG 300 x 3000") << photoLike(300, 3000, 7) << QByteArray("JPEG");
    QTest::newRow("PNG 1200 x 800") << photoLike(1200, 800, 8) << QByteArray("PNG");
    QTest::newRow("PNG 640 x 320") << photoLike(640, 320, 1) << QByteArray("PNG");
}

void TestTunebeadCoverColor::largeCovers_closeToTheFullDecode()
{
    QFETCH(QImage, image);
    QFETCH(QByteArray, format);
    // The file extension is taken from the format name, for example large.jpeg.
    const QString path = write(QStringLiteral("large.") + QString::fromLatin1(format).toLower(),
                               image, format.constData(), 90);
    QVERIFY(!path.isEmpty());

    const QColor color = CoverColor::fromLocalFile(path);
    const QColor reference = referenceColor(path);

    QVERIFY2(withinThree(color, reference),
             qPrintable(QStringLiteral("%1 against %2").arg(color.name(), reference.name())));
}

void TestTunebeadCoverColor::unreadable_giveNoColour_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing.png"));
    QTest::newRow("empty path") << QString();
    // Endless and not a regular file; reading it without a size check would never stop.
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero");
    QTest::newRow("directory") << m_dir.path();
    // A FIFO with no writer would block on open or read.
    QTest::newRow("fifo") << m_dir.filePath(QStringLiteral("cover.fifo"));
    QTest::newRow("not an image") << m_dir.filePath(QStringLiteral("text.png"));
    QTest::newRow("truncated PNG") << m_dir.filePath(QStringLiteral("truncated.png"));
}

// None of these may block or read without end.
void TestTunebeadCoverColor::unreadable_giveNoColour()
{
    QFETCH(QString, path);
    // The fixtures are made in the test body for every row; the data function only names their
    // paths.
    const QByteArray png = encoded(photoLike(64, 64, 9), "PNG");
    QVERIFY(
        !writeBytes(QStringLiteral("text.png"), QByteArrayLiteral("no picture here")).isEmpty());
    QVERIFY(!writeBytes(QStringLiteral("truncated.png"), png.left(png.size() / 2)).isEmpty());
    const QString fifo = m_dir.filePath(QStringLiteral("cover.fifo"));
    // mkfifo fails on an existing path, so the FIFO from an earlier row is kept.
    if (!QFile::exists(fifo))
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QCOMPARE(CoverColor::fromLocalFile(path), QColor());
}

void TestTunebeadCoverColor::fileOverTheSizeCap_givesNoColour()
{
    const QString path = write(QStringLiteral("padded.png"), filled(4, 4, Qt::blue));
    QVERIFY(!path.isEmpty());
    QCOMPARE(CoverColor::fromLocalFile(path), QColor(0, 0, 255));

    // Trailing bytes do not spoil a PNG; only the size decides.
    QFile file(path);
    // Pads with zero bytes to one byte over the cap; the image stays decodable, so only the size
    // check can reject it.
    QVERIFY(file.resize(CoverColor::kMaxFileSize + 1));

    QCOMPARE(CoverColor::fromLocalFile(path), QColor());
}

void TestTunebeadCoverColor::imageOverTheAllocationLimit_givesNoColour()
{
    const QString path = write(QStringLiteral("big.png"), filled(1024, 1024, Qt::green));
    QVERIFY(!path.isEmpty());
    // The limit is global to QImageReader, so it is saved here and restored below.
    const int limit = QImageReader::allocationLimit();
    // One megabyte, far below the roughly four megabytes a 1024 x 1024 RGB32 decode needs.
    QImageReader::setAllocationLimit(1);

    const QColor color = CoverColor::fromLocalFile(path);

    // Restored before any comparison, so a failing check cannot leave the limit at 1 for later
    // tests.
    QImageReader::setAllocationLimit(limit);
    QCOMPARE(color, QColor());
    // With the limit back, the same file gives its colour, so only the limit caused the failure
    // above.
    QCOMPARE(CoverColor::fromLocalFile(path), QColor(0, 255, 0));
}

void TestTunebeadCoverColor::remote_colourArrives()
{
    CoverServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/cover.png"), encoded(filled(3, 3, QColor(10, 20, 30)), "PNG"));
    RemoteCoverFetcher fetcher;
    QSignalSpy ready(&fetcher, &RemoteCoverFetcher::colorReady);
    const QString url = server.url(QStringLiteral("/cover.png"));

    fetcher.fetch(url);
    // currentUrl is set as soon as fetch is called and cleared once the colour has arrived.
    QCOMPARE(fetcher.currentUrl(), url);

    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.constFirst().at(0).toString(), url);
    QCOMPARE(ready.constFirst().at(1).value<QColor>(), QColor(10, 20, 30));
    QCOMPARE(fetcher.currentUrl(), QString());
    // Released with deferred deletion once done.
    QTRY_VERIFY(fetcher.findChildren<QNetworkReply *>().isEmpty());
}

void TestTunebeadCoverColor::remote_newFetchDropsTheOldOne()
{
    CoverServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/old.png"), encoded(filled(2, 2, Qt::red), "PNG"));
    server.serve(QStringLiteral("/new.png"), encoded(filled(2, 2, Qt::blue), "PNG"));
    // The old request gets no answer until it is released, so it is still open when the new fetch
    // starts.
    server.hold(QStringLiteral("/old.png"));
    RemoteCoverFetcher fetcher;
    QSignalSpy ready(&fetcher, &RemoteCoverFetcher::colorReady);
    QSignalSpy failed(&fetcher, &RemoteCoverFetcher::fetchFailed);
    QSignalSpy requested(&server, &CoverServer::requested);

    fetcher.fetch(server.url(QStringLiteral("/old.png")));
    // Waiting for the server to see the old request makes sure it was really in flight before the
    // new fetch replaced it.
    QVERIFY(requested.wait(10000));
    fetcher.fetch(server.url(QStringLiteral("/new.png")));
    QVERIFY(ready.wait(10000));
    server.release(QStringLiteral("/old.png"));
    // Gives a late answer to the old request time to arrive; a dropped fetch must emit neither
    // colour nor failure.
    QTest::qWait(100);

    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.constFirst().at(1).value<QColor>(), QColor(0, 0, 255));
    QCOMPARE(failed.count(), 0);
}

void TestTunebeadCoverColor::remote_overTheCap()
{
    CoverServer server;
    QVERIFY(server.listen());
    QByteArray body = encoded(filled(2, 2, Qt::red), "PNG");
    // The body exceeds kMaxCoverSize by the length of the small PNG in front, while it still
    // starts as a valid image.
    body.append(QByteArray(RemoteCoverFetcher::kMaxCoverSize, '\0'));
    server.serve(QStringLiteral("/huge.png"), body);
    RemoteCoverFetcher fetcher;
    QSignalSpy ready(&fetcher, &RemoteCoverFetcher::colorReady);
    QSignalSpy failed(&fetcher, &RemoteCoverFetcher::fetchFailed);

    fetcher.fetch(server.url(QStringLiteral("/huge.png")));

    QVERIFY(failed.wait(10000));
    QVERIFY(failed.constFirst().at(1).toString().contains(QLatin1String("larger than")));
    QCOMPARE(ready.count(), 0);
    QTRY_VERIFY(fetcher.findChildren<QNetworkReply *>().isEmpty());
}

// A server that keeps sending a byte now and then cannot keep the fetch open.
void TestTunebeadCoverColor::remote_deadlineCoversTheWholeFetch()
{
    CoverServer server;
    QVERIFY(server.listen());
    server.trickle(QStringLiteral("/slow.png"), encoded(filled(8, 8, Qt::red), "PNG"));
    RemoteCoverFetcher fetcher;
    // 400 ms for the whole fetch, however often bytes keep arriving.
    fetcher.setDeadline(400);
    QSignalSpy ready(&fetcher, &RemoteCoverFetcher::colorReady);
    QSignalSpy failed(&fetcher, &RemoteCoverFetcher::fetchFailed);

    fetcher.fetch(server.url(QStringLiteral("/slow.png")));

    QVERIFY(failed.wait(10000));
    QVERIFY(failed.constFirst().at(1).toString().contains(QLatin1String("deadline")));
    QCOMPARE(ready.count(), 0);
    QCOMPARE(fetcher.currentUrl(), QString());
    // The fetcher closed the connection itself rather than leaving it to the server.
    QTRY_COMPARE(server.closedConnections(), 1);
}

void TestTunebeadCoverColor::remote_failures_data()
{
    QTest::addColumn<QString>("path");
    // A 404 and a body that does not decode both end in fetchFailed with the requested URL.
    QTest::newRow("not found") << QStringLiteral("/missing.png");
    QTest::newRow("not an image") << QStringLiteral("/text.png");
}

void TestTunebeadCoverColor::remote_failures()
{
    QFETCH(QString, path);
    CoverServer server;
    QVERIFY(server.listen());
    server.serve(QStringLiteral("/text.png"), QByteArrayLiteral("hello"));
    RemoteCoverFetcher fetcher;
    QSignalSpy ready(&fetcher, &RemoteCoverFetcher::colorReady);
    QSignalSpy failed(&fetcher, &RemoteCoverFetcher::fetchFailed);

    fetcher.fetch(server.url(path));

    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.constFirst().at(0).toString(), server.url(path));
    QCOMPARE(ready.count(), 0);
}

QTEST_GUILESS_MAIN(TestTunebeadCoverColor)
#include "tst_tunebeadcovercolor.moc"
