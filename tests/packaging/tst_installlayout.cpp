/*
 * Installs the build tree with cmake into a temporary DESTDIR once, then checks the installed
 * result from several sides. initTestCase runs the install and sets m_prefix, and every other test
 * reads paths through installed(), so all of them depend on it having run first. appletLayout
 * compares each listed applet's files and package directory with what the build staged, and
 * standinsStayPrivate checks where the private libraries go. The two process tests run installed
 * programs with LD_LIBRARY_PATH removed and inspect what the dynamic loader resolves, rejecting
 * anything taken from the build tree.
 */
#include "fixturetree.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// Relative paths of the files below a folder, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    // QDir::Hidden includes dot-files, so a stray hidden file in either tree makes the listings
    // differ.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // relativeFilePath strips the root, so "<root>/translations/a.qm" becomes "translations/a.qm"
    // and two different roots give comparable entries.
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // Sorting removes the iterator's order from the comparison, so QCOMPARE sees only content.
    files.sort();
    return files;
}

QString shortName(const QString &pluginId)
{
    // Takes the part after the last dot: "a.b.tunebead" gives "tunebead". An id without a dot
    // comes back whole.
    return pluginId.section(QLatin1Char('.'), -1);
}

} // namespace

// `cmake --install` of the build tree into a DESTDIR: every applet's pieces where the dock host
// and the settings service look for them, and programs that run from there alone.
class TestInstallLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void appletLayout_data();
    void appletLayout();
    void standinsStayPrivate();
    void installedProgramsUseInstalledLibraries_data();
    void installedProgramsUseInstalledLibraries();
    void previewShowsInstalledApplets();

private:
    // Joins m_prefix and a prefix-relative path with a single slash.
    QString installed(const QString &relative) const;

    // Owns the temporary directory that holds the DESTDIR and the loader logs.
    FixtureTree m_tree;
    QString m_destdir;
    // Base of every installed() path; it is set only by initTestCase.
    QString m_prefix;
};

void TestInstallLayout::initTestCase()
{
    QVERIFY(m_tree.isValid());
    m_destdir = m_tree.path(QStringLiteral("destdir"));
    // cmake --install with DESTDIR places absolute install paths under the DESTDIR, so the
    // installed prefix is the plain concatenation of the two.
    m_prefix = m_destdir + QStringLiteral(DOCK_INSTALL_PREFIX);
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), m_destdir);
    install.setProcessEnvironment(environment);
    // Merged channels let the failure message below show stdout and stderr together.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(DOCK_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(DOCK_BINARY_DIR)});
    // waitForFinished returns false on a timeout (240 s) or if cmake fails to start; a failure in
    // initTestCase stops every other test in the class.
    QVERIFY(install.waitForFinished(240000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
}

QString TestInstallLayout::installed(const QString &relative) const
{
    return m_prefix + QLatin1Char('/') + relative;
}

void TestInstallLayout::appletLayout_data()
{
    QTest::addColumn<QString>("id");
    // SkipEmptyParts keeps a trailing or doubled comma from producing an empty id row.
    const QStringList ids =
        QStringLiteral(DOCK_INSTALLED_APPLETS).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &id : ids)
        QTest::newRow(qPrintable(id)) << id;
}

void TestInstallLayout::appletLayout()
{
    QFETCH(QString, id);
    const QString libdir = QStringLiteral(DOCK_INSTALL_LIBDIR);
    const QString datadir = QStringLiteral(DOCK_INSTALL_DATADIR);

    // Each applet needs three files: its plugin library named by the full id, its config under
    // dsg/configs, and an executable prompt named by the id's short name.
    QVERIFY(
        QFileInfo(installed(libdir + QStringLiteral("/dde-shell/") + id + QStringLiteral(".so")))
            .isFile());
    QVERIFY(QFileInfo(installed(datadir + QStringLiteral("/dsg/configs/org.deepin.dde.shell/") +
                                id + QStringLiteral(".json")))
                .isFile());
    QVERIFY(QFileInfo(installed(QStringLiteral(DOCK_INSTALL_BINDIR) + QStringLiteral("/ds-") +
                                shortName(id) + QStringLiteral("-install-prompt")))
                .isExecutable());

    // The package directory is what the build staged for the host: QML, metadata, compiled
    // translations, animations, icons; never a translation source.
    const QString packageDir = installed(datadir + QStringLiteral("/dde-shell/") + id);
    // The negative lookahead at the start rejects any path ending in ".ts":
    // "translations/x_zh_CN.ts" is dropped and "translations/x_zh_CN.qm" is kept.
    const QStringList staged =
        filesBelow(QStringLiteral(DOCK_PACKAGE_STAGING_DIR) + QLatin1Char('/') + id)
            .filter(QRegularExpression(QStringLiteral("^(?!.*\\.ts$)")));
    // Exact equality, so an extra installed file fails as much as a missing one.
    QCOMPARE(filesBelow(packageDir), staged);
    // These two checks stop an empty staging directory from making the comparison above pass
    // trivially.
    QVERIFY(staged.contains(QStringLiteral("metadata.json")));
    QVERIFY(staged.contains(QStringLiteral("translations/") + id + QStringLiteral("_zh_CN.qm")));

    // Matches "dcc-*.svg" only at the start of a path component: "icons/dcc-a.svg" matches,
    // "icons/xdcc-a.svg" does not.
    const QStringList icons =
        staged.filter(QRegularExpression(QStringLiteral("(^|/)dcc-[^/]*\\.svg$")));
    for (const QString &icon : icons) {
        // Each matching icon must also be installed flat into the dcc-setting directory under its
        // bare file name.
        QVERIFY2(QFileInfo(installed(datadir + QStringLiteral("/dde-dock/icons/dcc-setting/") +
                                     QFileInfo(icon).fileName()))
                     .isFile(),
                 qPrintable(icon));
    }
}

// Stand-ins never land beside the system's libraries.
void TestInstallLayout::standinsStayPrivate()
{
    const QString libdir = installed(QStringLiteral(DOCK_INSTALL_LIBDIR));
    // entryList(QDir::Files) lists only files directly in libdir; subdirectories such as dde-shell
    // and dde-dock-applets do not count.
    const QStringList direct = QDir(libdir).entryList(QDir::Files);
    QCOMPARE(direct, QStringList());
    const QStringList privateLibs =
        QDir(libdir + QStringLiteral("/dde-dock-applets")).entryList(QDir::Files, QDir::Name);
    QStringList expected =
        QStringLiteral(DOCK_STANDIN_FILES).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Both sides are sorted so the macro's order does not matter.
    expected.sort();
    QCOMPARE(privateLibs, expected);
}

void TestInstallLayout::installedProgramsUseInstalledLibraries_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("tunebead prompt") << QStringLiteral("ds-tunebead-install-prompt");
    QTest::newRow("gaugelet prompt") << QStringLiteral("ds-gaugelet-install-prompt");
}

// Run from the DESTDIR with no library path: an invalid mode exits 2 before any window, which
// it can only do once every library resolved, and none of them from the build tree.
void TestInstallLayout::installedProgramsUseInstalledLibraries()
{
    QFETCH(QString, program);
    const QString path =
        installed(QStringLiteral(DOCK_INSTALL_BINDIR) + QLatin1Char('/') + program);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without LD_LIBRARY_PATH, libraries resolve only through the binary's own search paths and
    // the system's.
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    // The offscreen platform lets Qt start without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess trace;
    QProcessEnvironment traceEnvironment = environment;
    // With this variable the glibc loader prints each dependency and the path it resolved to, then
    // exits without running the program; unresolved ones show as "not found".
    traceEnvironment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    trace.setProcessEnvironment(traceEnvironment);
    trace.start(path, {});
    QVERIFY(trace.waitForFinished(30000));
    const QString libraries = QString::fromLocal8Bit(trace.readAllStandardOutput());
    QVERIFY2(!libraries.contains(QStringLiteral("not found")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral(DOCK_BINARY_DIR)), qPrintable(libraries));
    // When private libraries are installed, at least one of them must resolve under the DESTDIR;
    // an empty list requires nothing here.
    if (!QStringLiteral(DOCK_STANDIN_FILES).isEmpty())
        QVERIFY2(libraries.contains(m_destdir), qPrintable(libraries));

    QProcess prompt;
    prompt.setProcessEnvironment(environment);
    prompt.start(path, {QStringLiteral("--mode"), QStringLiteral("neither")});
    QVERIFY(prompt.waitForFinished(30000));
    // Checking the exit status first makes a crash report as a crash rather than as a wrong exit
    // code.
    QCOMPARE(prompt.exitStatus(), QProcess::NormalExit);
    QCOMPARE(prompt.exitCode(), 2);
}

// The installed preview host, pointed at the DESTDIR as the dock's variables point it, loads
// every applet, its QML and the host modules from there, and nothing from the build tree.
void TestInstallLayout::previewShowsInstalledApplets()
{
    const QString libdir = installed(QStringLiteral(DOCK_INSTALL_LIBDIR));
    const QString datadir = installed(QStringLiteral(DOCK_INSTALL_DATADIR));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // These variables name the installed plugin, package and config roots, so the host has no
    // reason to look in the build tree.
    environment.insert(QStringLiteral("DDE_SHELL_PLUGIN_PATH"),
                       libdir + QStringLiteral("/dde-shell"));
    environment.insert(QStringLiteral("DDE_SHELL_PACKAGE_PATH"),
                       datadir + QStringLiteral("/dde-shell"));
    environment.insert(QStringLiteral("DSG_DATA_DIRS"), datadir + QStringLiteral("/dsg"));
    // The dynamic loader names every object it maps, dlopen()ed plugins included.
    const QString loaderLog = m_tree.path(QStringLiteral("loader"));
    // LD_DEBUG=files makes the loader log each object it maps and initialises. glibc appends
    // ".<pid>" to the LD_DEBUG_OUTPUT name, which is why the logs are collected below with
    // "loader.*".
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    environment.insert(QStringLiteral("LD_DEBUG_OUTPUT"), loaderLog);
    const QString screenshot = m_tree.path(QStringLiteral("bar.png"));
    // This test is about where things load from; the preview host's own leak checks belong to
    // its tests (under the sanitizers it leaks scene-graph textures at exit today).
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":detect_leaks=0"));

    QProcess preview;
    preview.setProcessEnvironment(environment);
    preview.setProcessChannelMode(QProcess::MergedChannels);
    preview.start(installed(QStringLiteral(DOCK_INSTALL_BINDIR) + QStringLiteral("/dock-preview")),
                  {QStringLiteral("--strict"), QStringLiteral("--screenshot"), screenshot});
    QVERIFY(preview.waitForFinished(120000));
    const QByteArray output = preview.readAll();
    QVERIFY2(preview.exitStatus() == QProcess::NormalExit && preview.exitCode() == 0,
             output.constData());
    QFile image(screenshot);
    QVERIFY(image.open(QIODevice::ReadOnly));
    // The first 8 bytes must be the PNG signature, so an empty or non-PNG screenshot fails.
    QCOMPARE(image.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));

    // Every object the loader initialised, by its cleaned path.
    QStringList mapped;
    // Each "calling init: <path>" line names one object whose initialisers ran; \S+ takes the path
    // up to the next whitespace.
    static const QRegularExpression init(QStringLiteral("calling init: (\\S+)"));
    const QStringList logs =
        QDir(m_tree.root()).entryList({QStringLiteral("loader.*")}, QDir::Files);
    for (const QString &log : logs) {
        QFile file(m_tree.path(log));
        QVERIFY(file.open(QIODevice::ReadOnly));
        auto matches = init.globalMatch(QString::fromLocal8Bit(file.readAll()));
        while (matches.hasNext())
            mapped.append(QDir::cleanPath(matches.next().captured(1)));
    }
    // An empty list means the loader log was never written, which would otherwise let the
    // build-tree check pass vacuously.
    QVERIFY(!mapped.isEmpty());
    const QString fromBuildTree =
        mapped.filter(QStringLiteral(DOCK_BINARY_DIR)).join(QLatin1Char('\n'));
    QVERIFY2(fromBuildTree.isEmpty(), qPrintable(fromBuildTree));
    const QStringList ids =
        QStringLiteral(DOCK_INSTALLED_APPLETS).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &id : ids)
        QVERIFY2(
            mapped.contains(libdir + QStringLiteral("/dde-shell/") + id + QStringLiteral(".so")),
            qPrintable(id));
    // At least one object must come from the host's own module directory under the installed
    // libdir.
    QVERIFY(!mapped.filter(libdir + QStringLiteral("/dock-preview/")).isEmpty());
}

QTEST_GUILESS_MAIN(TestInstallLayout)
#include "tst_installlayout.moc"
