/*
 * Checks the binary packages that scripts/package.sh left in DOCK_PACKAGES_DIR, an environment
 * variable of that name overriding the compiled path. Each applet's package must hold exactly a
 * list built from fixed paths plus, for the applets in DOCK_INSTALLED_APPLETS, the plugin library
 * and the files staged for it. Its dependency on the preview package, and its postinst, extracted
 * and run as "configure" without interaction, are checked too. The dpkg tools run through
 * QProcess, and any failure yields empty output, which the checks then see as missing.
 * initTestCase runs first: it skips everything when there is no preview package, and reads the
 * multiarch triplet used in library paths.
 */
#include "fixturetree.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

QString packagesDir()
{
    return qEnvironmentVariable("DOCK_PACKAGES_DIR", QStringLiteral(DOCK_PACKAGES_DIR));
}

QStringList listOf(const char *joined)
{
    return QString::fromUtf8(joined).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Standard output of a program, empty when it fails.
QString outputOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A run past 60 s, a crash or a non-zero exit all yield an empty string, the same as no
    // output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString multiarch()
{
    return outputOf(QStringLiteral("dpkg-architecture"), {QStringLiteral("-qDEB_HOST_MULTIARCH")})
        .trimmed();
}

// The .deb of a binary package as scripts/package.sh left it; empty when there is none.
QString debOf(const QString &package)
{
    // The underscore in the pattern keeps a longer package name, such as a "-dbgsym" one, from
    // matching. When several files match, the last in name order is taken.
    const QStringList debs =
        QDir(packagesDir())
            .entryList({package + QStringLiteral("_*.deb")}, QDir::Files, QDir::Name);
    return debs.isEmpty() ? QString() : packagesDir() + QLatin1Char('/') + debs.last();
}

// Paths of the regular files and links a .deb holds, as "usr/bin/x".
QStringList filesOf(const QString &deb)
{
    QStringList files;
    const QStringList lines =
        outputOf(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Matches the tar-style listing's trailing " ./path", with an optional " -> target" for links.
    // For example, a line ending in " ./usr/bin/x" yields "usr/bin/x".
    static const QRegularExpression path(QStringLiteral("\\s\\./(\\S+?)(\\s->.*)?$"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = path.match(line);
        // Directory lines begin with the 'd' of their mode string and are dropped, while links,
        // whose mode starts with 'l', stay. The result is sorted to compare with the sorted
        // expected list.
        if (match.hasMatch() && !line.startsWith(QLatin1Char('d')))
            files.append(match.captured(1));
    }
    files.sort();
    return files;
}

// Relative paths of every regular file under root, at any depth, in no particular order.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    return files;
}

} // namespace

// The binary packages scripts/package.sh built (CI builds them before the tests): each applet's
// package holds exactly its layout, and the stand-ins stay in the preview host's package.
class TestDebianPackages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void appletPackage_data();
    void appletPackage();
    void previewPackageCarriesStandins();

private:
    // The host multiarch triplet, the directory under usr/lib where the plugin library and the
    // preview's private libraries live.
    QString m_multiarch;
};

void TestDebianPackages::initTestCase()
{
    if (debOf(QStringLiteral("dde-dock-preview")).isEmpty())
        QSKIP("no packages in DOCK_PACKAGES_DIR; scripts/package.sh builds them");
    m_multiarch = multiarch();
    QVERIFY(!m_multiarch.isEmpty());
}

void TestDebianPackages::appletPackage_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("tunebead") << QStringLiteral("tunebead");
    QTest::newRow("gaugelet") << QStringLiteral("gaugelet");
}

void TestDebianPackages::appletPackage()
{
    QFETCH(QString, name);
    const QString package = QStringLiteral("dde-dock-") + name;
    const QString id = QStringLiteral("org.deepin.ds.dock.") + name;
    const QString deb = debOf(package);
    QVERIFY2(!deb.isEmpty(), qPrintable(package));

    const QString packageDir = QStringLiteral("usr/share/dde-shell/") + id + QLatin1Char('/');
    QStringList expected{
        QStringLiteral("usr/bin/ds-") + name + QStringLiteral("-install-prompt"),
        QStringLiteral("usr/share/dsg/configs/org.deepin.dde.shell/") + id +
            QStringLiteral(".json"),
        packageDir + QStringLiteral("translations/") + id + QStringLiteral("_zh_CN.qm"),
        QStringLiteral("usr/share/doc/") + package + QStringLiteral("/changelog.gz"),
        QStringLiteral("usr/share/doc/") + package + QStringLiteral("/copyright"),
    };
    // Only applets the build installs ship the plugin library and the staged files; the others
    // hold just the fixed entries.
    if (listOf(DOCK_INSTALLED_APPLETS).contains(id)) {
        expected.append(QStringLiteral("usr/lib/%1/dde-shell/%2.so").arg(m_multiarch, id));
        // What the build staged: the package's own files and those the build writes.
        const QStringList staged =
            filesBelow(QStringLiteral(DOCK_PACKAGE_STAGING_DIR) + QLatin1Char('/') + id);
        for (const QString &file : staged) {
            // Translation sources are not packaged; only their compiled .qm files are.
            if (file.endsWith(QLatin1String(".ts")))
                continue;
            expected.append(packageDir + file);
            // Icons named "dcc-*.svg" are expected twice: under the applet's directory and in the
            // shared dcc-setting icon directory.
            if (QRegularExpression(QStringLiteral("^dcc-.*\\.svg$"))
                    .match(QFileInfo(file).fileName())
                    .hasMatch())
                expected.append(QStringLiteral("usr/share/dde-dock/icons/dcc-setting/") +
                                QFileInfo(file).fileName());
        }
    }
    // A staged file may coincide with a fixed entry, so duplicates are removed before sorting to
    // match filesOf's order.
    expected.removeDuplicates();
    expected.sort();
    QCOMPARE(filesOf(deb), expected);

    // With our stand-ins the plugin needs the exact preview package that carries them.
    const QString depends = outputOf(QStringLiteral("dpkg-deb"),
                                     {QStringLiteral("--field"), deb, QStringLiteral("Depends")});
    const QString version = outputOf(QStringLiteral("dpkg-deb"),
                                     {QStringLiteral("--field"), deb, QStringLiteral("Version")})
                                .trimmed();
    // An exact-version dependency on the preview package is expected exactly when
    // DOCK_STANDIN_FILES lists something.
    QCOMPARE(depends.contains(QStringLiteral("dde-dock-preview (= ") + version + QLatin1Char(')')),
             !listOf(DOCK_STANDIN_FILES).isEmpty());

    // The postinst inside is ours, with this applet's prompt, and a non-interactive
    // configure passes.
    FixtureTree tree;
    QVERIFY(tree.isValid());
    QProcess extract;
    extract.start(QStringLiteral("dpkg-deb"),
                  {QStringLiteral("--control"), deb, tree.path(QStringLiteral("control"))});
    QVERIFY(extract.waitForFinished(60000));
    QCOMPARE(extract.exitCode(), 0);
    QFile postinst(tree.path(QStringLiteral("control/postinst")));
    QVERIFY(postinst.open(QIODevice::ReadOnly));
    QVERIFY(postinst.permissions() & QFileDevice::ExeOwner);
    const QByteArray script = postinst.readAll();
    // The postinst must name this applet's prompt program and be executable by its owner. With
    // DEBIAN_FRONTEND set through the tree, "configure" must exit 0 and print nothing on standard
    // output.
    QVERIFY(script.contains(QByteArray("prompt_name=ds-" + name.toUtf8() + "-install-prompt\n")));
    tree.setEnv("DEBIAN_FRONTEND", "noninteractive");
    QProcess configure;
    configure.start(QStringLiteral("sh"), {postinst.fileName(), QStringLiteral("configure")});
    QVERIFY(configure.waitForFinished(60000));
    QCOMPARE(configure.exitCode(), 0);
    QCOMPARE(configure.readAllStandardOutput(), QByteArray());
}

void TestDebianPackages::previewPackageCarriesStandins()
{
    // A missing preview package gives an empty path, and then an empty file list, so the first
    // check fails.
    const QStringList files = filesOf(debOf(QStringLiteral("dde-dock-preview")));
    QVERIFY(files.contains(QStringLiteral("usr/bin/dock-preview")));
    const QString privateDir = QStringLiteral("usr/lib/%1/dde-dock-applets/").arg(m_multiarch);
    const QStringList standins = listOf(DOCK_STANDIN_FILES);
    for (const QString &standin : standins)
        QVERIFY2(files.contains(privateDir + standin), qPrintable(standin));
    // Nothing beside the system's own libraries.
    const QRegularExpression systemLibrary(
        QStringLiteral("^usr/lib/%1/[^/]+$").arg(QRegularExpression::escape(m_multiarch)));
    QCOMPARE(files.filter(systemLibrary), QStringList());
}

QTEST_GUILESS_MAIN(TestDebianPackages)
#include "tst_debianpackages.moc"
