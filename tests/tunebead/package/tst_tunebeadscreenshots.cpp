// dock-preview --strict --screenshot of the media pill and of its open expanded player, light and
// dark, in English and Chinese, while the test player plays a track with a cover and lyrics. The
// PNGs stay in the build tree (screenshots/tunebead/) for review.
#include "playerprocess.h"
#include "testenvironment.h"

#include <QColor>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QtTest>

namespace {

// Used both as the applet to load and, for the expanded view, as the popup to open.
const QString kPluginId = QStringLiteral("org.deepin.ds.dock.tunebead");
// Applies to each dock-preview run; a hung run fails its row.
constexpr int kPreviewTimeoutMs = 60000;

QString writeCover()
{
    // Written into HOME under covers/; the file URL of this path becomes the track's artUrl.
    const QString path = QDir::home().filePath(QStringLiteral("covers/daybreak.png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A plain fill with a contrasting disc of radius 70, set 22 px below the centre; an empty
    // string when saving fails.
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0x2a, 0x6f, 0x97));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf2, 0xc1, 0x4e));
    painter.drawEllipse(QPointF(128, 150), 70, 70);
    painter.end();
    return image.save(path, "PNG") ? path : QString();
}

bool writeLyrics()
{
    // The lyric file's base name matches the track title, Daybreak; its folder is made first.
    QDir().mkpath(QDir::home().filePath(QStringLiteral("Music")));
    QFile file(QDir::home().filePath(QStringLiteral("Music/Daybreak.lrc")));
    // Three timed lines in LRC form; the write must put out more than zero bytes.
    return file.open(QIODevice::WriteOnly) && file.write("[00:01.00]First light over the hills\n"
                                                         "[00:10.00]Second light on the water\n"
                                                         "[00:20.00]Noon comes slowly\n") > 0;
}

QVariantMap trackWithCover(const QString &coverPath)
{
    // 200 s long, in microseconds.
    const QVariantMap metadata = {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tunebead/track/1")))},
        {QStringLiteral("mpris:length"), QVariant::fromValue<qint64>(200000000)},
        {QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(coverPath).toString()},
        {QStringLiteral("xesam:title"), QStringLiteral("Daybreak")},
        {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("The Testers")}},
        {QStringLiteral("xesam:album"), QStringLiteral("Fixtures")},
    };
    // Metadata and a 12 s Position go in one change, so the position sits between the 00:10 and
    // 00:20 lyric lines.
    return {{QStringLiteral("Metadata"), metadata},
            {QStringLiteral("Position"), QVariant::fromValue<qint64>(12000000)}};
}

} // namespace

class TestTunebeadScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void screenshot_data();
    void screenshot();

private:
    // One player serves every data row; it starts in initTestCase and stops in cleanupTestCase.
    std::unique_ptr<PlayerProcess> m_player;
    QString m_outputDir;
};

void TestTunebeadScreenshots::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
    // The cover must exist before the track refers to it.
    const QString cover = writeCover();
    QVERIFY(!cover.isEmpty());
    QVERIFY(writeLyrics());
    m_player = std::make_unique<PlayerProcess>(
        QStringLiteral("shots"),
        QStringList{QStringLiteral("--status"), QStringLiteral("Playing")});
    QVERIFY(m_player->start());
    QVERIFY(m_player->change(trackWithCover(cover)));
    // The PNGs stay in this build-tree folder for review.
    m_outputDir = TestEnvironment::binaryPath(QStringLiteral("screenshots/tunebead"));
    QVERIFY(QDir().mkpath(m_outputDir));
}

void TestTunebeadScreenshots::cleanupTestCase()
{
    // Stops the player before the test object goes away.
    m_player.reset();
}

void TestTunebeadScreenshots::screenshot_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("language");

    // 3 views × 2 themes × 2 languages give 12 rows.
    const QStringList views = {QStringLiteral("pill"), QStringLiteral("pill-vertical"),
                               QStringLiteral("expanded")};
    const QStringList themes = {QStringLiteral("light"), QStringLiteral("dark")};
    const QStringList languages = {QStringLiteral("C"), QStringLiteral("zh_CN.UTF-8")};
    for (const QString &view : views) {
        for (const QString &theme : themes) {
            for (const QString &language : languages) {
                // Row names drop the encoding: "pill-dark-zh_CN" from "zh_CN.UTF-8", "pill-dark-C"
                // from "C".
                const QString name = view + QLatin1Char('-') + theme + QLatin1Char('-') +
                                     language.section(QLatin1Char('.'), 0, 0);
                QTest::newRow(qPrintable(name)) << view << theme << language;
            }
        }
    }
}

void TestTunebeadScreenshots::screenshot()
{
    QFETCH(QString, view);
    QFETCH(QString, theme);
    QFETCH(QString, language);

    // Named like the row, e.g. tunebead-expanded-light-C.png.
    const QString file =
        QDir(m_outputDir)
            .filePath(QStringLiteral("tunebead-%1-%2-%3.png")
                          .arg(view, theme, language.section(QLatin1Char('.'), 0, 0)));
    // A file left by an earlier run would otherwise pass the image checks even if dock-preview
    // wrote nothing.
    QFile::remove(file);
    QStringList arguments = {QStringLiteral("--strict"), QStringLiteral("--applet"), kPluginId,
                             QStringLiteral("--theme"), theme, QStringLiteral("--screenshot"), file,
                             // Long enough for a position poll to bring the lyric line.
                             QStringLiteral("--wait"), QStringLiteral("2500")};
    // The vertical pill is the same applet in a dock placed on the left.
    if (view == QLatin1String("pill-vertical"))
        arguments << QStringLiteral("--position") << QStringLiteral("left");
    // The expanded player is the applet's popup, opened by its id.
    if (view == QLatin1String("expanded"))
        arguments << QStringLiteral("--popup") << kPluginId;

    QProcess preview;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides any locale category inherited from the environment; LANG covers code that
    // reads only LANG.
    environment.insert(QStringLiteral("LANG"), language);
    environment.insert(QStringLiteral("LC_ALL"), language);
    // Build-time paths, so dock-preview loads this build's plugin and package.
    environment.insert(QStringLiteral("DDE_SHELL_PLUGIN_PATH"), QStringLiteral(DOCK_PLUGIN_DIR));
    environment.insert(QStringLiteral("DDE_SHELL_PACKAGE_PATH"), QStringLiteral(DOCK_PACKAGE_DIR));
    // Under the sanitizers dock-preview's own shutdown leaks are its tests' business, not this
    // one's (it leaks with any applet); everything else stays checked.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":detect_leaks=0"));
    preview.setProcessEnvironment(environment);
    preview.start(QStringLiteral(DOCK_PREVIEW_PROGRAM), arguments);
    // A timeout fails the row.
    QVERIFY(preview.waitForFinished(kPreviewTimeoutMs));
    const QByteArray errors = preview.readAllStandardError();
    // A crash or a non-zero exit fails the row, with stderr as the message.
    QVERIFY2(preview.exitStatus() == QProcess::NormalExit && preview.exitCode() == 0,
             errors.constData());
    // Any mention of qml or QML in stderr, such as a QML warning, fails the row even when the exit
    // code is 0.
    QVERIFY2(!errors.contains("qml") && !errors.contains("QML"), errors.constData());

    const QImage image(file);
    QVERIFY2(!image.isNull(), qPrintable(file));
    // A blank or truncated capture smaller than 40×40 px fails.
    QVERIFY(image.width() >= 40 && image.height() >= 40);
    qInfo().noquote() << "screenshot" << file;
}

QTEST_GUILESS_MAIN(TestTunebeadScreenshots)

#include "tst_tunebeadscreenshots.moc"
