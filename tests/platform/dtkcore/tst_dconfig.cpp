/*
 * Tests for DConfig, run with QtTest against configuration files built fresh for each test in a
 * FixtureTree. The helpers write descriptor, user (cache), override and legacy files as raw JSON
 * text, so the exact bytes and key order are under the test's control. ConfigFixture points the
 * environment at descriptor roots inside the tree and gives the user-file paths the tests expect.
 * Each test writes files first, then creates a DConfig and checks values, valueChanged emissions
 * and what ends up on disk. One test also runs a separate writer process given by
 * DCONFIG_WRITER_PATH. init() turns every warning not declared with ignoreMessage into a failure.
 */
#include "fixturetree.h"

#include <DConfig>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <unistd.h>

using Dtk::Core::DConfig;

namespace {

// The app id is one path segment in every descriptor, user and override path the helpers build,
// and it is the appid that cacheFileOf stamps on each entry.
const QString AppId = QStringLiteral("org.example.shell");
// The configuration name, which becomes the file name <Name>.json under the app id folder. The
// override paths also use it as a folder.
const QString Name = QStringLiteral("org.example.applet");

// Long enough for a reload the watcher would trigger to have run.
constexpr int SettleMs = 300;

// A descriptor entry; a null permissions or serial leaves that member out.
QByteArray entry(const QByteArray &key, const QByteArray &defaultJson,
                 const QByteArray &permissions = "readwrite", const QByteArray &serial = "0",
                 const QByteArray &flags = "[]")
{
    // An empty defaultJson, null or not, drops the value member, so the key has no default.
    // value_data uses this for its fallback rows.
    const QByteArray value =
        defaultJson.isEmpty() ? QByteArray() : "\"value\": " + defaultJson + ", ";
    // Uses isNull, not isEmpty: passing QByteArray() drops the serial member, while the default
    // "0" writes "serial": 0.
    const QByteArray serialMember = serial.isNull() ? QByteArray() : "\"serial\": " + serial + ", ";
    // Also isNull, so an empty but non-null "" still writes "permissions": "". permissions_data
    // relies on this to tell its "empty" row from its "missing" row.
    const QByteArray permissionsMember =
        permissions.isNull() ? QByteArray() : "\"permissions\": \"" + permissions + "\", ";
    // The key text is inserted raw, so callers pass keys already JSON-escaped. For example,
    // entry("locked", "7", "readonly") gives "locked": {"value": 7, "serial": 0, "flags": [],
    // "name": "n", "description": "d", "permissions": "readonly", "visibility": "private"}.
    return "\"" + key + "\": {" + value + serialMember + "\"flags\": " + flags +
           ", \"name\": \"n\", \"description\": \"d\", " + permissionsMember +
           "\"visibility\": \"private\"}";
}

// Builds the descriptor as text rather than as a QJsonObject, because a QJsonObject would sort the
// keys. Declaration order matters to keyList and to the order of change signals.
QByteArray descriptorWith(const QList<QByteArray> &entries)
{
    // Starts empty, so the first entry gets no leading comma and each later entry gets ", " in
    // front of it.
    QByteArray joined;
    for (const QByteArray &one : entries)
        joined += (joined.isEmpty() ? "" : ", ") + one;
    return "{\"magic\": \"dsg.config.meta\", \"version\": \"1.0\", \"contents\": {" + joined + "}}";
}

// The descriptor most tests use: width defaults to 200, enabled to true, server to a string, ratio
// to 0.5, and locked to 7 as read-only. Every key has serial 0, which matches the serial that
// cacheFileOf writes by default.
const QByteArray StandardDescriptor = descriptorWith(
    {entry("width", "200"), entry("enabled", "true"), entry("server", "\"http://a\""),
     entry("ratio", "0.5"), entry("locked", "7", "readonly")});

// The user file as the toolkit writes it, from plain {"key": value} text.
QByteArray cacheFileOf(const QByteArray &flatJson, int serial = 0)
{
    // Text that does not parse as a JSON object gives an empty object here, so the resulting file
    // has empty contents.
    const QJsonObject flat = QJsonDocument::fromJson(flatJson).object();
    QJsonObject contents;
    // Iteration follows QJsonObject's sorted key order, so the input's order is lost; only the
    // values matter to the callers.
    for (auto it = flat.begin(); it != flat.end(); ++it) {
        // Each value gets the same fixed serial, time, user and appid, so the default serial 0
        // matches StandardDescriptor's entries.
        contents.insert(it.key(),
                        QJsonObject{{QStringLiteral("value"), it.value()},
                                    {QStringLiteral("serial"), serial},
                                    {QStringLiteral("time"), QStringLiteral("2026-01-02T03:04:05")},
                                    {QStringLiteral("user"), QStringLiteral("someone")},
                                    {QStringLiteral("appid"), AppId}});
    }
    // toJson writes indented text, the same shape as the hand-written sample in cacheFile_data.
    return QJsonDocument(QJsonObject{{QStringLiteral("magic"), QStringLiteral("dsg.config.cache")},
                                     {QStringLiteral("version"), QStringLiteral("1.0")},
                                     {QStringLiteral("contents"), contents}})
        .toJson();
}

// A user file with the given entries, by hand as the toolkit writes it.
QByteArray cacheText(const QByteArray &entries, const QByteArray &magic = "dsg.config.cache")
{
    // Written by hand so that cacheFile can compare the file byte for byte after reading. The
    // magic parameter lets tests forge files of another format.
    return "{\"magic\": \"" + magic + "\", \"version\": \"1.0\", \"contents\": {" + entries + "}}";
}

// A null serial leaves the member out.
QByteArray cacheEntry(const QByteArray &key, const QByteArray &valueJson,
                      const QByteArray &serial = "0")
{
    // Same rule as in entry(): a null serial drops the member, which lets a test build an entry
    // the toolkit should reject.
    const QByteArray serialMember = serial.isNull() ? QByteArray() : "\"serial\": " + serial + ", ";
    // The appid and user differ from the fixture's own values, so writeProducesCacheFormat can
    // tell an untouched entry from one the toolkit rewrote.
    return "\"" + key + "\": {\"value\": " + valueJson + ", " + serialMember +
           "\"time\": \"2026-03-04T05:06:07\", \"user\": \"alice\", "
           "\"appid\": \"org.deepin.dde.shell\"}";
}

// Override files have the same outer shape as cache files but their own magic. overrides_data
// passes the descriptor magic here to build a file of the wrong kind.
QByteArray overrideText(const QByteArray &entries, const QByteArray &magic = "dsg.config.override")
{
    return "{\"magic\": \"" + magic + "\", \"version\": \"1.0\", \"contents\": {" + entries + "}}";
}

// Relative to the tree. For example, overridePath("dsg1", "a.json") gives
// dsg1/configs/overrides/org.example.shell/org.example.applet/a.json.
QString overridePath(const QString &root, const char *file)
{
    return QStringLiteral("%1/configs/overrides/%2/%3/%4")
        .arg(root, AppId, Name, QLatin1String(file));
}

QString currentUserName()
{
    // Looks up the effective user's passwd entry. If it is missing, the name is empty, and the
    // test then expects an empty user member.
    const passwd *entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Paths and messages contain dots and other regex characters, so they are escaped before being
// used as ignoreMessage patterns.
QString escaped(const QString &text)
{
    return QRegularExpression::escape(text);
}

// Collects the first argument of each valueChanged emission, in emission order, so tests can check
// both which keys changed and in what order.
QStringList spiedKeys(const QSignalSpy &spy)
{
    QStringList keys;
    for (const QList<QVariant> &call : spy)
        keys.append(call.at(0).toString());
    return keys;
}

// Descriptor roots and home folders of one test, with the environment pointing at them.
class ConfigFixture
{
public:
    // Sets up DSG_DATA_DIRS as dsg1 then dsg2 and XDG_DATA_DIRS as share1 then share2. lookupOrder
    // and overrides depend on these orders. DOCK_DSG_ETC_DIR points at etc, the folder that wins
    // among overrides.
    ConfigFixture()
    {
        tree.useAsHome();
        tree.setEnv("DSG_DATA_DIRS", (tree.path(QStringLiteral("dsg1")) + QLatin1Char(':') +
                                      tree.path(QStringLiteral("dsg2")))
                                         .toLocal8Bit());
        tree.setEnv("XDG_DATA_DIRS", (tree.path(QStringLiteral("share1")) + QLatin1Char(':') +
                                      tree.path(QStringLiteral("share2")))
                                         .toLocal8Bit());
        tree.setEnv("DOCK_DSG_ETC_DIR", tree.path(QStringLiteral("etc")).toLocal8Bit());
        // Clears DSG_APP_ID, so a write stamps the configuration's own AppId unless a test sets
        // this variable again.
        tree.setEnv("DSG_APP_ID", QByteArray());
    }

    // root is relative to the tree, for example "home/.local/share/dsg". The absolute path is
    // returned, or an empty string if writing failed, which lookupOrder checks.
    QString writeDescriptor(const QByteArray &content,
                            const QString &root = QStringLiteral("dsg1")) const
    {
        const QString relative = QStringLiteral("%1/configs/%2/%3.json").arg(root, AppId, Name);
        return tree.writeFile(relative, content) ? tree.path(relative) : QString();
    }

    QString userDir() const
    {
        // The user folder is always below the tree's home/.config, even when a test sets
        // XDG_CONFIG_HOME. writeProducesCacheFormat checks that the toolkit uses the same place.
        return tree.path(QStringLiteral("home/.config/dsg/configs/") + AppId);
    }

    QString userFile() const
    {
        return userDir() + QLatin1Char('/') + Name + QStringLiteral(".json");
    }

    // Writes the values of plain {"key": value} text in the toolkit's cache form.
    bool writeUserFile(const QByteArray &flatJson) const
    {
        // Values are wrapped with serial 0, which matches StandardDescriptor, so the toolkit
        // accepts them as current.
        return writeRawUserFile(cacheFileOf(flatJson));
    }

    bool writeRawUserFile(const QByteArray &content, const QString &path = QString()) const
    {
        // With no path given, the target is the configuration's user file. legacyFileMigrated
        // passes a path under xdg instead.
        const QString target = path.isEmpty() ? userFile() : path;
        // Creates the folder so the first write can succeed. A failure here is not checked; the
        // open below then fails and the method returns false.
        QDir().mkpath(QFileInfo(target).path());
        QFile file(target);
        // Returns false on a failed open or a short write, so callers can QVERIFY the result.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(content) == content.size();
    }

    QJsonObject userDocument() const
    {
        QFile file(userFile());
        // A missing file gives an empty object. A file that does not parse gives one too, through
        // fromJson.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // The stored values as plain {"key": value}.
    QJsonObject userValues() const
    {
        QJsonObject flat;
        // Reduces the cache form to {"key": value}, dropping serial, time, user and appid, so
        // tests compare only the stored values.
        const QJsonObject contents = userDocument().value(QStringLiteral("contents")).toObject();
        for (auto it = contents.begin(); it != contents.end(); ++it)
            flat.insert(it.key(), it.value().toObject().value(QStringLiteral("value")));
        return flat;
    }

    // The caller owns the instance. An empty subpath means the user file sits directly in userDir.
    std::unique_ptr<DConfig> create(const QString &subpath = QString()) const
    {
        return std::unique_ptr<DConfig>(DConfig::create(AppId, Name, subpath));
    }

    // Holds the tree's files and the environment settings for the fixture's lifetime. Everything
    // the tests read or write lives under it.
    FixtureTree tree;
};

} // namespace

// Each test slot with a _data partner runs once per row added by that partner. init runs before
// every row.
class TestDConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void value_data();
    void value();
    void keyListKeepsDescriptorOrder();
    void invalidWithoutDescriptor();
    void lookupOrder_data();
    void lookupOrder();
    void malformedDescriptor_data();
    void malformedDescriptor();

    void writePersistsToSecondInstance();
    void ownChange_data();
    void ownChange();
    void rejectedWrite_data();
    void rejectedWrite();
    void failedWriteChangesNothing();
    void subpath_data();
    void subpath();
    void unsafeLocation_data();
    void unsafeLocation();

    void anotherProcessWriteNotifies();
    void writeKeepsOutsideChanges();
    void outsideFileChange_data();
    void outsideFileChange();
    void watchSurvivesRepeatedReplacement();

    void corruptedUserFile_data();
    void corruptedUserFile();
    void corruptionNoticedLater();

    void cacheFile_data();
    void cacheFile();
    void writeProducesCacheFormat_data();
    void writeProducesCacheFormat();
    void foreignFileLeftUntouched_data();
    void foreignFileLeftUntouched();
    void permissions_data();
    void permissions();
    void overrides_data();
    void overrides();
    void legacyFileMigrated_data();
    void legacyFileMigrated();
};

// Runs before each test function and each data row, so warning handling starts fresh every time.
void TestDConfig::init()
{
    // Every warning a test expects is declared with ignoreMessage; any other one is a fault.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestDConfig::value_data()
{
    // A row with an empty defaultJson declares k without a default. A row with an empty userJson
    // writes no user file.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("defaultJson");
    QTest::addColumn<QByteArray>("userJson");
    QTest::addColumn<QVariant>("fallback");
    QTest::addColumn<QVariant>("expected");

    // Whole numbers come back as qlonglong, as they do from the toolkit.
    const QVariant five(5);
    // No user file, so the descriptor default is returned, as qlonglong.
    QTest::newRow("default") << "k" << QByteArray("200") << QByteArray() << five
                             << QVariant(qlonglong(200));
    QTest::newRow("user over default")
        << "k" << QByteArray("200") << QByteArray("300") << five << QVariant(qlonglong(300));
    // Neither a default nor a stored value: the fallback 5 comes back unchanged, still as an int.
    QTest::newRow("fallback without default")
        << "k" << QByteArray() << QByteArray() << five << five;
    QTest::newRow("user without default")
        << "k" << QByteArray() << QByteArray("7") << five << QVariant(qlonglong(7));
    // A stored null does not count as a value, so the default 200 shows through.
    QTest::newRow("null user value")
        << "k" << QByteArray("200") << QByteArray("null") << five << QVariant(qlonglong(200));
    // The user file stores "other", but the descriptor declares only k, so the stored 3 is ignored
    // and the fallback is returned.
    QTest::newRow("undeclared key")
        << "other" << QByteArray("200") << QByteArray("3") << five << five;
    QTest::newRow("bool") << "k" << QByteArray("true") << QByteArray("false") << QVariant()
                          << QVariant(false);
    QTest::newRow("string") << "k" << QByteArray("\"a\"") << QByteArray("\"b\"") << QVariant()
                            << QVariant(QStringLiteral("b"));
    QTest::newRow("double") << "k" << QByteArray("0.5") << QByteArray() << QVariant()
                            << QVariant(0.5);
    // The declared default decides the type: a double default with a stored 2 reads back as 2.0, a
    // double.
    QTest::newRow("integral user value of a double key")
        << "k" << QByteArray("0.5") << QByteArray("2") << QVariant() << QVariant(2.0);
    // The reverse case: an integer default with a stored 4.0 reads back as qlonglong 4.
    QTest::newRow("integral double of an int key")
        << "k" << QByteArray("1") << QByteArray("4.0") << QVariant() << QVariant(qlonglong(4));
    // 9999999999 does not fit in a 32-bit int, so the test checks the value is not narrowed.
    QTest::newRow("beyond int") << "k" << QByteArray("9999999999") << QByteArray() << QVariant()
                                << QVariant(qlonglong(9999999999LL));
    // Numbers nested inside lists and maps also come back as qlonglong.
    QTest::newRow("list") << "k" << QByteArray("[1, \"a\"]") << QByteArray() << QVariant()
                          << QVariant(QVariantList{qlonglong(1), QStringLiteral("a")});
    QTest::newRow("map") << "k" << QByteArray("{\"a\": 1}") << QByteArray() << QVariant()
                         << QVariant(QVariantMap{{QStringLiteral("a"), qlonglong(1)}});
}

void TestDConfig::value()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, defaultJson);
    QFETCH(QByteArray, userJson);
    QFETCH(QVariant, fallback);
    QFETCH(QVariant, expected);

    ConfigFixture fixture;
    fixture.writeDescriptor(descriptorWith({entry("k", defaultJson)}));
    // The user file stores the row's key, so the "undeclared key" row writes "other" while the
    // descriptor declares only k.
    if (!userJson.isEmpty())
        QVERIFY(fixture.writeUserFile("{\"" + key.toUtf8() + "\": " + userJson + "}"));

    const auto config = fixture.create();
    QVERIFY(config->isValid());
    const QVariant actual = config->value(key, fallback);
    QCOMPARE(actual, expected);
    // Checked separately because a QVariant comparison can match numbers of different types. This
    // is what catches an int 300 where a qlonglong was expected.
    QCOMPARE(actual.typeId(), expected.typeId());
}

void TestDConfig::keyListKeepsDescriptorOrder()
{
    ConfigFixture fixture;
    // Keys and defaults carry JSON punctuation inside strings and an escaped quote in a key name.
    // The declaration order is not alphabetical, so a parser that sorted the keys would fail here.
    fixture.writeDescriptor(
        descriptorWith({entry("zeta", "1"), entry("alpha", "\"}{,\\\"\""),
                        entry("we\\\"ird", "{\"x\": [1, {\"y\": 2}]}"), entry("mid", "[]")}));
    const auto config = fixture.create();
    QVERIFY(config->isValid());
    const QStringList expected{QStringLiteral("zeta"), QStringLiteral("alpha"),
                               QStringLiteral("we\"ird"), QStringLiteral("mid")};
    // The escaped key comes back decoded as we"ird, in fourth place, the order of the file.
    QCOMPARE(config->keyList(), expected);
}

void TestDConfig::invalidWithoutDescriptor()
{
    ConfigFixture fixture;
    // A descriptor of another configuration does not count.
    fixture.tree.writeFile(QStringLiteral("dsg1/configs/%1/other.json").arg(AppId),
                           StandardDescriptor);
    const auto config = fixture.create();
    QSignalSpy spy(config.get(), &DConfig::valueChanged);

    // With no descriptor, every call is inert: reads return the fallback, writes and resets do
    // nothing, and no signal fires.
    QVERIFY(!config->isValid());
    QVERIFY(config->keyList().isEmpty());
    QCOMPARE(config->value(QStringLiteral("width"), 5), QVariant(5));
    config->setValue(QStringLiteral("width"), 300);
    config->reset(QStringLiteral("width"));
    QCOMPARE(config->value(QStringLiteral("width"), 5), QVariant(5));
    // The ignored setValue must not create a user file either.
    QVERIFY(!QFile::exists(fixture.userFile()));
    QCOMPARE(spy.count(), 0);
}

void TestDConfig::lookupOrder_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");

    // The roots are listed in the order the lookup should try them: DSG roots, then the XDG data
    // home below home/.local/share, then each XDG data dir.
    const QString dsg1 = QStringLiteral("dsg1");
    const QString dsg2 = QStringLiteral("dsg2");
    const QString dataHome = QStringLiteral("home/.local/share/dsg");
    const QString share1 = QStringLiteral("share1/dsg");
    const QString share2 = QStringLiteral("share2/dsg");
    QTest::newRow("first DSG root") << QStringList{dsg1, dsg2, dataHome, share1, share2} << dsg1;
    // Each later row drops the winner of the row before it, so the next root in the order has to
    // win.
    QTest::newRow("DSG roots before XDG data") << QStringList{dsg2, dataHome, share1} << dsg2;
    QTest::newRow("XDG data home before data dirs") << QStringList{dataHome, share1} << dataHome;
    QTest::newRow("data dirs in order") << QStringList{share1, share2} << share1;
    QTest::newRow("last data dir") << QStringList{share2} << share2;
}

void TestDConfig::lookupOrder()
{
    QFETCH(QStringList, present);
    QFETCH(QString, expected);

    ConfigFixture fixture;
    for (const QString &root : std::as_const(present)) {
        // Each root's descriptor gives "from" the root's own name as its default, so the value
        // read shows which file was chosen. For the "XDG data home before data dirs" row,
        // home/.local/share/dsg and share1/dsg both exist, and the value must be the former.
        const QByteArray tag = "\"" + root.toUtf8() + "\"";
        // writeDescriptor returns an empty path on failure, which would make the row prove
        // nothing.
        QVERIFY(!fixture.writeDescriptor(descriptorWith({entry("from", tag)}), root).isEmpty());
    }
    const auto config = fixture.create();
    QVERIFY(config->isValid());
    QCOMPARE(config->value(QStringLiteral("from")).toString(), expected);
}

void TestDConfig::malformedDescriptor_data()
{
    QTest::addColumn<QByteArray>("content");

    // Each row breaks the descriptor in one way: syntax, top-level type, magic, contents, or the
    // shape of one entry.
    QTest::newRow("not JSON") << QByteArray("{\"magic\": \"dsg.config.meta\", ");
    QTest::newRow("top level array") << QByteArray("[1, 2]");
    QTest::newRow("wrong magic") << QByteArray(
        "{\"magic\": \"something.else\", \"version\": \"1.0\", \"contents\": {}}");
    QTest::newRow("no magic") << QByteArray("{\"version\": \"1.0\", \"contents\": {}}");
    QTest::newRow("no contents") << QByteArray("{\"magic\": \"dsg.config.meta\"}");
    QTest::newRow("contents not an object")
        << QByteArray("{\"magic\": \"dsg.config.meta\", \"contents\": [\"width\"]}");
    QTest::newRow("entry not an object")
        << QByteArray("{\"magic\": \"dsg.config.meta\", \"contents\": {\"width\": 200}}");
}

void TestDConfig::malformedDescriptor()
{
    QFETCH(QByteArray, content);

    ConfigFixture fixture;
    // The broken descriptor goes in dsg1, the first root tried.
    const QString broken = fixture.writeDescriptor(content);
    // A sound descriptor further down the search path must not hide the broken one.
    fixture.writeDescriptor(StandardDescriptor, QStringLiteral("share1/dsg"));

    // The warning must name the broken file's path.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(escaped(broken)));
    const auto config = fixture.create();
    // The broken file still counts as found: the sound copy in share1 is not used, and the
    // configuration stays invalid.
    QVERIFY(!config->isValid());
    QVERIFY(config->keyList().isEmpty());
    QCOMPARE(config->value(QStringLiteral("width"), 5), QVariant(5));
}

void TestDConfig::writePersistsToSecondInstance()
{
    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    const auto writer = fixture.create();
    QSignalSpy spy(writer.get(), &DConfig::valueChanged);

    // Two writes from the same instance.
    writer->setValue(QStringLiteral("width"), 300);
    writer->setValue(QStringLiteral("server"), QStringLiteral("http://b"));
    // A write signals synchronously on the instance that made it, so both keys are already there,
    // in call order.
    QCOMPARE(spiedKeys(spy), (QStringList{QStringLiteral("width"), QStringLiteral("server")}));
    QCOMPARE(writer->value(QStringLiteral("width")), QVariant(300));

    // Created after the writes, so it can only know the values from the file. enabled was never
    // written and keeps its default.
    const auto reader = fixture.create();
    QCOMPARE(reader->value(QStringLiteral("width")), QVariant(300));
    QCOMPARE(reader->value(QStringLiteral("server")), QVariant(QStringLiteral("http://b")));
    QCOMPARE(reader->value(QStringLiteral("enabled")), QVariant(true));

    // An instance that was already open hears of the next write.
    QSignalSpy readerSpy(reader.get(), &DConfig::valueChanged);
    writer->setValue(QStringLiteral("enabled"), false);
    // An instance that is already open learns of another instance's write only through its file
    // watch, so this waits. Only the changed key is reported.
    QTRY_COMPARE(spiedKeys(readerSpy), QStringList{QStringLiteral("enabled")});
    QCOMPARE(reader->value(QStringLiteral("enabled")), QVariant(false));
}

void TestDConfig::ownChange_data()
{
    QTest::addColumn<QByteArray>("userFile");
    QTest::addColumn<bool>("isReset");
    QTest::addColumn<QVariant>("newValue");
    QTest::addColumn<bool>("emits");
    QTest::addColumn<QVariant>("expected");

    // An empty userFile column means no user file is written before the instance is created.
    const QByteArray none;
    const QByteArray stored300("{\"width\": 300}");
    const QByteArray storedDefault("{\"width\": 200}");
    QTest::newRow("set a new value") << none << false << QVariant(300) << true << QVariant(300);
    // Setting 200 when nothing is stored leaves the effective value at the default 200, so nothing
    // is signalled.
    QTest::newRow("set the default") << none << false << QVariant(200) << false << QVariant(200);
    QTest::newRow("set the stored value")
        << stored300 << false << QVariant(300) << false << QVariant(300);
    // 300.0 counts as equal to the stored 300, so nothing is signalled.
    QTest::newRow("set an equal double")
        << stored300 << false << QVariant(300.0) << false << QVariant(300);
    QTest::newRow("reset a stored value")
        << stored300 << true << QVariant() << true << QVariant(200);
    // With nothing stored, reset leaves the value at 200 and does not signal.
    QTest::newRow("reset without a stored value")
        << none << true << QVariant() << false << QVariant(200);
    // Removing a stored 200 changes nothing visible, since the default is also 200, so nothing is
    // signalled.
    QTest::newRow("reset a stored default")
        << storedDefault << true << QVariant() << false << QVariant(200);
}

void TestDConfig::ownChange()
{
    QFETCH(QByteArray, userFile);
    QFETCH(bool, isReset);
    QFETCH(QVariant, newValue);
    QFETCH(bool, emits);
    QFETCH(QVariant, expected);

    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    if (!userFile.isEmpty())
        QVERIFY(fixture.writeUserFile(userFile));
    const auto config = fixture.create();
    QSignalSpy spy(config.get(), &DConfig::valueChanged);
    const QString key = QStringLiteral("width");

    if (isReset)
        config->reset(key);
    else
        config->setValue(key, newValue);

    // When a signal is expected it is exactly one, for width.
    const QStringList expectedKeys = emits ? QStringList{key} : QStringList();
    QCOMPARE(spiedKeys(spy), expectedKeys);
    QCOMPARE(config->value(key), expected);
    // The watcher sees our own write too; that echo must not be announced again.
    spy.wait(SettleMs);
    QCOMPARE(spiedKeys(spy), expectedKeys);

    // A fresh instance reads the file, which shows the change was persisted and not only held in
    // memory.
    QCOMPARE(fixture.create()->value(key), expected);
    if (isReset)
        QVERIFY(!fixture.userValues().contains(key));
}

void TestDConfig::rejectedWrite_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("isReset");
    QTest::addColumn<QVariant>("newValue");
    QTest::addColumn<QString>("warning");

    // Each row names a case that must be refused with a warning naming the operation and the key:
    // undeclared keys, a read-only key, a value JSON cannot represent, and a null value.
    QTest::newRow("undeclared key")
        << "unknown" << false << QVariant(1) << "write of \"unknown\" ignored";
    QTest::newRow("reset of an undeclared key")
        << "unknown" << true << QVariant() << "reset of \"unknown\" ignored";
    QTest::newRow("read-only key")
        << "locked" << false << QVariant(8) << "write of \"locked\" ignored";
    QTest::newRow("value JSON cannot hold")
        << "width" << false << QVariant(QPoint(1, 2)) << "write of \"width\" ignored";
    QTest::newRow("null value") << "width" << false << QVariant() << "write of \"width\" ignored";
}

void TestDConfig::rejectedWrite()
{
    QFETCH(QString, key);
    QFETCH(bool, isReset);
    QFETCH(QVariant, newValue);
    QFETCH(QString, warning);

    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    const auto config = fixture.create();
    QSignalSpy spy(config.get(), &DConfig::valueChanged);
    // The fallback is the string "fallback", so the undeclared key reads as that before and after.
    const QVariant before = config->value(key, QStringLiteral("fallback"));

    // The warning is declared before the call. Any other warning fails the test through init.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(escaped(warning)));
    if (isReset)
        config->reset(key);
    else
        config->setValue(key, newValue);

    QCOMPARE(config->value(key, QStringLiteral("fallback")), before);
    QCOMPARE(spy.count(), 0);
    // A refused call must not create the user file.
    QVERIFY(!QFile::exists(fixture.userFile()));
}

// A value that never reached the disk is not reported or kept: memory and file stay in step.
void TestDConfig::failedWriteChangesNothing()
{
    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    // A file where the user folder belongs, so the folder cannot be made.
    QVERIFY(fixture.tree.writeFile(QStringLiteral("home/.config/dsg/configs/") + AppId, "x"));
    const QRegularExpression cannotCreate(
        escaped(QStringLiteral("cannot create ") + fixture.userDir()));
    // The first expected "cannot create" warning comes during construction.
    QTest::ignoreMessage(QtWarningMsg, cannotCreate);
    const auto config = fixture.create();
    QVERIFY(config->isValid());
    QSignalSpy spy(config.get(), &DConfig::valueChanged);

    // Once for the watch on the folder, once for the write itself.
    QTest::ignoreMessage(QtWarningMsg, cannotCreate);
    QTest::ignoreMessage(QtWarningMsg, cannotCreate);
    config->setValue(QStringLiteral("width"), 300);

    // The write failed, so the value stays at the default 200 and no signal fires.
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(200));
    QCOMPARE(spy.count(), 0);
}

void TestDConfig::subpath_data()
{
    QTest::addColumn<QString>("subpath");
    QTest::addColumn<QString>("folder");

    // The folder column is the expected location under userDir. For example, "/left/./right//."
    // normalizes to /left/right, and no subpath means userDir itself.
    QTest::newRow("none") << QString() << QString();
    QTest::newRow("one folder") << "/left"
                                << "/left";
    QTest::newRow("nested without slash") << "left/right"
                                          << "/left/right";
    QTest::newRow("dot segments and doubled slashes") << "/left/./right//."
                                                      << "/left/right";
}

void TestDConfig::subpath()
{
    QFETCH(QString, subpath);
    QFETCH(QString, folder);

    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    const auto config = fixture.create(subpath);
    QVERIFY(config->isValid());
    // subpath() returns the string as given, not the normalized folder.
    QCOMPARE(config->subpath(), subpath);
    config->setValue(QStringLiteral("width"), 300);

    // The file lands in the normalized folder below the user folder.
    QVERIFY(QFile::exists(fixture.userDir() + folder + QLatin1Char('/') + Name +
                          QStringLiteral(".json")));
    // A second instance with the same subpath reads the file written by the first.
    QCOMPARE(fixture.create(subpath)->value(QStringLiteral("width")), QVariant(300));
    if (!subpath.isEmpty())
        QCOMPARE(fixture.create()->value(QStringLiteral("width")), QVariant(200));
}

void TestDConfig::unsafeLocation_data()
{
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subpath");

    // Each row has one part that could climb out of its folder or resolve to nothing: a parent
    // segment, a slash, an app id of dots, or an empty name.
    QTest::newRow("subpath leaving the app folder") << AppId << Name << "../elsewhere";
    QTest::newRow("subpath climbing back in") << AppId << Name << "/left/../right";
    QTest::newRow("app id with a slash") << "org/example" << Name << QString();
    QTest::newRow("app id of dots") << ".." << Name << QString();
    QTest::newRow("name with a slash")
        << AppId << QString(QStringLiteral("../") + Name) << QString();
    QTest::newRow("empty name") << AppId << QString() << QString();
}

// Names reach file paths; one that climbs out of the configs folder must not be used.
void TestDConfig::unsafeLocation()
{
    QFETCH(QString, appId);
    QFETCH(QString, name);
    QFETCH(QString, subpath);

    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    // Decoy descriptors. With the name "../" + Name, the path configs/<AppId>/../<Name>.json
    // resolves to this first file. A false isValid therefore shows the name was refused, not
    // merely not found.
    fixture.tree.writeFile(QStringLiteral("dsg1/configs/%1.json").arg(Name), StandardDescriptor);
    fixture.tree.writeFile(QStringLiteral("dsg1/configs/%1/%1.json").arg(Name), StandardDescriptor);

    // Every row must produce a warning containing "refusing".
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refusing")));
    // Called directly because ConfigFixture::create always passes AppId and Name.
    const std::unique_ptr<DConfig> config(DConfig::create(appId, name, subpath));
    QVERIFY(!config->isValid());
    config->setValue(QStringLiteral("width"), 300);
    QCOMPARE(config->value(QStringLiteral("width"), 5), QVariant(5));
}

void TestDConfig::anotherProcessWriteNotifies()
{
    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    const auto config = fixture.create();
    QSignalSpy spy(config.get(), &DConfig::valueChanged);

    // The helper gets AppId, Name and the given arguments. It exits 0 only when it reset the key,
    // or when the value it wrote reads back the same; it exits 1 or 2 otherwise. Normal exit with
    // code 0 is required.
    const auto runWriter = [](const QStringList &arguments) {
        QProcess writer;
        writer.start(QStringLiteral(DCONFIG_WRITER_PATH), QStringList{AppId, Name} + arguments);
        return writer.waitForFinished() && writer.exitStatus() == QProcess::NormalExit &&
               writer.exitCode() == 0;
    };

    // The helper parses "321" as JSON, so it stores a number.
    QVERIFY(runWriter({QStringLiteral("width"), QStringLiteral("321")}));
    // The change comes from another process, so only the file watch can report it, and the test
    // waits.
    QTRY_COMPARE(spiedKeys(spy), QStringList{QStringLiteral("width")});
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(321));

    // With only the key given, the helper resets it.
    QVERIFY(runWriter({QStringLiteral("width")}));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("width"));
    // After the other process's reset, the default 200 shows.
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(200));
}

void TestDConfig::writeKeepsOutsideChanges()
{
    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    const auto first = fixture.create();
    const auto second = fixture.create();
    QSignalSpy spy(first.get(), &DConfig::valueChanged);

    // The first instance writes before its watcher has told it of the second one's write.
    second->setValue(QStringLiteral("width"), 300);
    first->setValue(QStringLiteral("enabled"), false);

    // The file holds both keys, so first merged its write into the file's current content instead
    // of writing its stale view.
    QCOMPARE(fixture.userValues(),
             QJsonObject({{QStringLiteral("width"), 300}, {QStringLiteral("enabled"), false}}));
    // first reports width, picked up during its own write, before enabled.
    QCOMPARE(spiedKeys(spy), (QStringList{QStringLiteral("width"), QStringLiteral("enabled")}));
    // first also updated its memory with the value from disk.
    QCOMPARE(first->value(QStringLiteral("width")), QVariant(300));
}

void TestDConfig::outsideFileChange_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("expectedKeys");

    // An empty before means no user file at the start. An empty after means the file is deleted.
    const QByteArray removeFile;
    const QString width = QStringLiteral("width");
    QTest::newRow("one key changed")
        << QByteArray("{\"width\": 300, \"enabled\": false}")
        << QByteArray("{\"width\": 301, \"enabled\": false}") << QStringList{width};
    QTest::newRow("file created") << removeFile << QByteArray("{\"server\": \"http://b\"}")
                                  << QStringList{QStringLiteral("server")};
    QTest::newRow("key removed") << QByteArray("{\"width\": 300}") << QByteArray("{}")
                                 << QStringList{width};
    // Deleting the file reverts both keys. They are signalled in descriptor order, width before
    // ratio, not in the order they appear in the file.
    QTest::newRow("file deleted") << QByteArray("{\"ratio\": 0.25, \"width\": 300}") << removeFile
                                  << QStringList{width, QStringLiteral("ratio")};
    QTest::newRow("several keys in declared order")
        << QByteArray("{}") << QByteArray("{\"ratio\": 1.5, \"enabled\": false, \"width\": 1}")
        << QStringList{width, QStringLiteral("enabled"), QStringLiteral("ratio")};
    // Storing the default 200 changes no effective value, so nothing is signalled.
    QTest::newRow("default stored")
        << QByteArray("{}") << QByteArray("{\"width\": 200}") << QStringList();
    // A change to an undeclared key is never reported.
    QTest::newRow("undeclared key")
        << QByteArray("{}") << QByteArray("{\"other\": 1}") << QStringList();
}

void TestDConfig::outsideFileChange()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, expectedKeys);

    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    if (!before.isEmpty())
        QVERIFY(fixture.writeUserFile(before));
    const auto config = fixture.create();
    QSignalSpy spy(config.get(), &DConfig::valueChanged);

    // Written in place, as a hand edit or a non-atomic writer would.
    if (after.isEmpty())
        QVERIFY(QFile::remove(fixture.userFile()));
    else
        QVERIFY(fixture.writeUserFile(after));

    // When nothing should be signalled, the test can only wait out SettleMs and then check the
    // list is still empty.
    if (expectedKeys.isEmpty())
        spy.wait(SettleMs);
    else
        QTRY_COMPARE(spy.count(), expectedKeys.size());
    QCOMPARE(spiedKeys(spy), expectedKeys);
}

// An atomic replace swaps the file under the watch; in-place edits after it must still be seen.
void TestDConfig::watchSurvivesRepeatedReplacement()
{
    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    const auto config = fixture.create();
    QSignalSpy spy(config.get(), &DConfig::valueChanged);

    // Odd rounds replace the file atomically through QSaveFile; even rounds write it in place. So
    // every in-place edit follows a replacement.
    for (int round = 1; round <= 4; ++round) {
        // For example, round 3 stores width 1003. Every round changes width, so the count matches
        // the round number.
        const QByteArray content = "{\"width\": " + QByteArray::number(1000 + round) + "}";
        if (round % 2) {
            QSaveFile file(fixture.userFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(cacheFileOf(content));
            QVERIFY(file.commit());
        } else {
            QVERIFY(fixture.writeUserFile(content));
        }
        // Each round must produce exactly one more emission.
        QTRY_COMPARE(spy.count(), round);
        QCOMPARE(config->value(QStringLiteral("width")), QVariant(1000 + round));
    }
}

void TestDConfig::corruptedUserFile_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("not JSON") << QByteArray("{\"width\": 30");
    QTest::newRow("array") << QByteArray("[1, 2]");
    QTest::newRow("string") << QByteArray("\"width\"");
    // The length 11 is given explicitly because the literal starts with a NUL byte, which would
    // otherwise end it: 3 raw bytes, a space and the 7 letters of "garbage".
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 11);
}

void TestDConfig::corruptedUserFile()
{
    QFETCH(QByteArray, content);

    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    QVERIFY(fixture.writeRawUserFile(content));

    // The moved copy's name is the user file's path plus ".corrupt-" and a suffix without spaces.
    const QString moved = escaped(fixture.userFile()) + QStringLiteral("\\.corrupt-\\S+");
    // One warning must name both the corrupt file and where it was moved.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(escaped(fixture.userFile()) +
                                                          QStringLiteral(".*") + moved));
    const auto config = fixture.create();
    QVERIFY(config->isValid());
    // After the corrupt file is moved aside, width reads as its default.
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(200));

    const QStringList kept =
        QDir(fixture.userDir()).entryList({Name + QStringLiteral(".json.corrupt-*")}, QDir::Files);
    // Exactly one copy is kept, with the original bytes, and the original path is left empty.
    QCOMPARE(kept.size(), 1);
    QFile keptFile(fixture.userDir() + QLatin1Char('/') + kept.first());
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), content);
    QVERIFY(!QFile::exists(fixture.userFile()));

    // Writing works again and leaves the kept copy alone.
    config->setValue(QStringLiteral("width"), 300);
    QCOMPARE(fixture.userValues().value(QStringLiteral("width")).toInt(), 300);
    // The kept copy is left in place.
    QVERIFY(QFile::exists(keptFile.fileName()));
}

void TestDConfig::corruptionNoticedLater()
{
    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    // A valid file with width 300 exists when the instance opens it.
    QVERIFY(fixture.writeUserFile("{\"width\": 300}"));
    const auto config = fixture.create();
    QSignalSpy spy(config.get(), &DConfig::valueChanged);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("corrupt")));
    // Replacing it in place with garbage must be noticed through the watch and produce a warning
    // about corruption.
    QVERIFY(fixture.writeRawUserFile("garbage"));

    // The effective value falls from 300 back to the default 200, so width is signalled.
    QTRY_COMPARE(spiedKeys(spy), QStringList{QStringLiteral("width")});
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(200));
    // The garbage is moved aside just as it would be at startup.
    QCOMPARE(QDir(fixture.userDir())
                 .entryList({Name + QStringLiteral(".json.corrupt-*")}, QDir::Files)
                 .size(),
             1);
}

void TestDConfig::cacheFile_data()
{
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("warning");

    const QByteArray width = entry("width", "200");
    // Declares width with serial 2, to test how the entry serial is matched against it.
    const QByteArray widthSerial2 = entry("width", "200", "readwrite", "2");
    const QVariant stored(qlonglong(300));
    const QVariant fallback(qlonglong(200));
    // A sample in the toolkit's indented layout, including the members that reading does not use.
    QTest::newRow("real format written by hand") << width << QByteArray(R"({
    "magic": "dsg.config.cache",
    "version": "1.0",
    "contents": {
        "width": {
            "value": 300,
            "serial": 0,
            "time": "2026-03-04T05:06:07",
            "user": "alice",
            "appid": "org.deepin.dde.shell"
        }
    }
}
)") << stored << QString();
    QTest::newRow("current serial")
        << widthSerial2 << cacheText(cacheEntry("width", "300", "2")) << stored << QString();
    // An entry's value is used only when its serial equals the declared one. 1 and 3 both fall
    // back to the default, just as a matching 2 is used.
    QTest::newRow("stale serial") << widthSerial2 << cacheText(cacheEntry("width", "300", "1"))
                                  << fallback << QString();
    QTest::newRow("newer serial") << widthSerial2 << cacheText(cacheEntry("width", "300", "3"))
                                  << fallback << QString();
    // An entry without a serial is rejected when the key declares serial 0.
    QTest::newRow("entry without serial")
        << width << cacheText(cacheEntry("width", "300", QByteArray())) << fallback << QString();
    // With no declared serial, an entry with any serial, here 7, is accepted.
    QTest::newRow("descriptor without serial")
        << entry("width", "200", "readwrite", QByteArray())
        << cacheText(cacheEntry("width", "300", "7")) << stored << QString();
    // A null value, an entry that is not an object, and a file without contents all fall back to
    // the default.
    QTest::newRow("null value") << width << cacheText(cacheEntry("width", "null")) << fallback
                                << QString();
    QTest::newRow("entry not an object")
        << width << cacheText("\"width\": 300") << fallback << QString();
    QTest::newRow("64-bit integer") << width << cacheText(cacheEntry("width", "9999999999"))
                                    << QVariant(qlonglong(9999999999LL)) << QString();
    QTest::newRow("no contents") << width
                                 << QByteArray(R"({"magic": "dsg.config.cache", "version": "1.0"})")
                                 << fallback << QString();
    // A different magic is rejected with a warning that quotes it. The descriptor's own magic is
    // treated the same way.
    QTest::newRow("foreign magic")
        << width << cacheText(cacheEntry("width", "300"), "org.other.settings") << fallback
        << "has another format (magic \"org.other.settings\")";
    QTest::newRow("descriptor magic")
        << width << cacheText(cacheEntry("width", "300"), "dsg.config.meta") << fallback
        << "has another format (magic \"dsg.config.meta\")";
}

void TestDConfig::cacheFile()
{
    QFETCH(QByteArray, declaration);
    QFETCH(QByteArray, file);
    QFETCH(QVariant, expected);
    QFETCH(QString, warning);

    ConfigFixture fixture;
    // The descriptor declares only the row's single width entry.
    fixture.writeDescriptor(descriptorWith({declaration}));
    QVERIFY(fixture.writeRawUserFile(file));

    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(escaped(warning)));
    const auto config = fixture.create();
    const QVariant actual = config->value(QStringLiteral("width"));
    QCOMPARE(actual, expected);
    // The type check makes sure the default comes back as qlonglong, not as int.
    QCOMPARE(actual.typeId(), expected.typeId());
    // Reading never rewrites a cache file, nor a file of another format.
    QFile onDisk(fixture.userFile());
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    // The bytes on disk must be exactly what was written.
    QCOMPARE(onDisk.readAll(), file);
}

void TestDConfig::writeProducesCacheFormat_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("writerEnv");
    QTest::addColumn<int>("expectedSerial");
    QTest::addColumn<QString>("expectedAppId");

    // The serial written should be the declared one, or 0 when the descriptor has none. The appid
    // should come from DSG_APP_ID when it is set, and otherwise be AppId.
    QTest::newRow("serial 0, the configuration's app id")
        << QByteArray("0") << QByteArray() << 0 << AppId;
    QTest::newRow("serial 3") << QByteArray("3") << QByteArray() << 3 << AppId;
    QTest::newRow("descriptor without serial") << QByteArray() << QByteArray() << 0 << AppId;
    QTest::newRow("writer named by DSG_APP_ID")
        << QByteArray("0") << QByteArray("org.example.writer") << 0
        << QStringLiteral("org.example.writer");
}

void TestDConfig::writeProducesCacheFormat()
{
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, writerEnv);
    QFETCH(int, expectedSerial);
    QFETCH(QString, expectedAppId);

    ConfigFixture fixture;
    // The toolkit keeps the file below HOME whatever XDG_CONFIG_HOME says.
    fixture.tree.setEnv("XDG_CONFIG_HOME", fixture.tree.path(QStringLiteral("xdg")).toLocal8Bit());
    // An empty value leaves DSG_APP_ID cleared, just as the fixture does.
    fixture.tree.setEnv("DSG_APP_ID", writerEnv);
    fixture.writeDescriptor(
        descriptorWith({entry("width", "200", "readwrite", serial), entry("enabled", "true")}));
    // enabled is a declared key and other an undeclared one. Both must survive the write of width
    // byte-equivalent, including their foreign appid.
    const QByteArray kept = cacheEntry("enabled", "false") + ", " + cacheEntry("other", "\"x\"");
    QVERIFY(fixture.writeRawUserFile(cacheText(kept)));
    const QJsonObject keptEntries = QJsonDocument::fromJson(cacheText(kept))
                                        .object()
                                        .value(QStringLiteral("contents"))
                                        .toObject();

    const auto config = fixture.create();
    QDateTime before = QDateTime::currentDateTime();
    // Truncated to whole seconds because the written time has no fraction. Without this, a time
    // stamped in the same second could compare before this value.
    before.setTime(QTime(before.time().hour(), before.time().minute(), before.time().second()));
    config->setValue(QStringLiteral("width"), 300);
    const QDateTime after = QDateTime::currentDateTime();

    const QJsonObject document = fixture.userDocument();
    QCOMPARE(document.value(QStringLiteral("magic")).toString(),
             QStringLiteral("dsg.config.cache"));
    QCOMPARE(document.value(QStringLiteral("version")).toString(), QStringLiteral("1.0"));
    const QJsonObject contents = document.value(QStringLiteral("contents")).toObject();
    // QJsonObject sorts its keys, so this is alphabetical order and says nothing about the order
    // in the file.
    QCOMPARE(contents.keys(), (QStringList{QStringLiteral("enabled"), QStringLiteral("other"),
                                           QStringLiteral("width")}));
    const QJsonObject written = contents.value(QStringLiteral("width")).toObject();
    // The written entry has exactly these five members, listed in sorted order.
    QCOMPARE(written.keys(),
             (QStringList{QStringLiteral("appid"), QStringLiteral("serial"), QStringLiteral("time"),
                          QStringLiteral("user"), QStringLiteral("value")}));
    QCOMPARE(written.value(QStringLiteral("value")), QJsonValue(300));
    QCOMPARE(written.value(QStringLiteral("serial")), QJsonValue(expectedSerial));
    QCOMPARE(written.value(QStringLiteral("user")).toString(), currentUserName());
    QCOMPARE(written.value(QStringLiteral("appid")).toString(), expectedAppId);
    const QDateTime time =
        QDateTime::fromString(written.value(QStringLiteral("time")).toString(), Qt::ISODate);
    QVERIFY(time.isValid());
    // The written time must fall between the two readings taken around setValue.
    QVERIFY2(time >= before && time <= after, qPrintable(time.toString(Qt::ISODate)));
    // Entries the write did not touch stay exactly as they were.
    QCOMPARE(contents.value(QStringLiteral("enabled")),
             keptEntries.value(QStringLiteral("enabled")));
    QCOMPARE(contents.value(QStringLiteral("other")), keptEntries.value(QStringLiteral("other")));

    // Nothing was written under XDG_CONFIG_HOME.
    QVERIFY(!QFileInfo::exists(fixture.tree.path(QStringLiteral("xdg/dsg"))));
    // A fresh instance reads the write back as qlonglong.
    QCOMPARE(fixture.create()->value(QStringLiteral("width")), QVariant(qlonglong(300)));
}

void TestDConfig::foreignFileLeftUntouched_data()
{
    QTest::addColumn<bool>("isReset");
    QTest::newRow("write") << false;
    QTest::newRow("reset") << true;
}

// The toolkit's own file of another version must survive us; writes wait until it is ours.
void TestDConfig::foreignFileLeftUntouched()
{
    QFETCH(bool, isReset);

    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    // The magic differs from the cache magic only by a suffix, so it must still count as another
    // format.
    const QByteArray foreign = cacheText(cacheEntry("width", "300"), "dsg.config.cache.v2");
    QVERIFY(fixture.writeRawUserFile(foreign));
    const QRegularExpression otherFormat(QStringLiteral("has another format"));
    // The foreign file is reported when the instance is created. Its 300 is not used.
    QTest::ignoreMessage(QtWarningMsg, otherFormat);
    const auto config = fixture.create();
    QSignalSpy spy(config.get(), &DConfig::valueChanged);
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(200));

    // One pattern covers both rows: it expects the operation, the key, the file's path and the
    // reason.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("(write|reset) of \"width\" ignored: ") +
                                            escaped(fixture.userFile()) +
                                            QStringLiteral(" has another format")));
    if (isReset)
        config->reset(QStringLiteral("width"));
    else
        config->setValue(QStringLiteral("width"), 400);

    QCOMPARE(config->value(QStringLiteral("width")), QVariant(200));
    QCOMPARE(spy.count(), 0);
    QFile onDisk(fixture.userFile());
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    // The foreign file's bytes are untouched.
    QCOMPARE(onDisk.readAll(), foreign);

    // Once the file is in our format again, it is read and written as usual.
    QVERIFY(fixture.writeUserFile("{\"width\": 301}"));
    QTRY_COMPARE(spiedKeys(spy), QStringList{QStringLiteral("width")});
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(301));
    // Writes reach the file again once it is in cache form.
    config->setValue(QStringLiteral("width"), 302);
    QCOMPARE(fixture.userValues().value(QStringLiteral("width")), QJsonValue(302));
}

void TestDConfig::permissions_data()
{
    QTest::addColumn<QByteArray>("permissions");
    QTest::addColumn<bool>("writable");

    // Only the exact word readwrite allows writes. A different word, different case, an empty
    // string, or a missing member all mean read-only.
    QTest::newRow("readwrite") << QByteArray("readwrite") << true;
    QTest::newRow("readonly") << QByteArray("readonly") << false;
    QTest::newRow("other word") << QByteArray("private") << false;
    QTest::newRow("other case") << QByteArray("ReadWrite") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("missing") << QByteArray() << false;
}

void TestDConfig::permissions()
{
    QFETCH(QByteArray, permissions);
    QFETCH(bool, writable);

    ConfigFixture fixture;
    fixture.writeDescriptor(descriptorWith({entry("width", "200", permissions)}));
    // A value stored before the key became read-only is still read, and can be reset.
    QVERIFY(fixture.writeUserFile("{\"width\": 250}"));
    const auto config = fixture.create();

    // A refused write must warn that the key is read-only.
    if (!writable)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("write of \"width\" ignored: it is "
                                                               "read-only")));
    config->setValue(QStringLiteral("width"), 300);
    // For a read-only key the stored 250 stays.
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(writable ? 300 : 250));

    // Reset is allowed whatever the permission and brings back the default 200.
    config->reset(QStringLiteral("width"));
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(200));
}

void TestDConfig::overrides_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QByteArrayList>("contents");
    QTest::addColumn<QByteArray>("userFlat");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("warning");

    const QString dsg1 = QStringLiteral("dsg1");
    const QString dsg2 = QStringLiteral("dsg2");
    const QString etc = QStringLiteral("etc");
    const QString width = QStringLiteral("width");
    // Builds an override file that sets only width's value.
    const auto widthTo = [](const QByteArray &value) {
        return overrideText("\"width\": {\"value\": " + value + "}");
    };
    QTest::newRow("replaces the default")
        << QStringList{overridePath(dsg1, "a.json")} << QByteArrayList{widthTo("250")}
        << QByteArray() << width << QVariant(250) << true << QString();
    // For the same file name, dsg1 wins over dsg2, following the order of DSG_DATA_DIRS.
    QTest::newRow("a more important root wins")
        << QStringList{overridePath(dsg1, "a.json"), overridePath(dsg2, "a.json")}
        << QByteArrayList{widthTo("250"), widthTo("260")} << QByteArray() << width << QVariant(250)
        << true << QString();
    // Within one folder, the later file name wins: b.json's 270 beats a.json's 250. The order in
    // which the row lists them does not matter.
    QTest::newRow("later file of a folder wins")
        << QStringList{overridePath(dsg1, "b.json"), overridePath(dsg1, "a.json")}
        << QByteArrayList{widthTo("270"), widthTo("250")} << QByteArray() << width << QVariant(270)
        << true << QString();
    QTest::newRow("XDG data folder")
        << QStringList{overridePath(QStringLiteral("share1/dsg"), "a.json")}
        << QByteArrayList{widthTo("280")} << QByteArray() << width << QVariant(280) << true
        << QString();
    // The folder in DOCK_DSG_ETC_DIR wins over every DSG root, even against the later name z.json.
    QTest::newRow("administrator's folder wins")
        << QStringList{overridePath(etc, "a.json"), overridePath(dsg1, "z.json")}
        << QByteArrayList{widthTo("290"), widthTo("250")} << QByteArray() << width << QVariant(290)
        << true << QString();
    // A stored user value takes precedence over the override's value.
    QTest::newRow("user value beats the override")
        << QStringList{overridePath(dsg1, "a.json")} << QByteArrayList{widthTo("250")}
        << QByteArray("{\"width\": 300}") << width << QVariant(300) << true << QString();
    // fixed is flagged nooverride, so the override's 5 is ignored and the declared 1 stays.
    QTest::newRow("nooverride flag")
        << QStringList{overridePath(dsg1, "a.json")}
        << QByteArrayList{overrideText("\"fixed\": {\"value\": 5}")} << QByteArray()
        << QStringLiteral("fixed") << QVariant(1) << true << QString();
    // An override can change permissions. Here width becomes read-only, so the row expects
    // setValue to be refused.
    QTest::newRow("override makes a key read-only")
        << QStringList{overridePath(dsg1, "a.json")}
        << QByteArrayList{overrideText(
               "\"width\": {\"value\": 250, \"permissions\": \"readonly\"}")}
        << QByteArray() << width << QVariant(250) << false << QString();
    // The reverse: locked becomes writable through the override, and its value stays the declared
    // 7.
    QTest::newRow("override makes a key writable")
        << QStringList{overridePath(dsg1, "a.json")}
        << QByteArrayList{overrideText("\"locked\": {\"permissions\": \"readwrite\"}")}
        << QByteArray() << QStringLiteral("locked") << QVariant(7) << true << QString();
    // An override for an undeclared key is ignored, and width keeps 200.
    QTest::newRow("undeclared key") << QStringList{overridePath(dsg1, "a.json")}
                                    << QByteArrayList{overrideText("\"nosuch\": {\"value\": 1}")}
                                    << QByteArray() << width << QVariant(200) << true << QString();
    // A file with the descriptor's magic in the overrides folder is skipped with a warning.
    QTest::newRow("not an override file")
        << QStringList{overridePath(dsg1, "a.json")}
        << QByteArrayList{overrideText("\"width\": {\"value\": 250}", "dsg.config.meta")}
        << QByteArray() << width << QVariant(200) << true << "not an override file";
    // Only files ending in .json count, so a.json.bak is ignored.
    QTest::newRow("other file names")
        << QStringList{overridePath(dsg1, "a.json.bak")} << QByteArrayList{widthTo("250")}
        << QByteArray() << width << QVariant(200) << true << QString();
}

void TestDConfig::overrides()
{
    QFETCH(QStringList, paths);
    QFETCH(QByteArrayList, contents);
    QFETCH(QByteArray, userFlat);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QFETCH(bool, writable);
    QFETCH(QString, warning);

    ConfigFixture fixture;
    // The same three keys serve every row: a plain key, a nooverride key, and a read-only key.
    fixture.writeDescriptor(descriptorWith(
        {entry("width", "200"), entry("fixed", "1", "readwrite", "0", "[\"nooverride\"]"),
         entry("locked", "7", "readonly")}));
    // paths and contents are parallel lists matched by index.
    for (qsizetype i = 0; i < paths.size(); ++i)
        QVERIFY(fixture.tree.writeFile(paths.at(i), contents.at(i)));
    if (!userFlat.isEmpty())
        QVERIFY(fixture.writeUserFile(userFlat));

    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(escaped(warning)));
    const auto config = fixture.create();
    QCOMPARE(config->value(key), expected);

    // A refused write of a read-only key warns with "read-only".
    if (!writable)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("read-only")));
    config->setValue(key, 999);
    // The write of 999 takes effect only for a writable key; otherwise the value stays at the
    // expected one.
    QCOMPARE(config->value(key), writable ? QVariant(999) : expected);
}

void TestDConfig::legacyFileMigrated_data()
{
    QTest::addColumn<bool>("relocated");
    QTest::addColumn<bool>("cacheThere");

    // The legacy flat file sits either at the user path itself or below XDG_CONFIG_HOME. The last
    // row also has a cache file already in place.
    QTest::newRow("flat file in place") << false << false;
    QTest::newRow("flat file below XDG_CONFIG_HOME") << true << false;
    QTest::newRow("cache file already there") << true << true;
}

// Earlier builds of ours kept a flat file; nobody may lose a setting to the new format.
void TestDConfig::legacyFileMigrated()
{
    QFETCH(bool, relocated);
    QFETCH(bool, cacheThere);

    ConfigFixture fixture;
    fixture.writeDescriptor(
        descriptorWith({entry("width", "200", "readwrite", "4"), entry("server", "\"http://a\"")}));
    // When relocated, the flat file sits below xdg, where XDG_CONFIG_HOME now points. Otherwise it
    // occupies the cache file's own path.
    const QString legacy =
        relocated ? fixture.tree.path(QStringLiteral("xdg/dsg/configs/") + AppId +
                                      QLatin1Char('/') + Name + QStringLiteral(".json"))
                  : fixture.userFile();
    if (relocated)
        fixture.tree.setEnv("XDG_CONFIG_HOME",
                            fixture.tree.path(QStringLiteral("xdg")).toLocal8Bit());
    // gone is not declared, to test that undeclared values also survive the move.
    const QByteArray flat = R"({"width": 300, "server": "http://b", "gone": 1})";
    QVERIFY(fixture.writeRawUserFile(flat, legacy));
    // An existing cache file with width 250 and serial 4 takes precedence, so no migration message
    // is expected.
    if (cacheThere)
        QVERIFY(fixture.writeRawUserFile(cacheText(cacheEntry("width", "250", "4"))));
    else
        QTest::ignoreMessage(
            QtInfoMsg,
            QRegularExpression(QStringLiteral("moved the settings of ") + escaped(legacy)));

    const auto config = fixture.create();
    // With a cache file, width is its 250 and server keeps its default. Otherwise both come from
    // the flat file.
    const QVariant width(cacheThere ? 250 : 300);
    const QVariant server(QLatin1String(cacheThere ? "http://a" : "http://b"));
    QCOMPARE(config->value(QStringLiteral("width")), width);
    QCOMPARE(config->value(QStringLiteral("server")), server);

    const QJsonObject document = fixture.userDocument();
    QCOMPARE(document.value(QStringLiteral("magic")).toString(),
             QStringLiteral("dsg.config.cache"));
    const QJsonObject contents = document.value(QStringLiteral("contents")).toObject();
    // In both cases width carries serial 4, the serial the descriptor declares.
    QCOMPARE(contents.value(QStringLiteral("width")).toObject().value(QStringLiteral("serial")),
             QJsonValue(4));
    if (!cacheThere) {
        // Migration keeps the undeclared gone value and stamps each entry with the configuration's
        // AppId.
        QCOMPARE(contents.value(QStringLiteral("gone")).toObject().value(QStringLiteral("value")),
                 QJsonValue(1));
        QCOMPARE(contents.value(QStringLiteral("server")).toObject().value(QStringLiteral("appid")),
                 QJsonValue(AppId));
    }
    // The legacy file is gone only after it was relocated and migrated. In place, its path now
    // holds the cache file. With a cache already present, the flat file is left alone.
    QCOMPARE(QFileInfo::exists(legacy), !relocated || cacheThere);

    // A second instance reads the same values, which shows the migrated file works on its own.
    const auto again = fixture.create();
    QCOMPARE(again->value(QStringLiteral("width")), width);
    QCOMPARE(again->value(QStringLiteral("server")), server);
}

// Runs every test slot under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestDConfig)
#include "tst_dconfig.moc"
