#include "fixturetree.h"

#include <DConfig>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Dtk::Core::DConfig;

namespace {

const QString AppId = QStringLiteral("org.example.shell");
const QString Name = QStringLiteral("org.example.applet");

// Long enough for a reload the watcher would trigger to have run.
constexpr int SettleMs = 300;

QByteArray entry(const QByteArray &key, const QByteArray &defaultJson,
                 const QByteArray &permissions = "readwrite")
{
    const QByteArray value =
        defaultJson.isEmpty() ? QByteArray() : "\"value\": " + defaultJson + ", ";
    return "\"" + key + "\": {" + value +
           "\"serial\": 0, \"flags\": [], \"name\": \"n\", \"description\": \"d\", "
           "\"permissions\": \"" +
           permissions + "\", \"visibility\": \"private\"}";
}

QByteArray descriptorWith(const QList<QByteArray> &entries)
{
    QByteArray joined;
    for (const QByteArray &one : entries)
        joined += (joined.isEmpty() ? "" : ", ") + one;
    return "{\"magic\": \"dsg.config.meta\", \"version\": \"1.0\", \"contents\": {" + joined + "}}";
}

const QByteArray StandardDescriptor = descriptorWith(
    {entry("width", "200"), entry("enabled", "true"), entry("server", "\"http://a\""),
     entry("ratio", "0.5"), entry("locked", "7", "readonly")});

QString escaped(const QString &text)
{
    return QRegularExpression::escape(text);
}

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
    ConfigFixture()
    {
        tree.useAsHome();
        tree.setEnv("DSG_DATA_DIRS", (tree.path(QStringLiteral("dsg1")) + QLatin1Char(':') +
                                      tree.path(QStringLiteral("dsg2")))
                                         .toLocal8Bit());
        tree.setEnv("XDG_DATA_DIRS", (tree.path(QStringLiteral("share1")) + QLatin1Char(':') +
                                      tree.path(QStringLiteral("share2")))
                                         .toLocal8Bit());
    }

    QString writeDescriptor(const QByteArray &content,
                            const QString &root = QStringLiteral("dsg1")) const
    {
        const QString relative = QStringLiteral("%1/configs/%2/%3.json").arg(root, AppId, Name);
        return tree.writeFile(relative, content) ? tree.path(relative) : QString();
    }

    QString userDir() const
    {
        return tree.path(QStringLiteral("home/.config/dsg/configs/") + AppId);
    }

    QString userFile() const
    {
        return userDir() + QLatin1Char('/') + Name + QStringLiteral(".json");
    }

    bool writeUserFile(const QByteArray &content) const
    {
        QDir().mkpath(userDir());
        QFile file(userFile());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(content) == content.size();
    }

    QJsonObject userValues() const
    {
        QFile file(userFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    std::unique_ptr<DConfig> create(const QString &subpath = QString()) const
    {
        return std::unique_ptr<DConfig>(DConfig::create(AppId, Name, subpath));
    }

    FixtureTree tree;
};

} // namespace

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
};

void TestDConfig::init()
{
    // Every warning a test expects is declared with ignoreMessage; any other one is a fault.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestDConfig::value_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("defaultJson");
    QTest::addColumn<QByteArray>("userJson");
    QTest::addColumn<QVariant>("fallback");
    QTest::addColumn<QVariant>("expected");

    const QVariant five(5);
    QTest::newRow("default") << "k" << QByteArray("200") << QByteArray() << five << QVariant(200);
    QTest::newRow("user over default")
        << "k" << QByteArray("200") << QByteArray("300") << five << QVariant(300);
    QTest::newRow("fallback without default")
        << "k" << QByteArray() << QByteArray() << five << five;
    QTest::newRow("user without default")
        << "k" << QByteArray() << QByteArray("7") << five << QVariant(7);
    QTest::newRow("null user value")
        << "k" << QByteArray("200") << QByteArray("null") << five << QVariant(200);
    QTest::newRow("undeclared key")
        << "other" << QByteArray("200") << QByteArray("3") << five << five;
    QTest::newRow("bool") << "k" << QByteArray("true") << QByteArray("false") << QVariant()
                          << QVariant(false);
    QTest::newRow("string") << "k" << QByteArray("\"a\"") << QByteArray("\"b\"") << QVariant()
                            << QVariant(QStringLiteral("b"));
    QTest::newRow("double") << "k" << QByteArray("0.5") << QByteArray() << QVariant()
                            << QVariant(0.5);
    QTest::newRow("integral user value of a double key")
        << "k" << QByteArray("0.5") << QByteArray("2") << QVariant() << QVariant(2.0);
    QTest::newRow("integral double of an int key")
        << "k" << QByteArray("1") << QByteArray("4.0") << QVariant() << QVariant(4);
    QTest::newRow("beyond int") << "k" << QByteArray("9999999999") << QByteArray() << QVariant()
                                << QVariant(qlonglong(9999999999LL));
    QTest::newRow("list") << "k" << QByteArray("[1, \"a\"]") << QByteArray() << QVariant()
                          << QVariant(QVariantList{1, QStringLiteral("a")});
    QTest::newRow("map") << "k" << QByteArray("{\"a\": 1}") << QByteArray() << QVariant()
                         << QVariant(QVariantMap{{QStringLiteral("a"), 1}});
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
    if (!userJson.isEmpty())
        QVERIFY(fixture.writeUserFile("{\"" + key.toUtf8() + "\": " + userJson + "}"));

    const auto config = fixture.create();
    QVERIFY(config->isValid());
    const QVariant actual = config->value(key, fallback);
    QCOMPARE(actual, expected);
    QCOMPARE(actual.typeId(), expected.typeId());
}

void TestDConfig::keyListKeepsDescriptorOrder()
{
    ConfigFixture fixture;
    fixture.writeDescriptor(
        descriptorWith({entry("zeta", "1"), entry("alpha", "\"}{,\\\"\""),
                        entry("we\\\"ird", "{\"x\": [1, {\"y\": 2}]}"), entry("mid", "[]")}));
    const auto config = fixture.create();
    QVERIFY(config->isValid());
    const QStringList expected{QStringLiteral("zeta"), QStringLiteral("alpha"),
                               QStringLiteral("we\"ird"), QStringLiteral("mid")};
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

    QVERIFY(!config->isValid());
    QVERIFY(config->keyList().isEmpty());
    QCOMPARE(config->value(QStringLiteral("width"), 5), QVariant(5));
    config->setValue(QStringLiteral("width"), 300);
    config->reset(QStringLiteral("width"));
    QCOMPARE(config->value(QStringLiteral("width"), 5), QVariant(5));
    QVERIFY(!QFile::exists(fixture.userFile()));
    QCOMPARE(spy.count(), 0);
}

void TestDConfig::lookupOrder_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");

    const QString dsg1 = QStringLiteral("dsg1");
    const QString dsg2 = QStringLiteral("dsg2");
    const QString dataHome = QStringLiteral("home/.local/share/dsg");
    const QString share1 = QStringLiteral("share1/dsg");
    const QString share2 = QStringLiteral("share2/dsg");
    QTest::newRow("first DSG root") << QStringList{dsg1, dsg2, dataHome, share1, share2} << dsg1;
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
        const QByteArray tag = "\"" + root.toUtf8() + "\"";
        QVERIFY(!fixture.writeDescriptor(descriptorWith({entry("from", tag)}), root).isEmpty());
    }
    const auto config = fixture.create();
    QVERIFY(config->isValid());
    QCOMPARE(config->value(QStringLiteral("from")).toString(), expected);
}

void TestDConfig::malformedDescriptor_data()
{
    QTest::addColumn<QByteArray>("content");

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
    const QString broken = fixture.writeDescriptor(content);
    // A sound descriptor further down the search path must not hide the broken one.
    fixture.writeDescriptor(StandardDescriptor, QStringLiteral("share1/dsg"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(escaped(broken)));
    const auto config = fixture.create();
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

    writer->setValue(QStringLiteral("width"), 300);
    writer->setValue(QStringLiteral("server"), QStringLiteral("http://b"));
    QCOMPARE(spiedKeys(spy), (QStringList{QStringLiteral("width"), QStringLiteral("server")}));
    QCOMPARE(writer->value(QStringLiteral("width")), QVariant(300));

    const auto reader = fixture.create();
    QCOMPARE(reader->value(QStringLiteral("width")), QVariant(300));
    QCOMPARE(reader->value(QStringLiteral("server")), QVariant(QStringLiteral("http://b")));
    QCOMPARE(reader->value(QStringLiteral("enabled")), QVariant(true));

    // An instance that was already open hears of the next write.
    QSignalSpy readerSpy(reader.get(), &DConfig::valueChanged);
    writer->setValue(QStringLiteral("enabled"), false);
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

    const QByteArray none;
    const QByteArray stored300("{\"width\": 300}");
    const QByteArray storedDefault("{\"width\": 200}");
    QTest::newRow("set a new value") << none << false << QVariant(300) << true << QVariant(300);
    QTest::newRow("set the default") << none << false << QVariant(200) << false << QVariant(200);
    QTest::newRow("set the stored value")
        << stored300 << false << QVariant(300) << false << QVariant(300);
    QTest::newRow("set an equal double")
        << stored300 << false << QVariant(300.0) << false << QVariant(300);
    QTest::newRow("reset a stored value")
        << stored300 << true << QVariant() << true << QVariant(200);
    QTest::newRow("reset without a stored value")
        << none << true << QVariant() << false << QVariant(200);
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

    const QStringList expectedKeys = emits ? QStringList{key} : QStringList();
    QCOMPARE(spiedKeys(spy), expectedKeys);
    QCOMPARE(config->value(key), expected);
    // The watcher sees our own write too; that echo must not be announced again.
    spy.wait(SettleMs);
    QCOMPARE(spiedKeys(spy), expectedKeys);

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
    const QVariant before = config->value(key, QStringLiteral("fallback"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(escaped(warning)));
    if (isReset)
        config->reset(key);
    else
        config->setValue(key, newValue);

    QCOMPARE(config->value(key, QStringLiteral("fallback")), before);
    QCOMPARE(spy.count(), 0);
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
    QTest::ignoreMessage(QtWarningMsg, cannotCreate);
    const auto config = fixture.create();
    QVERIFY(config->isValid());
    QSignalSpy spy(config.get(), &DConfig::valueChanged);

    // Once for the watch on the folder, once for the write itself.
    QTest::ignoreMessage(QtWarningMsg, cannotCreate);
    QTest::ignoreMessage(QtWarningMsg, cannotCreate);
    config->setValue(QStringLiteral("width"), 300);

    QCOMPARE(config->value(QStringLiteral("width")), QVariant(200));
    QCOMPARE(spy.count(), 0);
}

void TestDConfig::subpath_data()
{
    QTest::addColumn<QString>("subpath");
    QTest::addColumn<QString>("folder");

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
    QCOMPARE(config->subpath(), subpath);
    config->setValue(QStringLiteral("width"), 300);

    QVERIFY(QFile::exists(fixture.userDir() + folder + QLatin1Char('/') + Name +
                          QStringLiteral(".json")));
    QCOMPARE(fixture.create(subpath)->value(QStringLiteral("width")), QVariant(300));
    if (!subpath.isEmpty())
        QCOMPARE(fixture.create()->value(QStringLiteral("width")), QVariant(200));
}

void TestDConfig::unsafeLocation_data()
{
    QTest::addColumn<QString>("appId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subpath");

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
    fixture.tree.writeFile(QStringLiteral("dsg1/configs/%1.json").arg(Name), StandardDescriptor);
    fixture.tree.writeFile(QStringLiteral("dsg1/configs/%1/%1.json").arg(Name), StandardDescriptor);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refusing")));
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

    const auto runWriter = [](const QStringList &arguments) {
        QProcess writer;
        writer.start(QStringLiteral(DCONFIG_WRITER_PATH), QStringList{AppId, Name} + arguments);
        return writer.waitForFinished() && writer.exitStatus() == QProcess::NormalExit &&
               writer.exitCode() == 0;
    };

    QVERIFY(runWriter({QStringLiteral("width"), QStringLiteral("321")}));
    QTRY_COMPARE(spiedKeys(spy), QStringList{QStringLiteral("width")});
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(321));

    QVERIFY(runWriter({QStringLiteral("width")}));
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("width"));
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

    QCOMPARE(fixture.userValues(),
             QJsonObject({{QStringLiteral("width"), 300}, {QStringLiteral("enabled"), false}}));
    QCOMPARE(spiedKeys(spy), (QStringList{QStringLiteral("width"), QStringLiteral("enabled")}));
    QCOMPARE(first->value(QStringLiteral("width")), QVariant(300));
}

void TestDConfig::outsideFileChange_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("expectedKeys");

    const QByteArray removeFile;
    const QString width = QStringLiteral("width");
    QTest::newRow("one key changed")
        << QByteArray("{\"width\": 300, \"enabled\": false}")
        << QByteArray("{\"width\": 301, \"enabled\": false}") << QStringList{width};
    QTest::newRow("file created") << removeFile << QByteArray("{\"server\": \"http://b\"}")
                                  << QStringList{QStringLiteral("server")};
    QTest::newRow("key removed") << QByteArray("{\"width\": 300}") << QByteArray("{}")
                                 << QStringList{width};
    QTest::newRow("file deleted") << QByteArray("{\"ratio\": 0.25, \"width\": 300}") << removeFile
                                  << QStringList{width, QStringLiteral("ratio")};
    QTest::newRow("several keys in declared order")
        << QByteArray("{}") << QByteArray("{\"ratio\": 1.5, \"enabled\": false, \"width\": 1}")
        << QStringList{width, QStringLiteral("enabled"), QStringLiteral("ratio")};
    QTest::newRow("default stored")
        << QByteArray("{}") << QByteArray("{\"width\": 200}") << QStringList();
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

    for (int round = 1; round <= 4; ++round) {
        const QByteArray content = "{\"width\": " + QByteArray::number(1000 + round) + "}";
        if (round % 2) {
            QSaveFile file(fixture.userFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            QVERIFY(file.commit());
        } else {
            QVERIFY(fixture.writeUserFile(content));
        }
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
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 11);
}

void TestDConfig::corruptedUserFile()
{
    QFETCH(QByteArray, content);

    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    QVERIFY(fixture.writeUserFile(content));

    const QString moved = escaped(fixture.userFile()) + QStringLiteral("\\.corrupt-\\S+");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(escaped(fixture.userFile()) +
                                                          QStringLiteral(".*") + moved));
    const auto config = fixture.create();
    QVERIFY(config->isValid());
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(200));

    const QStringList kept =
        QDir(fixture.userDir()).entryList({Name + QStringLiteral(".json.corrupt-*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QFile keptFile(fixture.userDir() + QLatin1Char('/') + kept.first());
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), content);
    QVERIFY(!QFile::exists(fixture.userFile()));

    // Writing works again and leaves the kept copy alone.
    config->setValue(QStringLiteral("width"), 300);
    QCOMPARE(fixture.userValues().value(QStringLiteral("width")).toInt(), 300);
    QVERIFY(QFile::exists(keptFile.fileName()));
}

void TestDConfig::corruptionNoticedLater()
{
    ConfigFixture fixture;
    fixture.writeDescriptor(StandardDescriptor);
    QVERIFY(fixture.writeUserFile("{\"width\": 300}"));
    const auto config = fixture.create();
    QSignalSpy spy(config.get(), &DConfig::valueChanged);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("corrupt")));
    QVERIFY(fixture.writeUserFile("garbage"));

    QTRY_COMPARE(spiedKeys(spy), QStringList{QStringLiteral("width")});
    QCOMPARE(config->value(QStringLiteral("width")), QVariant(200));
    QCOMPARE(QDir(fixture.userDir())
                 .entryList({Name + QStringLiteral(".json.corrupt-*")}, QDir::Files)
                 .size(),
             1);
}

QTEST_GUILESS_MAIN(TestDConfig)
#include "tst_dconfig.moc"
