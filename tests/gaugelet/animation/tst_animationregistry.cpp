/*
 * Tests AnimationRegistry against package directories built in a fresh FixtureTree for each test
 * function: every package is a subdirectory of animations holding animation.json. init makes the
 * tree and the animations directory, cleanup removes them, writePackage and animationsDir build
 * paths under it, and MessageLog captures what the registry logs. The tests cover scanning order,
 * reading of descriptions with defaults and caps, skipped packages, duplicate ids, ownership,
 * selection, setting and frame forwarding, empty directories, destruction, log categories and the
 * packages shipped in the source tree.
 */
#include "animation/animationregistry.h"
#include "animation/spriteanimationprovider.h"

#include "fixturetree.h"
#include "testenvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>

#include <sys/stat.h>

#include <memory>

namespace {

// Only the type; per the smallest-package row, id and name then fall back to the directory name,
// there are 5 active frames and an idle frame 0.
const QByteArray MinimalPackage = R"({"type": "sprite"})";

// Records every message and its category while it lives and passes it on to the previous
// handler.
class MessageLog
{
public:
    // The handler is a plain function, so the previous handler and the records live in static
    // members; the destructor restores the handler and empties the lists for the next test.
    MessageLog() { s_previous = qInstallMessageHandler(&MessageLog::record); }
    ~MessageLog()
    {
        qInstallMessageHandler(s_previous);
        s_messages.clear();
        s_categories.clear();
    }

    // Messages are returned in the order they were logged.
    QStringList matching(const QString &prefix) const
    {
        QStringList found;
        for (const QString &message : std::as_const(s_messages)) {
            if (message.startsWith(prefix))
                found.append(message);
        }
        return found;
    }

    // s_messages and s_categories are appended together in record, so the same index in both
    // refers to one message.
    QSet<QString> categoriesOf(const QString &prefix) const
    {
        QSet<QString> found;
        for (qsizetype i = 0; i < s_messages.size(); ++i) {
            if (s_messages.at(i).startsWith(prefix))
                found.insert(s_categories.at(i));
        }
        return found;
    }

private:
    // Each message is passed on, so installing the log does not hide it from the handler that was
    // there before.
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_messages.append(message);
        s_categories.append(QString::fromLatin1(context.category));
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_messages;
    static inline QStringList s_categories;
};

// Returns the name of the first start element, or empty when the file cannot be opened or any part
// of it is not well-formed XML, since the whole file is read before answering.
QString readSvgRoot(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader reader(&file);
    QString root;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && root.isEmpty())
            root = reader.name().toString();
    }
    return reader.hasError() ? QString() : root;
}

} // namespace

class TestAnimationRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void scanOrdersByNameIgnoringCase();
    void descriptionIsReadWithDefaults_data();
    void descriptionIsReadWithDefaults();
    void unreadableDescriptionIsSkipped_data();
    void unreadableDescriptionIsSkipped();
    void duplicateIdKeepsTheFirst();
    void registerAnimationTakesOwnership();
    void rescanAddsNothingTwice();
    void selectionRules_data();
    void selectionRules();
    void selectingWhileRunningStopsTheCurrent();
    void settingsReachEveryProvider();
    void framesOfEveryProviderAreForwarded();
    void emptyAndMissingDirectories();
    void destructionStopsTheCurrent();
    void messagesGoToTheDefaultCategory();
    void shippedPackagesAreComplete();

private:
    bool writePackage(const QString &name, const QByteArray &description) const;
    QString animationsDir() const;

    // Replaced in init and reset in cleanup, so each test function gets empty directories.
    std::unique_ptr<FixtureTree> m_tree;
};

// A failed QVERIFY here fails the test function that was about to run.
void TestAnimationRegistry::init()
{
    m_tree = std::make_unique<FixtureTree>();
    QVERIFY(m_tree->isValid());
    QVERIFY(m_tree->makeDir(QStringLiteral("animations")));
}

void TestAnimationRegistry::cleanup()
{
    m_tree.reset();
}

// Writes animations/<name>/animation.json; a false return is checked by each caller with QVERIFY.
bool TestAnimationRegistry::writePackage(const QString &name, const QByteArray &description) const
{
    return m_tree->writeFile(
        QStringLiteral("animations/") + name + QStringLiteral("/animation.json"), description);
}

QString TestAnimationRegistry::animationsDir() const
{
    return m_tree->path(QStringLiteral("animations"));
}

// Ids sort without regard to case, so alpha, Beta and Gamma come out in that order; one scan emits
// each change signal once, selects the first entry without starting any, and lookup by id is
// case-sensitive, so ALPHA finds nothing.
void TestAnimationRegistry::scanOrdersByNameIgnoringCase()
{
    QVERIFY(writePackage(QStringLiteral("Beta"), MinimalPackage));
    QVERIFY(writePackage(QStringLiteral("alpha"), MinimalPackage));
    QVERIFY(writePackage(QStringLiteral("Gamma"), MinimalPackage));
    AnimationRegistry registry;
    QSignalSpy animations(&registry, &AnimationRegistry::animationsChanged);
    QSignalSpy index(&registry, &AnimationRegistry::currentIndexChanged);
    QSignalSpy current(&registry, &AnimationRegistry::currentAnimationChanged);

    registry.scanDirectory(animationsDir());

    const QStringList ids{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    QCOMPARE(registry.animationIds(), ids);
    QCOMPARE(registry.animationCount(), 3);
    QCOMPARE(animations.count(), 1);
    QCOMPARE(index.count(), 1);
    QCOMPARE(index.at(0).at(0).toInt(), 0);
    QCOMPARE(current.count(), 1);
    AnimationProvider *alpha = registry.animation(QStringLiteral("alpha"));
    QVERIFY(alpha);
    QCOMPARE(current.at(0).at(0).value<AnimationProvider *>(), alpha);
    QCOMPARE(registry.property("currentAnimation").value<AnimationProvider *>(), alpha);
    QCOMPARE(registry.currentIndex(), 0);
    QCOMPARE(registry.currentAnimationId(), QStringLiteral("alpha"));
    // No name in the description, so the display name is the directory name.
    QCOMPARE(registry.currentDisplayName(), QStringLiteral("alpha"));
    QCOMPARE(registry.currentFrameUrl(), alpha->currentFrameUrl());
    for (const QString &id : ids)
        QVERIFY(!registry.animation(id)->isRunning());
    QVERIFY(!registry.animation(QStringLiteral("ALPHA")));
}

void TestAnimationRegistry::descriptionIsReadWithDefaults_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<int>("totalFrames");
    // Frame file names below the package, empty when there is no such frame.
    QTest::addColumn<QString>("firstActive");
    QTest::addColumn<QString>("idle");
    // A warning the description causes, as a pattern; empty for none.
    QTest::addColumn<QString>("warning");

    const QString active0 = QStringLiteral("active/sprite-0-symbolic.svg");
    const QString idle0 = QStringLiteral("idle/sprite-0-symbolic.svg");
    const QString pkg = QStringLiteral("pkg");
    // Patterns for the three warnings a description can cause; the frame-count one is filled in
    // with active or idle.
    const QString invalid = QStringLiteral("^\\[AnimationRegistry\\] Invalid metadata in: "
                                           "\".*/pkg/animation.json\"$");
    const QString unknownType = QStringLiteral("^\\[AnimationRegistry\\] Unknown animation type: "
                                               "\"%1\" in \".*/pkg/animation.json\"$");
    const QString capped = QStringLiteral("^\\[SpriteAnimation\\] \"pkg\" %1 frame count \\d+ "
                                          "capped to 1000$");

    QTest::newRow("smallest package")
        << MinimalPackage << pkg << pkg << 5 << active0 << idle0 << QString();
    QTest::newRow("id and name") << QByteArray(R"({"type":"sprite","id":"cat","name":"Cat"})")
                                 << QStringLiteral("cat") << QStringLiteral("Cat") << 5 << active0
                                 << idle0 << QString();
    QTest::newRow("id and name of other types")
        << QByteArray(R"({"type":"sprite","id":7,"name":["x"]})") << pkg << pkg << 5 << active0
        << idle0 << QString();
    QTest::newRow("prefix and suffix")
        << QByteArray(R"({"type":"sprite","framePrefix":"f","frameSuffix":".png"})") << pkg << pkg
        << 5 << QStringLiteral("active/f0.png") << QStringLiteral("idle/f0.png") << QString();
    // Unknown keys are kept in metadata but change nothing; the active frame count is taken from
    // activeFrames.
    QTest::newRow("extra keys are ignored")
        << QByteArray(R"({"type":"sprite","author":"us","activeFrames":3})") << pkg << pkg << 3
        << active0 << idle0 << QString();
    // activeFrames counts only as a whole JSON number: text, 2.5 and true each fall back to 5.
    QTest::newRow("activeFrames as text") << QByteArray(R"({"type":"sprite","activeFrames":"3"})")
                                          << pkg << pkg << 5 << active0 << idle0 << QString();
    QTest::newRow("activeFrames not whole") << QByteArray(R"({"type":"sprite","activeFrames":2.5})")
                                            << pkg << pkg << 5 << active0 << idle0 << QString();
    QTest::newRow("activeFrames as bool") << QByteArray(R"({"type":"sprite","activeFrames":true})")
                                          << pkg << pkg << 5 << active0 << idle0 << QString();
    // A negative or zero count gives no active frames at all, so there is no first active frame
    // while the idle one stays.
    QTest::newRow("activeFrames negative") << QByteArray(R"({"type":"sprite","activeFrames":-4})")
                                           << pkg << pkg << 0 << QString() << idle0 << QString();
    QTest::newRow("activeFrames zero") << QByteArray(R"({"type":"sprite","activeFrames":0})") << pkg
                                       << pkg << 0 << QString() << idle0 << QString();
    // Counts above 1000 are capped with a warning, also when the number does not fit in an int.
    QTest::newRow("activeFrames huge")
        << QByteArray(R"({"type":"sprite","activeFrames":1000000000})") << pkg << pkg << 1000
        << active0 << idle0 << capped.arg(QStringLiteral("active"));
    QTest::newRow("activeFrames beyond int")
        << QByteArray(R"({"type":"sprite","activeFrames":1e30})") << pkg << pkg << 1000 << active0
        << idle0 << capped.arg(QStringLiteral("active"));
    // totalFrames counts active frames only, so idleFrames changes which idle frame exists but
    // never the total; a huge idle count still warns.
    QTest::newRow("idleFrames zero") << QByteArray(R"({"type":"sprite","idleFrames":0})") << pkg
                                     << pkg << 5 << active0 << QString() << QString();
    QTest::newRow("idleFrames as text") << QByteArray(R"({"type":"sprite","idleFrames":"0"})")
                                        << pkg << pkg << 5 << active0 << idle0 << QString();
    QTest::newRow("idleFrames huge")
        << QByteArray(R"({"type":"sprite","idleFrames":1000000000})") << pkg << pkg << 5 << active0
        << idle0 << capped.arg(QStringLiteral("idle"));

    // Rows with an empty id expect the package to be rejected: unparsable text and JSON that is
    // not an object give the invalid-metadata warning.
    QTest::newRow("empty file") << QByteArray() << QString() << QString() << 0 << QString()
                                << QString() << invalid;
    QTest::newRow("not JSON") << QByteArray("{\"type\": \"sprite\"") << QString() << QString() << 0
                              << QString() << QString() << invalid;
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4) << QString() << QString() << 0
                            << QString() << QString() << invalid;
    QTest::newRow("array") << QByteArray(R"([{"type":"sprite"}])") << QString() << QString() << 0
                           << QString() << QString() << invalid;
    QTest::newRow("string") << QByteArray(R"("sprite")") << QString() << QString() << 0 << QString()
                            << QString() << invalid;
    QTest::newRow("number") << QByteArray("42") << QString() << QString() << 0 << QString()
                            << QString() << invalid;
    // A missing or non-string type is reported with empty quotes, and the type is matched
    // case-sensitively, so "Sprite" is unknown.
    QTest::newRow("missing type") << QByteArray(R"({"id":"x"})") << QString() << QString() << 0
                                  << QString() << QString() << unknownType.arg(QString());
    QTest::newRow("type in other case")
        << QByteArray(R"({"type":"Sprite"})") << QString() << QString() << 0 << QString()
        << QString() << unknownType.arg(QStringLiteral("Sprite"));
    QTest::newRow("type not a string") << QByteArray(R"({"type":1})") << QString() << QString() << 0
                                       << QString() << QString() << unknownType.arg(QString());
    // MaxMetadataSize leading spaces push valid JSON over the size limit, so it is refused before
    // parsing.
    QTest::newRow("too large to read")
        << QByteArray(AnimationRegistry::MaxMetadataSize, ' ') + MinimalPackage << QString()
        << QString() << 0 << QString() << QString() << invalid;
}

void TestAnimationRegistry::descriptionIsReadWithDefaults()
{
    QFETCH(QByteArray, description);
    QFETCH(QString, id);
    QFETCH(QString, displayName);
    QFETCH(int, totalFrames);
    QFETCH(QString, firstActive);
    QFETCH(QString, idle);
    QFETCH(QString, warning);
    QVERIFY(writePackage(QStringLiteral("pkg"), description));
    // Set before the scan; QTest fails the function if an ignored message never arrives, so the
    // row's warning must occur.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    AnimationRegistry registry;
    QSignalSpy animations(&registry, &AnimationRegistry::animationsChanged);

    registry.scanDirectory(animationsDir());

    // animationsChanged fires once even when the only package is rejected.
    QCOMPARE(animations.count(), 1);
    if (id.isEmpty()) {
        QCOMPARE(registry.animationCount(), 0);
        QCOMPARE(registry.currentIndex(), -1);
        return;
    }
    QCOMPARE(registry.animationIds(), QStringList{id});
    AnimationProvider *provider = registry.currentAnimation();
    QVERIFY(provider);
    QCOMPARE(provider->animationId(), id);
    QCOMPARE(provider->displayName(), displayName);
    QCOMPARE(provider->totalFrames(), totalFrames);
    // The parsed description is kept as read, extra keys included.
    QCOMPARE(provider->metadata(), QJsonDocument::fromJson(description).object());

    const QString packageDir = m_tree->path(QStringLiteral("animations/pkg"));
    // An empty file name stands for a frame that does not exist and maps to an empty QUrl.
    const auto expectedUrl = [&](const QString &file) {
        return file.isEmpty() ? QUrl() : QUrl(packageDir + u'/' + file);
    };
    // With no data yet the provider shows its idle frame; inverting the speed makes the same state
    // show the first active frame.
    QCOMPARE(provider->currentFrameUrl(), expectedUrl(idle));
    provider->setSpeedInverted(true);
    QCOMPARE(provider->currentFrameUrl(), expectedUrl(firstActive));
}

void TestAnimationRegistry::unreadableDescriptionIsSkipped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no description") << QStringLiteral("none");
    QTest::newRow("description is a directory") << QStringLiteral("directory");
    // Opening a FIFO for reading would block the scan until a writer comes.
    QTest::newRow("description is a FIFO") << QStringLiteral("fifo");
    QTest::newRow("description is a dangling link") << QStringLiteral("dangling");
}

// pkg gets a directory but an unreadable description in four ways; each must log exactly one skip
// line while the scan goes on to zz, which sorts after it.
void TestAnimationRegistry::unreadableDescriptionIsSkipped()
{
    QFETCH(QString, kind);
    const QString description = QStringLiteral("animations/pkg/animation.json");
    QVERIFY(m_tree->makeDir(QStringLiteral("animations/pkg/active")));
    QVERIFY(writePackage(QStringLiteral("zz"), MinimalPackage));
    if (kind == QStringLiteral("directory"))
        QVERIFY(m_tree->makeDir(description));
    else if (kind == QStringLiteral("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(m_tree->path(description)).constData(), 0600), 0);
    else if (kind == QStringLiteral("dangling"))
        QVERIFY(m_tree->makeSymlink(m_tree->path(QStringLiteral("nowhere")), description));
    AnimationRegistry registry;
    MessageLog log;

    registry.scanDirectory(animationsDir());

    QCOMPARE(registry.animationIds(), QStringList{QStringLiteral("zz")});
    QCOMPARE(log.matching(QStringLiteral("[AnimationRegistry] No metadata for:")),
             QStringList{QStringLiteral("[AnimationRegistry] No metadata for: \"pkg\", skipping")});
}

// Three directories share the id same, two by naming it and one by its directory name; the first
// directory read, first, is kept and both later ones warn and are discarded.
void TestAnimationRegistry::duplicateIdKeepsTheFirst()
{
    QVERIFY(writePackage(QStringLiteral("first"), R"({"type":"sprite","id":"same"})"));
    QVERIFY(writePackage(QStringLiteral("second"), R"({"type":"sprite","id":"same"})"));
    QVERIFY(writePackage(QStringLiteral("same"), MinimalPackage));
    AnimationRegistry registry;
    MessageLog log;

    QTest::ignoreMessage(QtWarningMsg, "[AnimationRegistry] Duplicate animation id: \"same\"");
    QTest::ignoreMessage(QtWarningMsg, "[AnimationRegistry] Duplicate animation id: \"same\"");
    registry.scanDirectory(animationsDir());

    QCOMPARE(registry.animationIds(), QStringList{QStringLiteral("same")});
    QCOMPARE(registry.animationCount(), 1);
    QCOMPARE(registry.animation(QStringLiteral("same"))->displayName(), QStringLiteral("first"));
    // The rejected providers do not stay behind as children of the registry.
    QCOMPARE(registry.findChildren<AnimationProvider *>().size(), 1);
    QCOMPARE(log.matching(QStringLiteral("[AnimationRegistry] Registered sprite animation:")),
             QStringList{QStringLiteral(
                 "[AnimationRegistry] Registered sprite animation: \"same\" \"first\"")});
}

// registerAnimation reparents the provider to the registry, so deleting the earlier parent leaves
// it alive; registering it again succeeds and changes nothing, while another provider with the
// same id is refused and destroyed.
void TestAnimationRegistry::registerAnimationTakesOwnership()
{
    const auto makeProvider = [](QObject *parent, const QString &name) {
        auto *provider = new SpriteAnimationProvider(parent);
        provider->configure(QStringLiteral("cat"), name, QStringLiteral("/pkg"), 5, 1,
                            QStringLiteral("sprite-"), QStringLiteral("-symbolic.svg"));
        return provider;
    };
    AnimationRegistry registry;
    auto earlierParent = std::make_unique<QObject>();
    QPointer<SpriteAnimationProvider> held = makeProvider(earlierParent.get(), QStringLiteral("A"));

    QVERIFY(registry.registerAnimation(held));
    earlierParent.reset();
    QVERIFY(held);
    QCOMPARE(held->parent(), &registry);

    // The same provider again is already held: nothing is destroyed.
    QVERIFY(registry.registerAnimation(held));
    QVERIFY(held);
    QCOMPARE(registry.animationIds(), QStringList{QStringLiteral("cat")});

    QPointer<SpriteAnimationProvider> other = makeProvider(nullptr, QStringLiteral("B"));
    QTest::ignoreMessage(QtWarningMsg, "[AnimationRegistry] Duplicate animation id: \"cat\"");
    QVERIFY(!registry.registerAnimation(other));
    QVERIFY(!other);
    QCOMPARE(registry.animation(QStringLiteral("cat")), held.data());
    QCOMPARE(registry.animation(QStringLiteral("cat"))->displayName(), QStringLiteral("A"));
}

// A second scan warns about every id it already holds, keeps the existing providers, adds only c
// and leaves the current index at 0 without signalling it.
void TestAnimationRegistry::rescanAddsNothingTwice()
{
    QVERIFY(writePackage(QStringLiteral("a"), MinimalPackage));
    QVERIFY(writePackage(QStringLiteral("b"), MinimalPackage));
    AnimationRegistry registry;
    registry.scanDirectory(animationsDir());
    AnimationProvider *first = registry.animation(QStringLiteral("a"));
    QVERIFY(writePackage(QStringLiteral("c"), MinimalPackage));
    QSignalSpy animations(&registry, &AnimationRegistry::animationsChanged);
    QSignalSpy index(&registry, &AnimationRegistry::currentIndexChanged);

    QTest::ignoreMessage(QtWarningMsg, "[AnimationRegistry] Duplicate animation id: \"a\"");
    QTest::ignoreMessage(QtWarningMsg, "[AnimationRegistry] Duplicate animation id: \"b\"");
    registry.scanDirectory(animationsDir());

    QCOMPARE(registry.animationIds(),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(registry.animation(QStringLiteral("a")), first);
    QCOMPARE(registry.currentIndex(), 0);
    QCOMPARE(animations.count(), 1);
    QCOMPARE(index.count(), 0);
}

void TestAnimationRegistry::selectionRules_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("index");

    // Only an id that exists and differs from the current one moves the selection; a, B and nope
    // all leave index 0 without signals.
    QTest::newRow("unknown id") << QStringLiteral("nope") << 0;
    QTest::newRow("current id") << QStringLiteral("a") << 0;
    QTest::newRow("id in other case") << QStringLiteral("B") << 0;
    QTest::newRow("other id") << QStringLiteral("b") << 1;
}

void TestAnimationRegistry::selectionRules()
{
    QFETCH(QString, selected);
    QFETCH(int, index);
    QVERIFY(writePackage(QStringLiteral("a"), MinimalPackage));
    QVERIFY(writePackage(QStringLiteral("b"), MinimalPackage));
    AnimationRegistry registry;
    registry.scanDirectory(animationsDir());
    QSignalSpy indexChanged(&registry, &AnimationRegistry::currentIndexChanged);
    QSignalSpy currentChanged(&registry, &AnimationRegistry::currentAnimationChanged);

    registry.selectAnimation(selected);
    // Indexes outside 0..1 are ignored and emit nothing.
    for (int outOfRange : {-1, 2, 99})
        registry.setCurrentIndex(outOfRange);

    QCOMPARE(registry.currentIndex(), index);
    QCOMPARE(indexChanged.count(), index == 0 ? 0 : 1);
    QCOMPARE(currentChanged.count(), index == 0 ? 0 : 1);
}

// Selecting another animation first stops the running one, then announces the new index and then
// the new current animation; the newly selected one is not started.
void TestAnimationRegistry::selectingWhileRunningStopsTheCurrent()
{
    QVERIFY(writePackage(QStringLiteral("a"), MinimalPackage));
    QVERIFY(writePackage(QStringLiteral("b"), MinimalPackage));
    AnimationRegistry registry;
    registry.scanDirectory(animationsDir());
    AnimationProvider *a = registry.animation(QStringLiteral("a"));
    AnimationProvider *b = registry.animation(QStringLiteral("b"));
    a->start();
    QStringList events;
    connect(a, &AnimationProvider::isRunningChanged, this,
            [&] { events << QStringLiteral("a running %1").arg(a->isRunning()); });
    connect(&registry, &AnimationRegistry::currentIndexChanged, this,
            [&](int index) { events << QStringLiteral("index %1").arg(index); });
    connect(&registry, &AnimationRegistry::currentAnimationChanged, this,
            [&](AnimationProvider *current) { events << current->animationId(); });

    registry.selectAnimation(QStringLiteral("b"));

    QCOMPARE(events, (QStringList{QStringLiteral("a running 0"), QStringLiteral("index 1"),
                                  QStringLiteral("b")}));
    QVERIFY(!a->isRunning());
    QVERIFY(!b->isRunning());
    QCOMPARE(registry.currentAnimation(), b);
}

void TestAnimationRegistry::settingsReachEveryProvider()
{
    QVERIFY(writePackage(QStringLiteral("a"), MinimalPackage));
    QVERIFY(writePackage(QStringLiteral("b"), MinimalPackage));
    QVERIFY(writePackage(QStringLiteral("c"), MinimalPackage));
    AnimationRegistry registry;
    registry.scanDirectory(animationsDir());
    const QStringList ids = registry.animationIds();
    // Each provider gets load 40 directly, below the threshold set next.
    for (const QString &id : ids)
        registry.animation(id)->updateData(40);

    // Setting the threshold on the registry reaches every provider, not only the current one, so
    // all show idle frames at load 40.
    registry.setIdleThreshold(50);
    for (const QString &id : ids)
        QVERIFY2(registry.animation(id)->currentFrameUrl().path().contains(u"/idle/"),
                 qPrintable(id));

    registry.setSpeedInverted(true);
    for (const QString &id : ids)
        QVERIFY2(registry.animation(id)->currentFrameUrl().path().contains(u"/active/"),
                 qPrintable(id));
}

void TestAnimationRegistry::framesOfEveryProviderAreForwarded()
{
    QVERIFY(writePackage(QStringLiteral("a"), MinimalPackage));
    QVERIFY(writePackage(QStringLiteral("b"), MinimalPackage));
    AnimationRegistry registry;
    registry.scanDirectory(animationsDir());
    AnimationProvider *a = registry.animation(QStringLiteral("a"));
    AnimationProvider *b = registry.animation(QStringLiteral("b"));
    QSignalSpy forwarded(&registry, &AnimationRegistry::frameUpdated);
    QSignalSpy fromB(b, &AnimationProvider::frameUpdated);

    // The registry passes data only to the current animation, a, while it re-emits frameUpdated
    // from every provider, including b's own update below.
    registry.updateData(70); // reaches only the current one
    QCOMPARE(fromB.count(), 0);
    QCOMPARE(forwarded.count(), 1);
    QCOMPARE(forwarded.at(0).at(0).toUrl(), a->currentFrameUrl());

    b->updateData(70);
    QCOMPARE(forwarded.count(), 2);
    QCOMPARE(forwarded.at(1).at(0).toUrl(), b->currentFrameUrl());
}

// A missing directory warns and emits nothing; an existing one emits animationsChanged on each
// scan even with no usable package, and on an empty registry every accessor returns empty and
// every call must simply return.
void TestAnimationRegistry::emptyAndMissingDirectories()
{
    AnimationRegistry registry;
    QSignalSpy animations(&registry, &AnimationRegistry::animationsChanged);
    QSignalSpy index(&registry, &AnimationRegistry::currentIndexChanged);

    const QString missing = m_tree->path(QStringLiteral("missing"));
    QTest::ignoreMessage(
        QtWarningMsg,
        qPrintable(QStringLiteral("[AnimationRegistry] Directory not found: \"%1\"").arg(missing)));
    registry.scanDirectory(missing);
    QCOMPARE(animations.count(), 0);

    registry.scanDirectory(animationsDir());
    QCOMPARE(animations.count(), 1);
    QVERIFY(m_tree->makeDir(QStringLiteral("animations/no-description")));
    registry.scanDirectory(animationsDir());
    QCOMPARE(animations.count(), 2);
    QCOMPARE(index.count(), 0);
    QCOMPARE(registry.currentIndex(), -1);
    QVERIFY(!registry.currentAnimation());
    QCOMPARE(registry.currentAnimationId(), QString());
    QCOMPARE(registry.currentDisplayName(), QString());
    QCOMPARE(registry.currentFrameUrl(), QUrl());
    registry.updateData(50);
    registry.stopCurrent();
    registry.selectAnimation(QString());
}

void TestAnimationRegistry::destructionStopsTheCurrent()
{
    QVERIFY(writePackage(QStringLiteral("a"), MinimalPackage));
    auto registry = std::make_unique<AnimationRegistry>();
    registry->scanDirectory(animationsDir());
    registry->currentAnimation()->start();
    // The spy is attached after start, so the one change it counts is the stop done while the
    // registry is destroyed.
    QSignalSpy running(registry->currentAnimation(), &AnimationProvider::isRunningChanged);

    registry.reset();

    QCOMPARE(running.count(), 1);
}

void TestAnimationRegistry::messagesGoToTheDefaultCategory()
{
    // a has a capped frame count, b repeats a's id, c has an unknown type, d is an array, e has no
    // description and the last scan hits a missing directory: five warnings, all ignored by one
    // pattern.
    QVERIFY(writePackage(QStringLiteral("a"), R"({"type":"sprite","activeFrames":5000})"));
    QVERIFY(writePackage(QStringLiteral("b"), R"({"type":"sprite","id":"a"})"));
    QVERIFY(writePackage(QStringLiteral("c"), R"({"type":"other"})"));
    QVERIFY(writePackage(QStringLiteral("d"), "[]"));
    QVERIFY(m_tree->makeDir(QStringLiteral("animations/e")));
    const QRegularExpression anyWarning(
        QStringLiteral("^\\[(AnimationRegistry|SpriteAnimation)\\]"));
    for (int i = 0; i < 5; ++i)
        QTest::ignoreMessage(QtWarningMsg, anyWarning);
    AnimationRegistry registry;
    MessageLog log;

    registry.scanDirectory(animationsDir());
    registry.scanDirectory(m_tree->path(QStringLiteral("missing")));

    // Debug lines show without any logging rule, as the plain default category does.
    QCOMPARE(log.matching(QStringLiteral("[AnimationRegistry] ")).size(), 6);
    QCOMPARE(log.matching(QStringLiteral("[SpriteAnimation] ")).size(), 3);
    QCOMPARE(log.categoriesOf(QStringLiteral("[AnimationRegistry] ")),
             QSet<QString>{QStringLiteral("default")});
    QCOMPARE(log.categoriesOf(QStringLiteral("[SpriteAnimation] ")),
             QSet<QString>{QStringLiteral("default")});
}

// Every directory in the shipped animations becomes one animation with at least 5 frames and a
// name, and each idle and active frame it shows is an existing SVG file.
void TestAnimationRegistry::shippedPackagesAreComplete()
{
    const QString shipped =
        TestEnvironment::sourcePath(QStringLiteral("gaugelet/package/animations"));
    const QStringList packages = QDir(shipped).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    AnimationRegistry registry;

    registry.scanDirectory(shipped);

    QVERIFY(packages.size() >= 3);
    QCOMPARE(registry.animationCount(), packages.size());
    const QStringList ids = registry.animationIds();
    for (const QString &id : ids) {
        AnimationProvider *provider = registry.animation(id);
        QVERIFY2(provider->totalFrames() >= 5, qPrintable(id));
        QVERIFY2(!provider->displayName().isEmpty(), qPrintable(id));

        const QString idle = provider->currentFrameUrl().path();
        QVERIFY2(idle.contains(u"/idle/"), qPrintable(id));
        QSet<QString> frames{idle};
        // Run at full load and collect one whole cycle of active frames.
        QSignalSpy updated(provider, &AnimationProvider::frameUpdated);
        provider->updateData(100);
        provider->start();
        // More updates than frames means the active sequence has gone round at least once.
        QTRY_VERIFY_WITH_TIMEOUT(updated.count() > provider->totalFrames(), 10000);
        provider->stop();
        for (const QList<QVariant> &arguments : std::as_const(updated))
            frames.insert(arguments.at(0).toUrl().path());
        // The idle frame plus one distinct path per active frame.
        QCOMPARE(frames.size(), provider->totalFrames() + 1);

        for (const QString &frame : std::as_const(frames)) {
            QVERIFY2(QFileInfo(frame).isFile(), qPrintable(frame));
            QCOMPARE(readSvgRoot(frame), QStringLiteral("svg"));
        }
    }
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAnimationRegistry)

#include "tst_animationregistry.moc"
