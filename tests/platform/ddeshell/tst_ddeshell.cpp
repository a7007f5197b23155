/*
 * Tests the shell's plugin layer. DPluginMetaData reads a package's metadata.json, DAppletFactory
 * creates applets through a registered creator, and AppletLoader resolves a plugin id to a package
 * and a plugin library through search paths taken from the environment. Every test uses its own
 * FixtureTree, pointing DDE_SHELL_PACKAGE_PATH, DDE_SHELL_PLUGIN_PATH and the XDG variables at it
 * through setEnv. The refusal rows pair each failure on the load path with the warning and
 * errorString the loader must give, and check that no object is left under the parent.
 */
#include "fixturetree.h"

#include <applet.h>
#include <appletloader.h>
#include <pluginfactory.h>
#include <pluginmetadata.h>

#include <QRegularExpression>
#include <QtTest>

namespace {

// Used both as the plugin id and as the package directory name.
const QString goodId = QStringLiteral("test.applet.good");

QByteArray packageJson(const QString &pluginId)
{
    // packageJson("test.applet.good") gives {"Plugin": {"Version": "1.0", "Id":
    // "test.applet.good", "Url": "main.qml", "Parent": "org.deepin.ds.dock"}}. Passing a different
    // id gives metadata that names another plugin.
    return QByteArrayLiteral(R"({"Plugin": {"Version": "1.0", "Id": ")") + pluginId.toUtf8() +
           QByteArrayLiteral(R"(", "Url": "main.qml", "Parent": "org.deepin.ds.dock"}})");
}

// Packages under "packages/", the test plugins behind the fixture's own "plugins/".
void useFixtureRoots(FixtureTree &tree)
{
    tree.makeDir(QStringLiteral("packages"));
    tree.makeDir(QStringLiteral("plugins"));
    tree.setEnv("DDE_SHELL_PACKAGE_PATH", tree.path(QStringLiteral("packages")).toUtf8());
    // The fixture's plugins/ comes before DOCK_TEST_PLUGIN_DIR, so a library written there, such
    // as the garbage .so, is found first.
    tree.setEnv("DDE_SHELL_PLUGIN_PATH",
                tree.path(QStringLiteral("plugins")).toUtf8() + ':' + DOCK_TEST_PLUGIN_DIR);
}

bool writePackage(const FixtureTree &tree, const QString &root, const QString &pluginId,
                  const QByteArray &json)
{
    // Writes <root>/<pluginId>/metadata.json; the loader looks packages up by this id-named
    // directory.
    return tree.writeFile(root + QLatin1Char('/') + pluginId + QStringLiteral("/metadata.json"),
                          json);
}

} // namespace

class TestDdeShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void metaDataReadsPluginObject();
    void metaDataInvalid_data();
    void metaDataInvalid();
    void factoryCreatesThroughRegisteredCreator();

    void searchPathsFollowEnvironment();
    void loadsAppletById();
    void earlierPackageRootWins();
    void refusals_data();
    void refusals();
};

void TestDdeShell::metaDataReadsPluginObject()
{
    FixtureTree tree;
    // "pkg" is not a search root; fromJsonFile reads the file directly by path.
    QVERIFY(writePackage(tree, QStringLiteral("pkg"), goodId, packageJson(goodId)));

    const auto metaData = ds::DPluginMetaData::fromJsonFile(
        tree.path(QStringLiteral("pkg/test.applet.good/metadata.json")));
    QVERIFY(metaData.isValid());
    QCOMPARE(metaData.pluginId(), goodId);
    // pluginDir is the directory that holds metadata.json.
    QCOMPARE(metaData.pluginDir(), tree.path(QStringLiteral("pkg/test.applet.good")));
    QCOMPARE(metaData.url(), QStringLiteral("main.qml"));
    QCOMPARE(metaData.value(QStringLiteral("Parent")).toString(),
             QStringLiteral("org.deepin.ds.dock"));
    // value() returns the given default for a key the Plugin object lacks.
    QCOMPARE(metaData.value(QStringLiteral("Missing"), 7).toInt(), 7);
}

void TestDdeShell::metaDataInvalid_data()
{
    QTest::addColumn<QByteArray>("content");

    // A null array stands for no file at all, as the isNull check in metaDataInvalid shows.
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("not JSON") << QByteArray(R"({"Plugin": {)");
    QTest::newRow("no Plugin object") << QByteArray(R"({"Id": "test.applet.good"})");
    QTest::newRow("Plugin not an object") << QByteArray(R"({"Plugin": "test.applet.good"})");
    QTest::newRow("no Id") << QByteArray(R"({"Plugin": {"Url": "main.qml"}})");
}

void TestDdeShell::metaDataInvalid()
{
    QFETCH(QByteArray, content);

    FixtureTree tree;
    if (!content.isNull())
        QVERIFY(tree.writeFile(QStringLiteral("metadata.json"), content));
    const auto metaData =
        ds::DPluginMetaData::fromJsonFile(tree.path(QStringLiteral("metadata.json")));
    QVERIFY(!metaData.isValid());
    QVERIFY(metaData.pluginId().isEmpty());
}

void TestDdeShell::factoryCreatesThroughRegisteredCreator()
{
    ds::DAppletFactory factory;
    // With no creator registered, create() returns nullptr.
    QCOMPARE(factory.create(), nullptr);

    // Registers the template creator for ds::DApplet itself, so a plain applet is created.
    factory.registerInstance(&ds::DAppletFactory::registerApplet<ds::DApplet>);
    QObject parent;
    ds::DApplet *applet = factory.create(&parent);
    QVERIFY(applet);
    QCOMPARE(applet->parent(), &parent);
    QVERIFY(applet->load());
    QVERIFY(applet->init());
}

void TestDdeShell::searchPathsFollowEnvironment()
{
    FixtureTree tree;
    // Empty segments from "::" and a trailing ':' are dropped. The roots come in this order:
    // DDE_SHELL_PACKAGE_PATH entries, XDG_DATA_HOME/dde-shell, then each XDG_DATA_DIRS entry with
    // /dde-shell appended.
    tree.setEnv("DDE_SHELL_PACKAGE_PATH", "/p/one::/p/two");
    tree.setEnv("DDE_SHELL_PLUGIN_PATH", "/l/one:/l/two:");
    tree.setEnv("XDG_DATA_HOME", tree.path(QStringLiteral("home")).toUtf8());
    tree.setEnv("XDG_DATA_DIRS", "/d/one:/d/two");

    const AppletLoader loader;
    QCOMPARE(loader.packageRoots(),
             (QStringList{QStringLiteral("/p/one"), QStringLiteral("/p/two"),
                          tree.path(QStringLiteral("home/dde-shell")),
                          QStringLiteral("/d/one/dde-shell"), QStringLiteral("/d/two/dde-shell")}));
    const QStringList pluginDirs = loader.pluginDirs();
    // Two entries from the variable, then one built-in directory whose full path is checked only
    // by its "/dde-shell" ending.
    QCOMPARE(pluginDirs.size(), 3);
    QCOMPARE(pluginDirs.mid(0, 2),
             (QStringList{QStringLiteral("/l/one"), QStringLiteral("/l/two")}));
    QVERIFY2(pluginDirs.last().endsWith(QLatin1String("/dde-shell")),
             qPrintable(pluginDirs.last()));
}

void TestDdeShell::loadsAppletById()
{
    FixtureTree tree;
    useFixtureRoots(tree);
    QVERIFY(writePackage(tree, QStringLiteral("packages"), goodId, packageJson(goodId)));

    AppletLoader loader;
    QObject parent;
    ds::DApplet *applet = loader.load(goodId, &parent);
    QVERIFY2(applet, qPrintable(loader.errorString()));
    QVERIFY(loader.errorString().isEmpty());
    QCOMPARE(applet->parent(), &parent);
    // The class comes from the test plugin, which records its load() and init() calls in the
    // "calls" property.
    QCOMPARE(applet->metaObject()->className(), "ds::dock::RecordingApplet");
    QCOMPARE(applet->pluginId(), goodId);
    QCOMPARE(applet->pluginMetaData().pluginDir(), tree.path(QStringLiteral("packages/") + goodId));
    QCOMPARE(applet->pluginMetaData().url(), QStringLiteral("main.qml"));
    QVERIFY(!applet->id().isEmpty());
    // The instance id differs from the plugin id, and each load gives a fresh one.
    QVERIFY(applet->id() != goodId);
    // Metadata first, then load(), then init(), each exactly once.
    QCOMPARE(applet->property("calls").toStringList(),
             (QStringList{QStringLiteral("load:") + goodId, QStringLiteral("init:") + goodId}));

    ds::DApplet *second = loader.load(goodId, &parent);
    // The loader keeps no cache of instances: loading the same id again creates a new applet.
    QVERIFY(second && second != applet);
    QVERIFY(second->id() != applet->id());
}

void TestDdeShell::earlierPackageRootWins()
{
    FixtureTree tree;
    // "first" does not exist yet. Each later write changes what the same loader finds, so
    // findPackage looks at the disk on every call.
    tree.setEnv("DDE_SHELL_PACKAGE_PATH", tree.path(QStringLiteral("first")).toUtf8());
    tree.setEnv("XDG_DATA_HOME", tree.path(QStringLiteral("home")).toUtf8());
    tree.setEnv("XDG_DATA_DIRS", tree.path(QStringLiteral("system")).toUtf8());
    QVERIFY(writePackage(tree, QStringLiteral("system/dde-shell"), goodId, packageJson(goodId)));

    AppletLoader loader;
    QCOMPARE(loader.findPackage(goodId).pluginDir(),
             tree.path(QStringLiteral("system/dde-shell/") + goodId));

    QVERIFY(writePackage(tree, QStringLiteral("home/dde-shell"), goodId, packageJson(goodId)));
    // XDG_DATA_HOME outranks XDG_DATA_DIRS, and DDE_SHELL_PACKAGE_PATH outranks both.
    QCOMPARE(loader.findPackage(goodId).pluginDir(),
             tree.path(QStringLiteral("home/dde-shell/") + goodId));

    QVERIFY(writePackage(tree, QStringLiteral("first"), goodId, packageJson(goodId)));
    QCOMPARE(loader.findPackage(goodId).pluginDir(), tree.path(QStringLiteral("first/") + goodId));
}

void TestDdeShell::refusals_data()
{
    QTest::addColumn<QString>("pluginId");
    QTest::addColumn<QByteArray>("metadata");
    // A regex fragment matched after the fixed "cannot load applet" prefix.
    QTest::addColumn<QString>("reason");

    const auto row = [](const char *name, const QString &pluginId, const QByteArray &metadata,
                        const QString &reason) {
        QTest::newRow(name) << pluginId << metadata << reason;
    };
    const auto id = [](const char *suffix) -> QString {
        return QStringLiteral("test.applet.") + QLatin1String(suffix);
    };

    // With null metadata no package is written, so the lookup fails under the fixture's packages
    // root.
    row("no package", goodId, QByteArray(),
        QStringLiteral("no package test\\.applet\\.good/metadata\\.json under .*/packages"));
    // An id containing "/" or ".." is refused before any lookup.
    row("unsafe id", QStringLiteral("../packages"), QByteArray(),
        QStringLiteral("not a valid plugin id"));
    row("malformed JSON", goodId, QByteArray(R"({"Plugin": {)"),
        QStringLiteral("malformed .*/test\\.applet\\.good/metadata\\.json: .* at offset \\d+"));
    row("no Plugin object", goodId, QByteArray(R"({"Id": "test.applet.good"})"),
        QStringLiteral("malformed .*/metadata\\.json: no \"Plugin\" object"));
    row("names another plugin", goodId, packageJson(id("other")),
        QStringLiteral("malformed .*/metadata\\.json: it names plugin \"test\\.applet\\.other\""));
    // The regex is not anchored at the end, so the rest of the message after ", " goes unchecked.
    row("missing .so", id("absent"), packageJson(id("absent")),
        QStringLiteral("no test\\.applet\\.absent\\.so in .*/plugins, "));
    // The library file comes from the "not a library" file refusals() writes for every row.
    row("not a Qt plugin", id("garbage"), packageJson(id("garbage")),
        QStringLiteral(".*/plugins/test\\.applet\\.garbage\\.so is not a Qt plugin"));
    row("wrong interface id", id("wrongiid"), packageJson(id("wrongiid")),
        QStringLiteral(".*/test\\.applet\\.wrongiid\\.so has interface id "
                       "\"org\\.deepin\\.ds\\.other-factory\", not "
                       "\"org\\.deepin\\.ds\\.applet-factory\""));
    // The library's load error must name the undefined symbol it needs.
    row("library does not load", id("unloadable"), packageJson(id("unloadable")),
        QStringLiteral(".*/test\\.applet\\.unloadable\\.so does not load: .*"
                       "dock_test_symbol_no_host_provides"));
    row("instance is no factory", id("notfactory"), packageJson(id("notfactory")),
        QStringLiteral("the instance of .*test\\.applet\\.notfactory\\.so \\(.*NotFactory\\) is "
                       "not a ds::DAppletFactory"));
    row("factory creates nothing", id("nocreator"), packageJson(id("nocreator")),
        QStringLiteral("the factory of .*test\\.applet\\.nocreator\\.so created no applet"));
    row("load() fails", id("loadfails"), packageJson(id("loadfails")),
        QStringLiteral("load\\(\\) returned false"));
    row("init() fails", id("initfails"), packageJson(id("initfails")),
        QStringLiteral("init\\(\\) returned false"));
}

void TestDdeShell::refusals()
{
    QFETCH(QString, pluginId);
    QFETCH(QByteArray, metadata);
    QFETCH(QString, reason);

    FixtureTree tree;
    useFixtureRoots(tree);
    // Written for every row; only the garbage id ever looks it up.
    QVERIFY(tree.writeFile(QStringLiteral("plugins/test.applet.garbage.so"), "not a library"));
    if (!metadata.isNull())
        QVERIFY(writePackage(tree, QStringLiteral("packages"), pluginId, metadata));

    // The id is escaped because ids contain dots and "../". The regex is anchored only at the
    // start.
    const QRegularExpression expected(QStringLiteral("^cannot load applet \"") +
                                      QRegularExpression::escape(pluginId) +
                                      QStringLiteral("\": ") + reason);
    QVERIFY(expected.isValid());
    // ignoreMessage swallows the matching warning and fails the test if that warning is never
    // emitted.
    QTest::ignoreMessage(QtWarningMsg, expected);

    AppletLoader loader;
    QObject parent;
    QCOMPARE(loader.load(pluginId, &parent), nullptr);
    // errorString must carry the same text as the warning.
    QVERIFY2(expected.match(loader.errorString()).hasMatch(), qPrintable(loader.errorString()));
    // A refused applet does not linger under its parent.
    QVERIFY(parent.children().isEmpty());
}

QTEST_GUILESS_MAIN(TestDdeShell)
#include "tst_ddeshell.moc"
