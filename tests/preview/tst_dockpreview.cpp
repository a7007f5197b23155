/*
 * Runs the dock-preview program as a child process through PreviewRun and checks what it reports:
 * exit codes, messages on standard error, JSON status and layout lines on standard output, and the
 * pixels of its screenshots. Most tests write throwaway packages (a metadata.json and a main.qml)
 * under one shared temporary directory. They then point the preview's package path at that root
 * and its plugin path at the test plugin directory. The last two tests use the staging directories
 * of the real applets instead, and they start an mpv player once through ensurePlayer, which stays
 * up for the rest of the run. initTestCase must succeed first, because several tests reuse the
 * vivid package root it writes.
 */
#include "mpvplayer.h"
#include "previewrun.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Package id of the vivid package written by initTestCase; tests pass it to --applet and --popup
// and expect it in status lines.
const QString kTestApplet = QStringLiteral("test.applet.good");
// Ids of the two applets found in the staging directories; ourAppletsDrawOnTheBar sorts the ids it
// finds drawn, so kGaugelet sorts before kTunebead in its expected list.
const QString kTunebead = QStringLiteral("org.deepin.ds.dock.tunebead");
const QString kGaugelet = QStringLiteral("org.deepin.ds.dock.gaugelet");

// Fills its item with a colour the bar never has, and has a popup of a known size.
const QByteArray kVividQml = QByteArrayLiteral(R"(
import QtQuick
import org.deepin.ds 1.0
import org.deepin.ds.dock 1.0
AppletItem {
    readonly property int dockSize: Panel.rootObject.dockSize
    implicitWidth: Panel.position % 2 === 1 ? dockSize * 0.8 : dockSize * 1.6
    implicitHeight: Panel.position % 2 === 1 ? dockSize * 1.6 : dockSize * 0.8
    Rectangle { anchors.fill: parent; color: "#ff00ff" }
    PanelPopup {
        width: 120
        height: 80
        Rectangle { anchors.fill: parent; color: "#00ff00" }
    }
}
)");

// Builds the default metadata.json text: a Plugin object with a version, the given id, main.qml as
// its Url and org.deepin.ds.dock as its Parent. The two adjacent raw literals join into one string
// before arg() fills %1.
QString metadataJson(const QString &pluginId)
{
    return QStringLiteral(R"({"Plugin": {"Version": "1.0", "Id": "%1", "Url": "main.qml",)"
                          R"( "Parent": "org.deepin.ds.dock"}})")
        .arg(pluginId);
}

// Returns true only when the whole content was written.
bool writeFile(const QString &path, const QByteArray &content)
{
    // The mkpath result is ignored, so a missing parent shows up as open() failing instead.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // For QFile, WriteOnly alone truncates, so rewriting a package in a reused root replaces the
    // old content.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A package root holding one package: metadata.json and the given main.qml.
bool writePackage(const QString &root, const QString &pluginId, const QByteArray &mainQml,
                  const QByteArray &metadata = QByteArray())
{
    // The package directory is root/pluginId, so several packages can share one root.
    const QString dir = QDir(root).filePath(pluginId);
    // A null metadata (the default) writes metadataJson's text, while given bytes, even broken
    // JSON, are written as they are. A null mainQml leaves main.qml out, and && stops at the first
    // failed write.
    return writeFile(dir + QStringLiteral("/metadata.json"),
                     metadata.isNull() ? metadataJson(pluginId).toUtf8() : metadata) &&
           (mainQml.isNull() || writeFile(dir + QStringLiteral("/main.qml"), mainQml));
}

// Missing keys read as 0. toAlignedRect rounds outward to whole pixels: x 10.5 with width 20 spans
// 10.5 to 30.5 and becomes x 10, width 21.
QRect rectOf(const QJsonObject &json)
{
    return QRectF(json.value(QStringLiteral("x")).toDouble(),
                  json.value(QStringLiteral("y")).toDouble(),
                  json.value(QStringLiteral("width")).toDouble(),
                  json.value(QStringLiteral("height")).toDouble())
        .toAlignedRect();
}

} // namespace

// Each private slot is one QtTest case, run in declaration order; a slot with a _data twin runs
// once per row that twin adds.
class TestDockPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void badCommandLineExitsTwo_data();
    void badCommandLineExitsTwo();
    void helpExitsZero();
    void noAppletLoadsExitsOne_data();
    void noAppletLoadsExitsOne();
    void refusedAppletIsReportedAndOthersRun();

    void qmlFaultsExitThreeUnderStrict_data();
    void qmlFaultsExitThreeUnderStrict();
    void qmlFaultsArePrintedAndThePreviewGoesOn_data();
    void qmlFaultsArePrintedAndThePreviewGoesOn();

    void listNamesEveryPackageAndWhyAnyWasRefused();

    void statusLinesCarryTheAppletsProperties();
    void packageTranslationsFollowTheLocale_data();
    void packageTranslationsFollowTheLocale();

    void screenshotShowsTheBarWithItsItems_data();
    void screenshotShowsTheBarWithItsItems();
    void screenshotOfAnOpenPopup();

    void ourAppletsDrawOnTheBar_data();
    void ourAppletsDrawOnTheBar();
    void ourAppletsReportPlayerAndLoadInStatusLines();

private:
    QString faultRoot(const QString &fault) const;
    // mpv playing on the private bus, started on first use; false when it cannot play.
    bool ensurePlayer();

    // Holds every package root, screenshot and the player's working path; removed with the test
    // object.
    QTemporaryDir m_dir;
    QString m_vividRoot;
    // Null until the first ensurePlayer call, then kept for every later test.
    std::unique_ptr<MpvPlayer> m_player;
};

// If a check fails here, QtTest runs none of the remaining test functions, which is what the tests
// that rely on m_vividRoot need.
void TestDockPreview::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_vividRoot = m_dir.filePath(QStringLiteral("vivid"));
    QVERIFY(writePackage(m_vividRoot, kTestApplet, kVividQml));
}

void TestDockPreview::badCommandLineExitsTwo_data()
{
    // Each row gives arguments the preview must reject and a fragment expected in standard error,
    // matched with contains() so it need not be the whole message.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << u"Unknown option"_s;
    QTest::newRow("bad position") << QStringList{u"--position"_s, u"middle"_s}
                                  << u"--position takes"_s;
    QTest::newRow("bad theme") << QStringList{u"--theme"_s, u"blue"_s} << u"--theme takes"_s;
    QTest::newRow("dock size not a number")
        << QStringList{u"--dock-size"_s, u"big"_s} << u"--dock-size"_s;
    // Zero is refused as well as text that is no number.
    QTest::newRow("dock size zero") << QStringList{u"--dock-size"_s, u"0"_s} << u"--dock-size"_s;
    QTest::newRow("wait negative")
        << QStringList{u"--screenshot"_s, u"x.png"_s, u"--wait"_s, u"-5"_s} << u"--wait"_s;
    // --popup is refused without --screenshot, and also when the applet it names is not one being
    // shown.
    QTest::newRow("popup without screenshot")
        << QStringList{u"--popup"_s, kTestApplet} << u"--popup"_s;
    QTest::newRow("popup of an applet not shown")
        << QStringList{u"--screenshot"_s, u"x.png"_s, u"--popup"_s, u"other"_s} << u"--popup"_s;
    // --status and --list together are an error: the modes exclude each other.
    QTest::newRow("two modes") << QStringList{u"--status"_s, u"--list"_s} << u"exclude"_s;
    QTest::newRow("stray argument") << QStringList{u"stray"_s} << u"unexpected argument"_s;
    QTest::newRow("missing value") << QStringList{u"--applet"_s} << u"Missing value"_s;
}

void TestDockPreview::badCommandLineExitsTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    PreviewRun preview(QStringLiteral(DOCK_TEST_PLUGIN_DIR), m_vividRoot);
    // run() returning true only means the process ended within the timeout; the exit code is
    // checked on its own.
    QVERIFY(preview.run(arguments));
    // Exit code 2 marks a rejected command line.
    QCOMPARE(preview.exitCode(), 2);
    const QString error = QString::fromUtf8(preview.standardError());
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestDockPreview::helpExitsZero()
{
    PreviewRun preview(QStringLiteral(DOCK_TEST_PLUGIN_DIR), m_vividRoot);
    QVERIFY(preview.run({QStringLiteral("--help")}));
    QCOMPARE(preview.exitCode(), 0);
    // Help goes to standard output with exit code 0, and every option must appear in it.
    for (const char *option : {"--position", "--theme", "--dock-size", "--applet", "--list",
                               "--screenshot", "--wait", "--popup", "--status", "--strict"})
        QVERIFY2(preview.standardOutput().contains(option), option);
}

void TestDockPreview::noAppletLoadsExitsOne_data()
{
    QTest::addColumn<QStringList>("applets");
    QTest::addColumn<QStringList>("reasons");

    // Each row names the applets to request and the reasons expected in standard error; the last
    // row checks that all of the reasons appear when every applet fails.
    QTest::newRow("load() fails") << QStringList{u"test.applet.loadfails"_s}
                                  << QStringList{u"load() returned false"_s};
    QTest::newRow("no such package") << QStringList{u"test.applet.nowhere"_s}
                                     << QStringList{u"no package test.applet.nowhere"_s};
    QTest::newRow("wrong interface id")
        << QStringList{u"test.applet.wrongiid"_s} << QStringList{u"has interface id"_s};
    QTest::newRow("every one fails")
        << QStringList{u"test.applet.initfails"_s, u"test.applet.loadfails"_s}
        << QStringList{u"init() returned false"_s, u"load() returned false"_s};
}

void TestDockPreview::noAppletLoadsExitsOne()
{
    QFETCH(QStringList, applets);
    QFETCH(QStringList, reasons);

    const QString root = m_dir.filePath(QStringLiteral("failing"));
    // A package is written for every applet except test.applet.nowhere, so that one is reported as
    // having no package. All rows share the root "failing", so packages from earlier rows stay on
    // disk but are not requested.
    for (const QString &applet : std::as_const(applets)) {
        if (applet != QLatin1String("test.applet.nowhere"))
            QVERIFY(writePackage(root, applet, kVividQml));
    }
    QStringList arguments{QStringLiteral("--status")};
    for (const QString &applet : std::as_const(applets))
        arguments << QStringLiteral("--applet") << applet;

    PreviewRun preview(QStringLiteral(DOCK_TEST_PLUGIN_DIR), root);
    QVERIFY(preview.run(arguments));
    // Exit code 1 means no requested applet could be shown.
    QCOMPARE(preview.exitCode(), 1);
    const QString error = QString::fromUtf8(preview.standardError());
    for (const QString &reason : std::as_const(reasons))
        QVERIFY2(error.contains(reason), qPrintable(error));
    // When nothing loads, no status line is printed at all.
    QVERIFY(preview.standardOutput().isEmpty());
}

void TestDockPreview::refusedAppletIsReportedAndOthersRun()
{
    const QString root = m_dir.filePath(QStringLiteral("mixed"));
    QVERIFY(writePackage(root, kTestApplet, kVividQml));
    QVERIFY(writePackage(root, QStringLiteral("test.applet.initfails"), kVividQml));

    PreviewRun preview(QStringLiteral(DOCK_TEST_PLUGIN_DIR), root);
    QVERIFY(preview.start(
        {u"--status"_s, u"--applet"_s, u"test.applet.initfails"_s, u"--applet"_s, kTestApplet}));
    // The first status line must come from the applet that loaded, since the refused one never
    // reports.
    const QJsonObject line = preview.nextJsonLine();
    QCOMPARE(line.value(QStringLiteral("applet")).toString(), kTestApplet);
    // terminate() sends SIGTERM; exit code 0 shows that a preview ended this way counts as a clean
    // end.
    QVERIFY(preview.terminate());
    QCOMPARE(preview.exitCode(), 0);
    const QString error = QString::fromUtf8(preview.standardError());
    QVERIFY2(error.contains(QStringLiteral(
                 "cannot load applet \"test.applet.initfails\": init() returned false")),
             qPrintable(error));
    // The refused id appears only on standard error, never in status output.
    QVERIFY(!preview.standardOutput().contains("test.applet.initfails"));
}

void TestDockPreview::qmlFaultsExitThreeUnderStrict_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("mainQml");
    QTest::addColumn<QString>("message");
    // appletRuns is true for the three faults raised while bindings are evaluated, where the
    // applet still reports status, and false for the import and root faults, where it is refused.
    QTest::addColumn<bool>("appletRuns");

    // The import lines prepended to each faulty AppletItem body.
    const QByteArray header =
        QByteArrayLiteral("import QtQuick\nimport org.deepin.ds 1.0\nimport org.deepin.ds.dock "
                          "1.0\n");
    QTest::newRow("reference error")
        << u"reference"_s << header + "AppletItem { implicitWidth: noSuchName }"
        << u"ReferenceError: noSuchName is not defined"_s << true;
    QTest::newRow("type error")
        << u"type"_s << header + "AppletItem { implicitWidth: Panel.rootObject.noSuchItem.width }"
        << u"TypeError"_s << true;
    // Each size depends on the other, so evaluating either one loops.
    QTest::newRow("binding loop")
        << u"loop"_s
        << header + "AppletItem { implicitWidth: implicitHeight + 1; implicitHeight: "
                    "implicitWidth + 1 }"
        << u"Binding loop detected"_s << true;
    QTest::newRow("failed import")
        << u"import"_s << QByteArray("import QtQuick\nimport NoSuchModule 1.0\nItem {}")
        << u"module \"NoSuchModule\" is not installed"_s << false;
    QTest::newRow("root not an applet item")
        << u"root"_s << QByteArray("import QtQuick\nItem {}") << u"is not an AppletItem"_s << false;
}

// Under --strict any of these faults gives exit code 3. The preview must also end on its own,
// because run() only returns true when the process exits within its timeout, even though --status
// otherwise keeps running until terminated.
void TestDockPreview::qmlFaultsExitThreeUnderStrict()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, mainQml);
    QFETCH(QString, message);

    // The same root is used by the non-strict test for the same fault; writePackage rewrites
    // main.qml each time.
    const QString root = faultRoot(fault);
    QVERIFY(writePackage(root, kTestApplet, mainQml));
    PreviewRun preview(QStringLiteral(DOCK_TEST_PLUGIN_DIR), root);
    QVERIFY(preview.run({u"--strict"_s, u"--status"_s, u"--applet"_s, kTestApplet}));
    QCOMPARE(preview.exitCode(), 3);
    const QString error = QString::fromUtf8(preview.standardError());
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestDockPreview::qmlFaultsArePrintedAndThePreviewGoesOn_data()
{
    // Both QML fault tests use the same rows; only the non-strict test reads appletRuns.
    qmlFaultsExitThreeUnderStrict_data();
}

void TestDockPreview::qmlFaultsArePrintedAndThePreviewGoesOn()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, mainQml);
    QFETCH(QString, message);
    QFETCH(bool, appletRuns);

    const QString root = faultRoot(fault);
    QVERIFY(writePackage(root, kTestApplet, mainQml));
    PreviewRun preview(QStringLiteral(DOCK_TEST_PLUGIN_DIR), root);
    // start() leaves the preview running, so status lines can be read while it runs.
    QVERIFY(preview.start({u"--status"_s, u"--applet"_s, kTestApplet}));
    if (appletRuns) {
        QCOMPARE(preview.nextJsonLine().value(QStringLiteral("applet")).toString(), kTestApplet);
        QVERIFY(preview.terminate());
        QCOMPARE(preview.exitCode(), 0);
    } else {
        // The only applet is refused: nothing to show.
        QVERIFY(preview.finish());
        QCOMPARE(preview.exitCode(), 1);
    }
    const QString error = QString::fromUtf8(preview.standardError());
    // The fault message reaches standard error in both branches, strict or not.
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestDockPreview::listNamesEveryPackageAndWhyAnyWasRefused()
{
    // Two package roots, to check how the same id in both is reported.
    const QString first = m_dir.filePath(QStringLiteral("list-first"));
    const QString second = m_dir.filePath(QStringLiteral("list-second"));
    QVERIFY(writePackage(first, kTestApplet, kVividQml));
    // Truncated JSON, reported as malformed.
    QVERIFY(writePackage(first, QStringLiteral("test.applet.malformed"), kVividQml,
                         QByteArrayLiteral("{\"Plugin\": ")));
    QVERIFY(writePackage(first, QStringLiteral("test.applet.initfails"), kVividQml));
    // This package has metadata but is refused with no test.applet.absent.so found, as the
    // expected lines below show.
    QVERIFY(writePackage(first, QStringLiteral("test.applet.absent"), kVividQml));
    // A directory without metadata.json is not a package and gets no line in the listing.
    QVERIFY(QDir().mkpath(first + QStringLiteral("/not-a-package")));
    QVERIFY(writePackage(second, kTestApplet, kVividQml));

    // Roots are joined with ':' as a path list, first root first.
    PreviewRun preview(QStringLiteral(DOCK_TEST_PLUGIN_DIR), first + QLatin1Char(':') + second);
    QVERIFY(preview.run({QStringLiteral("--list")}));
    QCOMPARE(preview.exitCode(), 0);
    // The output ends with a newline, so split() leaves one empty element after the last line;
    // hence the +1 below.
    const QStringList lines = QString::fromUtf8(preview.standardOutput()).split(QLatin1Char('\n'));

    // Expected order: the first root's packages sorted by id, then the second root, whose copy of
    // test.applet.good is shadowed by the first.
    const QList<QStringList> expected = {
        {u"test.applet.absent"_s, first,
         u"refused: cannot load applet \"test.applet.absent\": no test.applet.absent.so in"_s},
        {kTestApplet, first, u"ok"_s},
        {u"test.applet.initfails"_s, first,
         u"refused: cannot load applet \"test.applet.initfails\": init() returned false"_s},
        {u"test.applet.malformed"_s, first,
         u"refused: cannot load applet \"test.applet.malformed\": malformed"_s},
        {kTestApplet, second, u"shadowed"_s},
    };
    QCOMPARE(lines.size(), expected.size() + 1);
    for (int i = 0; i < expected.size(); ++i) {
        // Each line has three tab-separated fields: id, package directory, status.
        const QStringList fields = lines.at(i).split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields.at(0), expected.at(i).at(0));
        // The second field is the package directory root/id, not the root.
        QCOMPARE(fields.at(1), QDir(expected.at(i).at(1)).filePath(expected.at(i).at(0)));
        // startsWith because a reason may go on past the expected text, as the absent reason does
        // after "in".
        QVERIFY2(fields.at(2).startsWith(expected.at(i).at(2)), qPrintable(lines.at(i)));
    }
}

void TestDockPreview::statusLinesCarryTheAppletsProperties()
{
    PreviewRun preview(QStringLiteral(DOCK_TEST_PLUGIN_DIR), m_vividRoot);
    QVERIFY(preview.start({u"--status"_s, u"--applet"_s, kTestApplet}));
    // Two lines are read so that a later status line is checked too, not only the first.
    for (int line = 0; line < 2; ++line) {
        const QJsonObject status = preview.nextJsonLine();
        QCOMPARE(status.value(QStringLiteral("applet")).toString(), kTestApplet);
        const QJsonObject properties = status.value(QStringLiteral("properties")).toObject();
        // The calls property records load before init, each tagged with the plugin id.
        QCOMPARE(properties.value(QStringLiteral("calls")).toArray(),
                 QJsonArray::fromStringList({u"load:"_s + kTestApplet, u"init:"_s + kTestApplet}));
        QCOMPARE(properties.value(QStringLiteral("pluginId")).toString(), kTestApplet);
        QCOMPARE(properties.value(QStringLiteral("visible")).toBool(), true);
        QCOMPARE(properties.value(QStringLiteral("supported")).toBool(), true);
        // Only the id's presence is checked, since its value is not fixed.
        QVERIFY(!properties.value(QStringLiteral("id")).toString().isEmpty());
        // Objects are left out.
        QVERIFY(!properties.contains(QStringLiteral("rootObject")));
    }
    QVERIFY(preview.terminate());
    QCOMPARE(preview.exitCode(), 0);
}

// The English row gets no English .qm file, so qsTr returns the source text unchanged.
void TestDockPreview::packageTranslationsFollowTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("Chinese") << u"zh_CN.UTF-8"_s << u"你好，任务栏"_s;
    QTest::newRow("English") << u"en_US.UTF-8"_s << u"Hello dock"_s;
}

// The package's translations/ are loaded for the locale before its QML is created.
void TestDockPreview::packageTranslationsFollowTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);

    const QString root = m_dir.filePath(QStringLiteral("translated"));
    // The QML sets the applet's objectName from qsTr on completion, and the status line reports
    // objectName.
    QVERIFY(writePackage(root, kTestApplet,
                         QByteArrayLiteral("import QtQuick\nimport org.deepin.ds 1.0\n"
                                           "AppletItem { Component.onCompleted: "
                                           "Applet.objectName = qsTr(\"Hello dock\") }")));
    // The .qm file goes into the package's translations directory, named after the package id and
    // the language.
    const QString qm = root + u"/test.applet.good/translations/test.applet.good_zh_CN.qm"_s;
    // QFile::copy will not overwrite an existing file, and the second row reuses this root, so the
    // old copy is removed first.
    QFile::remove(qm);
    QVERIFY(QDir().mkpath(QFileInfo(qm).absolutePath()));
    QVERIFY(QFile::copy(QStringLiteral(DOCK_TEST_TRANSLATION), qm));

    PreviewRun preview(QStringLiteral(DOCK_TEST_PLUGIN_DIR), root);
    // LC_ALL chooses the locale; LANGUAGE is set empty so only LC_ALL decides it.
    preview.setEnvironmentValue(QStringLiteral("LC_ALL"), locale);
    preview.setEnvironmentValue(QStringLiteral("LANGUAGE"), QString());
    // --strict makes any QML fault while loading the translated package end the run.
    QVERIFY(preview.start({u"--strict"_s, u"--status"_s, u"--applet"_s, kTestApplet}));
    const QJsonObject properties =
        preview.nextJsonLine().value(QStringLiteral("properties")).toObject();
    QCOMPARE(properties.value(QStringLiteral("objectName")).toString(), text);
    QVERIFY(preview.terminate());
}

void TestDockPreview::screenshotShowsTheBarWithItsItems_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("dockSize");

    // Eight rows: every position with both themes; light rows use size 48 and dark rows use 64.
    for (const char *position : {"top", "right", "bottom", "left"}) {
        for (const char *theme : {"light", "dark"}) {
            QTest::addRow("%s %s", position, theme)
                << QString::fromLatin1(position) << QString::fromLatin1(theme)
                << (qstrcmp(theme, "light") == 0 ? 48 : 64);
        }
    }
}

void TestDockPreview::screenshotShowsTheBarWithItsItems()
{
    QFETCH(QString, position);
    QFETCH(QString, theme);
    QFETCH(int, dockSize);

    // Each row writes its own screenshot, named after position and theme.
    const QString file = m_dir.filePath(QStringLiteral("bar-%1-%2.png").arg(position, theme));
    PreviewRun preview(QStringLiteral(DOCK_TEST_PLUGIN_DIR), m_vividRoot);
    // --wait 0 asks for the screenshot without extra delay.
    QVERIFY(preview.run({u"--strict"_s, u"--screenshot"_s, file, u"--wait"_s, u"0"_s, u"--applet"_s,
                         kTestApplet, u"--position"_s, position, u"--theme"_s, theme,
                         u"--dock-size"_s, QString::number(dockSize)}));
    QCOMPARE(preview.exitCode(), 0);

    // run() has already waited for the preview to end; the layout JSON is the first line it
    // printed.
    const QJsonObject layout = preview.nextJsonLine();
    const QRect bar = rectOf(layout.value(QStringLiteral("bar")).toObject());
    const bool vertical = position == QLatin1String("left") || position == QLatin1String("right");
    // Bar thickness is the dock size across the bar: its height for top and bottom, its width for
    // left and right. Example: "left dark" needs a bar 64 wide.
    QCOMPARE(vertical ? bar.width() : bar.height(), dockSize);
    const QImage image(file);
    // The screenshot covers exactly the bar.
    QCOMPARE(image.size(), bar.size());

    const QJsonArray items = layout.value(QStringLiteral("items")).toArray();
    QCOMPARE(items.size(), 1);
    const QRect item = rectOf(items.at(0).toObject());
    QVERIFY(bar.contains(item));
    // The centre of the item must show the vivid magenta fill.
    QCOMPARE(image.pixelColor(item.center()), QColor(0xff, 0x00, 0xff));
    // A corner of the bar shows the theme's background, not the item.
    const QColor background = image.pixelColor(0, 0);
    QVERIFY(background != QColor(0xff, 0x00, 0xff));
    // Dark theme means a corner lightness below 128; light theme means 128 or more.
    QCOMPARE(background.lightness() < 128, theme == QLatin1String("dark"));
}

// With --popup the screenshot shows the open popup only.
void TestDockPreview::screenshotOfAnOpenPopup()
{
    const QString file = m_dir.filePath(QStringLiteral("popup.png"));
    PreviewRun preview(QStringLiteral(DOCK_TEST_PLUGIN_DIR), m_vividRoot);
    QVERIFY(preview.run({u"--strict"_s, u"--screenshot"_s, file, u"--wait"_s, u"0"_s, u"--applet"_s,
                         kTestApplet, u"--popup"_s, kTestApplet}));
    QCOMPARE(preview.exitCode(), 0);
    const QImage image(file);
    // The image size is the PanelPopup's 120 by 80, and its centre pixel (60, 40) shows the green
    // fill.
    QCOMPARE(image.size(), QSize(120, 80));
    QCOMPARE(image.pixelColor(60, 40), QColor(0x00, 0xff, 0x00));
}

void TestDockPreview::ourAppletsDrawOnTheBar_data()
{
    // Same eight position, theme and size rows as the vivid bar test.
    screenshotShowsTheBarWithItsItems_data();
}

// Both applets as a user sees them: the media pill shows while mpv plays.
void TestDockPreview::ourAppletsDrawOnTheBar()
{
    QFETCH(QString, position);
    QFETCH(QString, theme);
    QFETCH(int, dockSize);
    REQUIRE_PRIVATE_BUS();
    // ensurePlayer creates m_player before starting it, so errorString can be read here even on
    // failure.
    QVERIFY2(ensurePlayer(), qPrintable(m_player->errorString()));

    const QString file = m_dir.filePath(QStringLiteral("ours-%1-%2.png").arg(position, theme));
    // No --applet is passed, so the preview chooses applets from the staging paths; the test then
    // requires exactly gaugelet and tunebead to draw.
    PreviewRun preview(QStringLiteral(DOCK_PLUGIN_STAGING_DIR),
                       QStringLiteral(DOCK_PACKAGE_STAGING_DIR));
    // Under the sanitizers: Qt 6.4's software scene graph hands the textures of rendered Image
    // items to deleteLater() while the process exits, after the event loop, so LeakSanitizer
    // finds them; the rest of the sanitizers stay on.
    if (qEnvironmentVariableIsSet("ASAN_OPTIONS")) {
        // Appends to the inherited options, so only leak detection is switched off.
        preview.setEnvironmentValue(QStringLiteral("ASAN_OPTIONS"),
                                    qEnvironmentVariable("ASAN_OPTIONS") +
                                        QStringLiteral(":detect_leaks=0"));
    }
    // A 1500 wait is passed here, where the vivid tests pass 0.
    QVERIFY(preview.run({u"--strict"_s, u"--screenshot"_s, file, u"--wait"_s, u"1500"_s,
                         u"--position"_s, position, u"--theme"_s, theme, u"--dock-size"_s,
                         QString::number(dockSize)}));
    // On failure the preview's standard error becomes the message.
    QVERIFY2(preview.exitCode() == 0, preview.standardError().constData());

    const QJsonObject layout = preview.nextJsonLine();
    const QRect bar = rectOf(layout.value(QStringLiteral("bar")).toObject());
    const bool vertical = position == QLatin1String("left") || position == QLatin1String("right");
    QCOMPARE(vertical ? bar.width() : bar.height(), dockSize);
    // Converted to ARGB32 so pixel() returns comparable QRgb values whatever format the file was
    // loaded in.
    const QImage image = QImage(file).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), bar.size());
    // The top-left corner is taken as the bar's background colour.
    const QRgb background = image.pixel(0, 0);

    QStringList drawn;
    const QJsonArray items = layout.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &value : items) {
        // Clipped to the image, so an item partly off the bar is still checked; an item wholly
        // outside fails, naming its applet.
        const QRect item = rectOf(value.toObject()).intersected(image.rect());
        QVERIFY2(!item.isEmpty(), qPrintable(value.toObject().value(u"applet"_s).toString()));
        bool differs = false;
        // The scan stops at the first pixel that differs from the background.
        for (int y = item.top(); y <= item.bottom() && !differs; ++y) {
            for (int x = item.left(); x <= item.right() && !differs; ++x)
                differs = image.pixel(x, y) != background;
        }
        // An item whose every pixel matches the background does not count as drawn.
        if (differs)
            drawn << value.toObject().value(QStringLiteral("applet")).toString();
    }
    drawn.sort();
    // Sorted so the comparison does not depend on item order.
    QCOMPARE(drawn, (QStringList{kGaugelet, kTunebead}));
}

void TestDockPreview::ourAppletsReportPlayerAndLoadInStatusLines()
{
    REQUIRE_PRIVATE_BUS();
    QVERIFY2(ensurePlayer(), qPrintable(m_player->errorString()));

    PreviewRun preview(QStringLiteral(DOCK_PLUGIN_STAGING_DIR),
                       QStringLiteral(DOCK_PACKAGE_STAGING_DIR));
    QVERIFY(preview.start({u"--status"_s}));
    bool mediaPlaying = false;
    bool loadRead = false;
    // One deadline covers the whole loop; each read gets only the time left, so the loop ends
    // within 20 seconds.
    const QDeadlineTimer deadline(20000);
    while (!(mediaPlaying && loadRead) && !deadline.hasExpired()) {
        // After a timeout nextJsonLine returns an empty object, whose empty applet matches neither
        // branch.
        const QJsonObject line = preview.nextJsonLine(static_cast<int>(deadline.remainingTime()));
        const QJsonObject properties = line.value(QStringLiteral("properties")).toObject();
        const QString applet = line.value(QStringLiteral("applet")).toString();
        if (applet == kTunebead) {
            // Assigned, not accumulated: a later tunebead line that is no longer Playing clears
            // the flag again.
            mediaPlaying =
                properties.value(QStringLiteral("title")).toString() == MpvPlayer::kTitle &&
                properties.value(QStringLiteral("playbackStatus")).toString() ==
                    QLatin1String("Playing");
        } else if (applet == kGaugelet) {
            const QJsonValue cpu = properties.value(QStringLiteral("cpuUsage"));
            // cpuUsage must be a JSON number from 0 to 100.
            loadRead = cpu.isDouble() && cpu.toDouble() >= 0 && cpu.toDouble() <= 100;
        }
    }
    // On failure the last 2000 bytes of status output show what was read.
    QVERIFY2(mediaPlaying, preview.standardOutput().right(2000).constData());
    QVERIFY2(loadRead, preview.standardOutput().right(2000).constData());
    QVERIFY(preview.terminate());
    QCOMPARE(preview.exitCode(), 0);
}

bool TestDockPreview::ensurePlayer()
{
    // Later calls never restart mpv; they succeed only when the first start left an empty
    // errorString.
    if (m_player)
        return m_player->errorString().isEmpty();
    m_player = std::make_unique<MpvPlayer>();
    // The player gets the shared temporary directory as its working path.
    return m_player->start(m_dir.path());
}

QString TestDockPreview::faultRoot(const QString &fault) const
{
    // Shared by both QML fault tests for the same fault; "loop", for example, gives
    // <temp>/fault-loop.
    return m_dir.filePath(QStringLiteral("fault-") + fault);
}

// The test process itself needs only QCoreApplication; the preview runs as a separate child
// process.
QTEST_GUILESS_MAIN(TestDockPreview)
#include "tst_dockpreview.moc"
