/*
 * Tests the glue between dock applets and their host: the two flag properties of DAppletDock and
 * its meta-object layout, DockItemInfo marshalling as (sssssb) over a real session bus, its QDebug
 * text, and the good test plugin's metadata, instance and factory. initTestCase exports an
 * EchoService at echoPath; callEcho reaches it from a second connection, so each bus test sends a
 * value out and reads what the service kept or echoed back.
 */
#include "testenvironment.h"

#include <dappletdock.h>
#include <dockiteminfo.h>
#include <pluginfactory.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Object path at which m_echo is exported and which callEcho addresses.
const QString echoPath = QStringLiteral("/echo");

// The display name holds quotes so the QDebug rows can show how they are escaped.
DockItemInfo sampleInfo()
{
    return {QStringLiteral("tunebead"), QStringLiteral("Tune \"bead\""), QStringLiteral("key"),
            QStringLiteral("setting"),  QStringLiteral("/icons/i.svg"),  true};
}

// The six fields in order, so a mismatch names the field that differs.
QVariantList fields(const DockItemInfo &info)
{
    return {info.name,       info.displayName, info.itemKey,
            info.settingKey, info.dcc_icon,    info.visible};
}

// DOCK_TEST_PLUGIN_DIR is set at build time; this file is the plugin whose factory, per the checks
// below, is RecordingAppletAppletFactory.
QString goodPluginFile()
{
    return QStringLiteral(DOCK_TEST_PLUGIN_DIR "/test.applet.good.so");
}

} // namespace

// Answers on the bus with what it was sent; keeps what arrives as a variant.
class EchoService : public QObject
{
    Q_OBJECT

public:
    // Overwritten by each keep call; recordRoundTripsThroughDBusArgument clears it first so a
    // value left by an earlier row cannot pass.
    QVariant kept;

public Q_SLOTS:
    // The inner value arrives still marshalled, so kept holds a QDBusArgument that the tests read
    // with operator>>.
    void keep(const QDBusVariant &value) { kept = value.variant(); }
    // Typed echo; the tests call registerPluginInfoMetaType before using it and echoInfos.
    DockItemInfo echoInfo(const DockItemInfo &info) { return info; }
    DockItemInfos echoInfos(const DockItemInfos &infos) { return infos; }
};

class TestDockGlue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void flagSettersEmitOncePerChange_data();
    void flagSettersEmitOncePerChange();
    void metaObjectHasHostLayout_data();
    void metaObjectHasHostLayout();

    void baseDockItemInfoMarshalsEmpty();
    void recordRoundTripsThroughDBusArgument_data();
    void recordRoundTripsThroughDBusArgument();
    void metaTypeNamesResolveAfterRegistration();
    void recordsTravelOverSessionBus();
    void debugOperatorText_data();
    void debugOperatorText();

    void pluginDeclaresFactory();
    void pluginReturnsSameInstance();
    void factoryAnswersCastQueries_data();
    void factoryAnswersCastQueries();
    void factoryCreatesAppletWithParent();

private:
    QDBusMessage callEcho(const QString &method, const QVariant &argument);

    // Lives as long as the test object, so its registration made in initTestCase holds for every
    // test function.
    EchoService m_echo;
};

void TestDockGlue::initTestCase()
{
    REQUIRE_PRIVATE_BUS();
    // ExportAllSlots makes keep, echoInfo and echoInfos callable by name from callEcho.
    QVERIFY(QDBusConnection::sessionBus().registerObject(echoPath, &m_echo,
                                                         QDBusConnection::ExportAllSlots));
}

// Both flags start true on a fresh applet, so writing true emits nothing, false emits once, a
// repeated false adds nothing and false then true emits twice; each of the four rows is made for
// both properties.
void TestDockGlue::flagSettersEmitOncePerChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QList<bool>>("writes");
    QTest::addColumn<int>("emissions");

    for (const QByteArray &property : {QByteArray("visible"), QByteArray("supported")}) {
        QTest::addRow("%s true on fresh", property.constData())
            << property << QList<bool>{true} << 0;
        QTest::addRow("%s false", property.constData()) << property << QList<bool>{false} << 1;
        QTest::addRow("%s false twice", property.constData())
            << property << QList<bool>{false, false} << 1;
        QTest::addRow("%s false then true", property.constData())
            << property << QList<bool>{false, true} << 2;
    }
}

void TestDockGlue::flagSettersEmitOncePerChange()
{
    QFETCH(QByteArray, property);
    QFETCH(QList<bool>, writes);
    QFETCH(int, emissions);

    ds::DAppletDock applet;
    // Looked up by name so one body serves both flags.
    const QMetaProperty meta =
        applet.metaObject()->property(applet.metaObject()->indexOfProperty(property));
    QVERIFY(meta.isValid());
    // The fresh value must be true for the emission counts of the rows to hold.
    QCOMPARE(meta.read(&applet).toBool(), true);
    // The spy is attached to whatever notify signal the property declares.
    QSignalSpy changed(&applet, meta.notifySignal());

    for (const bool value : writes)
        QVERIFY(meta.write(&applet, value));
    QCOMPARE(changed.count(), emissions);
    QCOMPARE(meta.read(&applet).toBool(), writes.last());
}

void TestDockGlue::metaObjectHasHostLayout_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("notifySignal");

    // The index is used both as a method and a property offset, so visible must come first among
    // the signals and among the properties.
    QTest::newRow("visible") << 0 << QByteArray("visible") << QByteArray("visibleChanged()");
    QTest::newRow("supported") << 1 << QByteArray("supported") << QByteArray("supportedChanged()");
}

void TestDockGlue::metaObjectHasHostLayout()
{
    QFETCH(int, index);
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, notifySignal);

    const QMetaObject &meta = ds::DAppletDock::staticMetaObject;
    QCOMPARE(meta.className(), "ds::DAppletDock");
    QCOMPARE(meta.superClass(), &ds::DApplet::staticMetaObject);
    // DAppletDock adds exactly its two notify signals as methods and exactly two properties, with
    // no enums or class info.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 2);
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 2);
    QCOMPARE(meta.enumeratorCount() - meta.enumeratorOffset(), 0);
    QCOMPARE(meta.classInfoCount() - meta.classInfoOffset(), 0);

    const QMetaMethod signal = meta.method(meta.methodOffset() + index);
    QCOMPARE(signal.methodSignature(), notifySignal);
    QCOMPARE(signal.methodType(), QMetaMethod::Signal);
    QCOMPARE(signal.access(), QMetaMethod::Public);

    const QMetaProperty prop = meta.property(meta.propertyOffset() + index);
    QCOMPARE(prop.name(), property.constData());
    QCOMPARE(prop.metaType(), QMetaType::fromType<bool>());
    QVERIFY(prop.isWritable());
    QCOMPARE(prop.notifySignal().methodSignature(), notifySignal);
    QVERIFY(prop.isDesignable());
    QVERIFY(prop.isScriptable());
    QVERIFY(prop.isStored());
    QVERIFY(!prop.isConstant());
    QVERIFY(!prop.isFinal());
}

// The base class returns a default record: five null strings and false, which must still marshal
// with the full (sssssb) signature.
void TestDockGlue::baseDockItemInfoMarshalsEmpty()
{
    ds::DAppletDock applet;
    const DockItemInfo info = applet.dockItemInfo();
    QCOMPARE(fields(info),
             (QVariantList{QString(), QString(), QString(), QString(), QString(), false}));
    QVERIFY(info.name.isNull());

    QDBusArgument argument;
    argument << info;
    QCOMPARE(argument.currentSignature(), QStringLiteral("(sssssb)"));

    const QDBusMessage reply = callEcho(
        QStringLiteral("keep"), QVariant::fromValue(QDBusVariant(QVariant::fromValue(argument))));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // Prefilled with sample values so the comparison proves operator>> overwrote every field with
    // the empty ones.
    DockItemInfo arrived = sampleInfo();
    m_echo.kept.value<QDBusArgument>() >> arrived;
    QCOMPARE(fields(arrived),
             (QVariantList{QString(), QString(), QString(), QString(), QString(), false}));
}

void TestDockGlue::recordRoundTripsThroughDBusArgument_data()
{
    QTest::addColumn<DockItemInfo>("info");

    QTest::newRow("filled") << sampleInfo();
    // Second row: Chinese display name, a newline inside itemKey, a null settingKey and visible
    // false.
    QTest::newRow("hidden, unicode")
        << DockItemInfo{QStringLiteral("gaugelet"),     QStringLiteral("硬件监视器"),
                        QStringLiteral("k\n2"),         QString(),
                        QStringLiteral("/icons/g.svg"), false};
}

// The marshalled value crosses the bus untouched inside a variant, so what comes back is read
// with operator>> alone.
void TestDockGlue::recordRoundTripsThroughDBusArgument()
{
    QFETCH(DockItemInfo, info);

    QDBusArgument argument;
    argument << info;
    QCOMPARE(argument.currentSignature(), QStringLiteral("(sssssb)"));

    m_echo.kept.clear();
    const QDBusMessage reply = callEcho(
        QStringLiteral("keep"), QVariant::fromValue(QDBusVariant(QVariant::fromValue(argument))));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The variant arrived unopened, as a QDBusArgument rather than a decoded record.
    QCOMPARE(m_echo.kept.metaType(), QMetaType::fromType<QDBusArgument>());
    const QDBusArgument received = m_echo.kept.value<QDBusArgument>();
    QCOMPARE(received.currentSignature(), QStringLiteral("(sssssb)"));
    DockItemInfo arrived;
    received >> arrived;
    QCOMPARE(fields(arrived), fields(info));
}

// After registerPluginInfoMetaType both type names resolve, and the D-Bus signatures are (sssssb)
// for one record and a(sssssb) for a list.
void TestDockGlue::metaTypeNamesResolveAfterRegistration()
{
    registerPluginInfoMetaType();

    QCOMPARE(QMetaType::fromName("DockItemInfo"), QMetaType::fromType<DockItemInfo>());
    QCOMPARE(QMetaType::fromName("DockItemInfos"), QMetaType::fromType<DockItemInfos>());
    QCOMPARE(QDBusMetaType::typeToSignature(QMetaType::fromType<DockItemInfo>()), "(sssssb)");
    QCOMPARE(QDBusMetaType::typeToSignature(QMetaType::fromType<DockItemInfos>()), "a(sssssb)");
}

void TestDockGlue::recordsTravelOverSessionBus()
{
    registerPluginInfoMetaType();

    const DockItemInfo one = sampleInfo();
    const QDBusMessage oneReply = callEcho(QStringLiteral("echoInfo"), QVariant::fromValue(one));
    QCOMPARE(oneReply.type(), QDBusMessage::ReplyMessage);
    // The reply carries the record as a typed struct, not wrapped in a variant.
    QCOMPARE(oneReply.signature(), QStringLiteral("(sssssb)"));
    QCOMPARE(fields(qdbus_cast<DockItemInfo>(oneReply.arguments().value(0))), fields(one));

    // A default record sits between filled ones to check that empty entries keep their place and
    // fields.
    const DockItemInfos list{sampleInfo(), DockItemInfo(),
                             DockItemInfo{QStringLiteral("a"), QStringLiteral("b"),
                                          QStringLiteral("c"), QStringLiteral("d"),
                                          QStringLiteral("e"), true}};
    const QDBusMessage listReply = callEcho(QStringLiteral("echoInfos"), QVariant::fromValue(list));
    QCOMPARE(listReply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(listReply.signature(), QStringLiteral("a(sssssb)"));
    const auto arrived = qdbus_cast<DockItemInfos>(listReply.arguments().value(0));
    QCOMPARE(arrived.size(), list.size());
    for (qsizetype i = 0; i < list.size(); ++i)
        QCOMPARE(fields(arrived.at(i)), fields(list.at(i)));
}

void TestDockGlue::debugOperatorText_data()
{
    QTest::addColumn<DockItemInfo>("info");
    QTest::addColumn<bool>("space");
    QTest::addColumn<bool>("quote");
    QTest::addColumn<QString>("expected");

    // With auto spaces each chunk is followed by one space, and after name the text is " , "; the
    // record writes its fourth label as SettingKey.
    QTest::newRow("default") << sampleInfo() << true << true
                             << QStringLiteral(R"(name: "tunebead" , displayName: "Tune \"bead\"" )"
                                               R"(itemKey: "key" SettingKey: "setting" )"
                                               R"(dcc_icon: "/icons/i.svg" visible: true )");
    QTest::newRow("nospace") << sampleInfo() << false << true
                             << QStringLiteral(R"(name:"tunebead", displayName:"Tune \"bead\"")"
                                               R"(itemKey:"key"SettingKey:"setting")"
                                               R"(dcc_icon:"/icons/i.svg"visible:true)");
    // noquote drops the quotes and the backslashes before the inner quotes of the display name.
    QTest::newRow("noquote") << sampleInfo() << true << false
                             << QStringLiteral(R"(name: tunebead , displayName: Tune "bead" )"
                                               R"(itemKey: key SettingKey: setting )"
                                               R"(dcc_icon: /icons/i.svg visible: true )");
    QTest::newRow("nospace noquote") << sampleInfo() << false << false
                                     << QStringLiteral(R"(name:tunebead, displayName:Tune "bead")"
                                                       R"(itemKey:keySettingKey:setting)"
                                                       R"(dcc_icon:/icons/i.svgvisible:true)");
    // A default record prints empty quoted strings and visible false.
    QTest::newRow("empty record")
        << DockItemInfo() << true << true
        << QStringLiteral(
               R"(name: "" , displayName: "" itemKey: "" SettingKey: "" dcc_icon: "" visible: false )");
}

void TestDockGlue::debugOperatorText()
{
    QFETCH(DockItemInfo, info);
    QFETCH(bool, space);
    QFETCH(bool, quote);
    QFETCH(QString, expected);

    QString text;
    {
        QDebug stream(&text);
        stream.setAutoInsertSpaces(space);
        if (!quote)
            stream.noquote();
        stream << info;
    }
    QCOMPARE(text, expected);
}

// metaData() reads the plugin's embedded metadata; the missing MetaData key means the plugin
// declares no extra JSON.
void TestDockGlue::pluginDeclaresFactory()
{
    QPluginLoader plugin(goodPluginFile());
    const QJsonObject metaData = plugin.metaData();
    QCOMPARE(metaData.value(QStringLiteral("IID")).toString(),
             QStringLiteral("org.deepin.ds.applet-factory"));
    QCOMPARE(metaData.value(QStringLiteral("className")).toString(),
             QStringLiteral("RecordingAppletAppletFactory"));
    QVERIFY(!metaData.contains(QStringLiteral("MetaData")));
}

// instance() gives the same root object on each call, and a second loader on the same file shares
// it too.
void TestDockGlue::pluginReturnsSameInstance()
{
    QPluginLoader plugin(goodPluginFile());
    QObject *first = plugin.instance();
    QVERIFY2(first, qPrintable(plugin.errorString()));
    QCOMPARE(plugin.instance(), first);
    QCOMPARE(QPluginLoader(goodPluginFile()).instance(), first);
}

void TestDockGlue::factoryAnswersCastQueries_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("answers");

    // qt_metacast must answer the interface id, the factory's own class, the interface class and
    // QObject, and only a different id must get null.
    QTest::newRow("interface id") << QByteArray("org.deepin.ds.applet-factory") << true;
    QTest::newRow("own class") << QByteArray("ds::dock::RecordingAppletAppletFactory") << true;
    QTest::newRow("interface class") << QByteArray("ds::DAppletFactory") << true;
    QTest::newRow("QObject") << QByteArray("QObject") << true;
    QTest::newRow("other id") << QByteArray("org.deepin.ds.other-factory") << false;
}

void TestDockGlue::factoryAnswersCastQueries()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, answers);

    QObject *instance = QPluginLoader(goodPluginFile()).instance();
    QVERIFY(instance);
    auto *factory = qobject_cast<ds::DAppletFactory *>(instance);
    QVERIFY(factory);
    QCOMPARE(instance->metaObject()->className(), "ds::dock::RecordingAppletAppletFactory");
    // One ds::DAppletFactory meta-object on both sides of the plugin boundary.
    QCOMPARE(instance->metaObject()->superClass(), &ds::DAppletFactory::staticMetaObject);
    const QMetaObject *meta = instance->metaObject();
    // The generated factory class adds no methods or properties of its own.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 0);
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 0);

    void *answer = instance->qt_metacast(name.constData());
    if (!answers) {
        QCOMPARE(answer, nullptr);
    } else if (name == "QObject") {
        QCOMPARE(answer, static_cast<void *>(instance));
    } else {
        QCOMPARE(answer, static_cast<void *>(factory));
    }
}

// Each create call returns a new RecordingApplet owned by the given parent, with both flags at
// their default true; both applets are deleted with parent at the end.
void TestDockGlue::factoryCreatesAppletWithParent()
{
    auto *factory = qobject_cast<ds::DAppletFactory *>(QPluginLoader(goodPluginFile()).instance());
    QVERIFY(factory);

    QObject parent;
    ds::DApplet *applet = factory->create(&parent);
    QVERIFY(applet);
    QCOMPARE(applet->parent(), &parent);
    QCOMPARE(applet->metaObject()->className(), "ds::dock::RecordingApplet");
    QVERIFY(applet->inherits("ds::DAppletDock"));
    QCOMPARE(applet->property("visible"), QVariant(true));
    QCOMPARE(applet->property("supported"), QVariant(true));

    ds::DApplet *second = factory->create(&parent);
    QVERIFY(second && second != applet);
}

QDBusMessage TestDockGlue::callEcho(const QString &method, const QVariant &argument)
{
    // A second connection, so the call really goes through the bus daemon.
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                           QStringLiteral("dockglue-client"));
    // The destination is the unique name of the default connection, where m_echo is registered;
    // the interface is left empty.
    QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                       echoPath, QString(), method);
    call << argument;
    QDBusPendingCall pending = client.asyncCall(call);
    // qWaitFor spins the event loop, which the default connection in this same thread needs in
    // order to deliver the call to m_echo; after 5000 ms without an answer an empty message is
    // returned, which fails the callers' ReplyMessage checks.
    const bool finished = QTest::qWaitFor([&pending] { return pending.isFinished(); }, 5000);
    return finished ? pending.reply() : QDBusMessage();
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDockGlue)
#include "tst_dockglue.moc"
