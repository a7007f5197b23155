#include "dconfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace Dtk {
namespace Core {

namespace {

Q_LOGGING_CATEGORY(dconfigLog, "dtk.core.dconfig")

const QLatin1String DescriptorMagic("dsg.config.meta");
const QLatin1String ReadOnlyPermission("readonly");

// Long enough to take a truncate-then-write by a non-atomic writer as one change.
constexpr int ReloadDelayMs = 50;

struct KeyDeclaration
{
    QVariant defaultValue;
    bool writable = true;
};

struct Descriptor
{
    QStringList keys; // in the order the file lists them
    QHash<QString, KeyDeclaration> declarations;
};

// Walks raw JSON text that QJsonDocument already accepted; only what the key-order scan needs.
class JsonCursor
{
public:
    explicit JsonCursor(const QByteArray &text)
        : m_text(text)
    {}

    // Calls visit(key) for each member of the object at the cursor; visit consumes the value.
    bool walkObject(const std::function<bool(const QString &)> &visit)
    {
        if (!consume('{'))
            return false;
        if (consume('}'))
            return true;
        do {
            const std::optional<QString> key = readString();
            if (!key || !consume(':') || !visit(*key))
                return false;
        } while (consume(','));
        return consume('}');
    }

    bool skipValue()
    {
        skipSpace();
        if (atEnd())
            return false;
        const char first = m_text.at(m_pos);
        if (first == '"')
            return skipString();
        if (first == '{' || first == '[')
            return skipNested();
        while (!atEnd() && !isDelimiter(m_text.at(m_pos)))
            ++m_pos;
        return true;
    }

private:
    static bool isDelimiter(char c)
    {
        return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    bool atEnd() const { return m_pos >= m_text.size(); }

    void skipSpace()
    {
        while (!atEnd() && (m_text.at(m_pos) == ' ' || m_text.at(m_pos) == '\t' ||
                            m_text.at(m_pos) == '\r' || m_text.at(m_pos) == '\n'))
            ++m_pos;
    }

    bool consume(char expected)
    {
        skipSpace();
        if (atEnd() || m_text.at(m_pos) != expected)
            return false;
        ++m_pos;
        return true;
    }

    bool skipString()
    {
        ++m_pos; // opening quote
        while (!atEnd()) {
            const char c = m_text.at(m_pos++);
            if (c == '\\')
                ++m_pos;
            else if (c == '"')
                return true;
        }
        return false;
    }

    bool skipNested()
    {
        int depth = 0;
        while (!atEnd()) {
            const char c = m_text.at(m_pos);
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            ++m_pos;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }

    // Decodes escapes by letting QJsonDocument read the raw token.
    std::optional<QString> readString()
    {
        skipSpace();
        if (atEnd() || m_text.at(m_pos) != '"')
            return std::nullopt;
        const qsizetype start = m_pos;
        if (!skipString())
            return std::nullopt;
        const QByteArray token = m_text.mid(start, m_pos - start);
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + token + ']');
        if (!wrapped.isArray())
            return std::nullopt;
        return wrapped.array().at(0).toString();
    }

    const QByteArray &m_text;
    qsizetype m_pos = 0;
};

// QJsonObject sorts its keys; users expect the order they wrote in the descriptor.
QStringList contentsKeysInFileOrder(const QByteArray &json)
{
    JsonCursor cursor(json);
    QStringList keys;
    const auto collectKey = [&](const QString &key) {
        keys.append(key);
        return cursor.skipValue();
    };
    // The last "contents" wins, as it does for QJsonDocument.
    const auto findContents = [&](const QString &key) {
        if (key != QLatin1String("contents"))
            return cursor.skipValue();
        keys.clear();
        return cursor.walkObject(collectKey);
    };
    if (!cursor.walkObject(findContents))
        return {};
    keys.removeDuplicates();
    return keys;
}

QVariant variantFromJson(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &item : json.toArray())
            list.append(variantFromJson(item));
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), variantFromJson(it.value()));
        return map;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QVariant();
    default:
        break;
    }
    QVariant value = json.toVariant();
    // Integral JSON numbers come back as qlonglong; callers expect int where it fits.
    if (value.typeId() == QMetaType::LongLong) {
        const qlonglong number = value.toLongLong();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return QVariant(int(number));
    }
    return value;
}

bool isIntegral(const QVariant &value)
{
    return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
}

// JSON writes 300.0 as 300, so a stored number takes the default's numeric type when exact.
QVariant withDefaultNumericType(const QVariant &value, const QVariant &defaultValue)
{
    if (defaultValue.typeId() == QMetaType::Double && isIntegral(value))
        return QVariant(value.toDouble());
    if (isIntegral(defaultValue) && value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (std::trunc(number) == number && number >= std::numeric_limits<int>::min() &&
            number <= std::numeric_limits<int>::max())
            return QVariant(int(number));
    }
    return value;
}

bool isSafePathSegment(const QString &segment)
{
    return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..") &&
           !segment.contains(QLatin1Char('/'));
}

// A sub-path names folders below the app's folder; ".." could reach outside it, so it is refused.
std::optional<QString> normalizedSubpath(const QString &subpath)
{
    QStringList kept;
    const QStringList segments = subpath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".."))
            return std::nullopt;
        if (segment != QLatin1String("."))
            kept.append(segment);
    }
    return kept.join(QLatin1Char('/'));
}

QStringList descriptorCandidates(const QString &appId, const QString &name)
{
    const QString relative = QStringLiteral("/configs/%1/%2.json").arg(appId, name);
    QStringList candidates;
    const QStringList dsgRoots =
        qEnvironmentVariable("DSG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &root : dsgRoots)
        candidates.append(root + relative);
    const QStringList dataDirs =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &dir : dataDirs)
        candidates.append(dir + QStringLiteral("/dsg") + relative);
    return candidates;
}

QString findDescriptor(const QString &appId, const QString &name)
{
    const QStringList candidates = descriptorCandidates(appId, name);
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

std::optional<Descriptor> parseDescriptor(const QByteArray &content, QString *problem)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) {
        *problem =
            QStringLiteral("not JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *problem = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("magic")).toString() != DescriptorMagic) {
        *problem = QStringLiteral("magic is not \"%1\"").arg(DescriptorMagic);
        return std::nullopt;
    }
    const QJsonValue contents = root.value(QLatin1String("contents"));
    if (!contents.isObject()) {
        *problem = QStringLiteral("no \"contents\" object");
        return std::nullopt;
    }
    Descriptor descriptor;
    const QJsonObject entries = contents.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isObject()) {
            *problem = QStringLiteral("entry \"%1\" is not an object").arg(it.key());
            return std::nullopt;
        }
        const QJsonObject entry = it.value().toObject();
        descriptor.declarations.insert(
            it.key(), KeyDeclaration{variantFromJson(entry.value(QLatin1String("value"))),
                                     entry.value(QLatin1String("permissions")).toString() !=
                                         ReadOnlyPermission});
    }
    descriptor.keys = contentsKeysInFileOrder(content);
    // The scan only fails on text QJsonDocument accepted in a way it does not follow.
    if (descriptor.keys.size() != entries.size())
        descriptor.keys = entries.keys();
    return descriptor;
}

// Keeps the broken file for the user to inspect; returns its new name, empty on failure.
QString moveAside(const QString &path)
{
    const QString base =
        path + QStringLiteral(".corrupt-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    QString target = base;
    for (int attempt = 1; QFileInfo::exists(target); ++attempt)
        target = base + QLatin1Char('-') + QString::number(attempt);
    return QFile::rename(path, target) ? target : QString();
}

} // namespace

class DConfigPrivate
{
public:
    DConfigPrivate(DConfig *owner, const QString &appIdValue, const QString &nameValue,
                   const QString &subpathValue)
        : q(owner)
        , appId(appIdValue)
        , name(nameValue)
        , subpath(subpathValue)
    {}

    bool initialize();
    bool loadDescriptor();
    void startWatching();
    void rearmWatches();
    QVariant effectiveValue(const QString &key) const;
    // The user's values on disk; nullopt when the file exists but cannot be used.
    std::optional<QJsonObject> readUserFile() const;
    bool writeUserFile(const QJsonObject &values) const;
    // Reads the file again and announces what others changed; false when it is unusable.
    bool syncFromDisk();
    void applyUserValues(const QJsonObject &values);
    void commit(const QJsonObject &values);
    bool checkDeclared(const QString &key, const char *operation) const;
    bool checkWritable(const QString &key) const;

    DConfig *q;
    QString appId;
    QString name;
    QString subpath;
    bool valid = false;
    QString descriptorPath;
    Descriptor descriptor;
    QString userDir;
    QString userFile;
    QJsonObject userValues;
    QFileSystemWatcher *watcher = nullptr;
    QTimer *reloadTimer = nullptr;
};

bool DConfigPrivate::initialize()
{
    const std::optional<QString> cleanSubpath = normalizedSubpath(subpath);
    if (!isSafePathSegment(appId) || !isSafePathSegment(name) || !cleanSubpath) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: refusing app id \"%1\", name \"%2\", subpath \"%3\": "
                              "not a plain path below the configs folder")
                   .arg(appId, name, subpath);
        return false;
    }
    if (!loadDescriptor())
        return false;

    userDir =
        QStringLiteral("%1/dsg/configs/%2")
            .arg(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), appId);
    if (!cleanSubpath->isEmpty())
        userDir += QLatin1Char('/') + *cleanSubpath;
    userFile = userDir + QLatin1Char('/') + name + QStringLiteral(".json");
    userValues = readUserFile().value_or(QJsonObject());
    startWatching();
    return true;
}

bool DConfigPrivate::loadDescriptor()
{
    descriptorPath = findDescriptor(appId, name);
    if (descriptorPath.isEmpty()) {
        qCDebug(dconfigLog).noquote()
            << QStringLiteral("DConfig: no descriptor for %1/%2 in any of: %3")
                   .arg(appId, name, descriptorCandidates(appId, name).join(QStringLiteral(", ")));
        return false;
    }
    QFile file(descriptorPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(dconfigLog).noquote() << QStringLiteral("DConfig: cannot read descriptor %1: %2")
                                               .arg(descriptorPath, file.errorString());
        return false;
    }
    QString problem;
    std::optional<Descriptor> parsed = parseDescriptor(file.readAll(), &problem);
    if (!parsed) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: malformed descriptor %1: %2").arg(descriptorPath, problem);
        return false;
    }
    descriptor = std::move(*parsed);
    return true;
}

void DConfigPrivate::startWatching()
{
    watcher = new QFileSystemWatcher(q);
    reloadTimer = new QTimer(q);
    reloadTimer->setSingleShot(true);
    reloadTimer->setInterval(ReloadDelayMs);
    const auto scheduleReload = [this] {
        if (!reloadTimer->isActive())
            reloadTimer->start();
    };
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, q, scheduleReload);
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, q, scheduleReload);
    QObject::connect(reloadTimer, &QTimer::timeout, q, [this] { syncFromDisk(); });
    rearmWatches();
}

// An atomic replace leaves the file watch on the old inode, so the watch is renewed each time;
// the folder is created up front so that another process's first write is seen too.
void DConfigPrivate::rearmWatches()
{
    if (!QDir().mkpath(userDir)) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: cannot create %1; outside changes go unnoticed")
                   .arg(userDir);
        return;
    }
    if (!watcher->directories().contains(userDir))
        watcher->addPath(userDir);
    if (watcher->files().contains(userFile))
        watcher->removePath(userFile);
    if (QFileInfo::exists(userFile))
        watcher->addPath(userFile);
}

QVariant DConfigPrivate::effectiveValue(const QString &key) const
{
    const KeyDeclaration declaration = descriptor.declarations.value(key);
    const QJsonValue stored = userValues.value(key);
    if (stored.isUndefined() || stored.isNull())
        return declaration.defaultValue;
    return withDefaultNumericType(variantFromJson(stored), declaration.defaultValue);
}

std::optional<QJsonObject> DConfigPrivate::readUserFile() const
{
    QFile file(userFile);
    if (!file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: cannot read %1: %2").arg(userFile, file.errorString());
        return std::nullopt;
    }
    const QByteArray content = file.readAll();
    file.close();
    // An empty file holds nothing worth keeping; it is also what a writer leaves mid-rewrite.
    if (content.trimmed().isEmpty())
        return QJsonObject();
    const QJsonDocument document = QJsonDocument::fromJson(content);
    if (document.isObject())
        return document.object();

    const QString keptAs = moveAside(userFile);
    if (keptAs.isEmpty()) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: %1 is corrupted and could not be moved aside; using "
                              "defaults and leaving it untouched")
                   .arg(userFile);
        return std::nullopt;
    }
    qCWarning(dconfigLog).noquote()
        << QStringLiteral("DConfig: %1 is corrupted; moved it to %2 and using defaults")
               .arg(userFile, keptAs);
    return QJsonObject();
}

bool DConfigPrivate::writeUserFile(const QJsonObject &values) const
{
    if (!QDir().mkpath(userDir)) {
        qCWarning(dconfigLog).noquote() << QStringLiteral("DConfig: cannot create %1").arg(userDir);
        return false;
    }
    QSaveFile file(userFile);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: cannot write %1: %2").arg(userFile, file.errorString());
        return false;
    }
    file.write(QJsonDocument(values).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: cannot write %1: %2").arg(userFile, file.errorString());
        return false;
    }
    return true;
}

bool DConfigPrivate::syncFromDisk()
{
    const std::optional<QJsonObject> onDisk = readUserFile();
    rearmWatches();
    if (!onDisk)
        return false;
    applyUserValues(*onDisk);
    return true;
}

// Announces only keys whose effective value moved, so an echo of our own write stays silent.
void DConfigPrivate::applyUserValues(const QJsonObject &values)
{
    QStringList changed;
    const QJsonObject previous = std::exchange(userValues, values);
    for (const QString &key : std::as_const(descriptor.keys)) {
        const QJsonValue before = previous.value(key);
        const QJsonValue after = values.value(key);
        if (before == after)
            continue;
        const KeyDeclaration declaration = descriptor.declarations.value(key);
        const auto effective = [&declaration](const QJsonValue &stored) {
            return stored.isUndefined() || stored.isNull()
                       ? declaration.defaultValue
                       : withDefaultNumericType(variantFromJson(stored), declaration.defaultValue);
        };
        if (effective(before) != effective(after))
            changed.append(key);
    }
    const QPointer<DConfig> alive(q);
    for (const QString &key : std::as_const(changed)) {
        Q_EMIT q->valueChanged(key);
        if (!alive)
            return;
    }
}

void DConfigPrivate::commit(const QJsonObject &values)
{
    if (values == userValues)
        return;
    if (!writeUserFile(values))
        return;
    applyUserValues(values);
}

bool DConfigPrivate::checkDeclared(const QString &key, const char *operation) const
{
    if (descriptor.declarations.contains(key))
        return true;
    qCWarning(dconfigLog).noquote()
        << QStringLiteral("DConfig: %1 of \"%2\" ignored: %3 does not declare it")
               .arg(QLatin1String(operation), key, descriptorPath);
    return false;
}

bool DConfigPrivate::checkWritable(const QString &key) const
{
    if (!checkDeclared(key, "write"))
        return false;
    if (descriptor.declarations.value(key).writable)
        return true;
    qCWarning(dconfigLog).noquote()
        << QStringLiteral("DConfig: write of \"%1\" ignored: it is read-only in %2")
               .arg(key, descriptorPath);
    return false;
}

DConfig::DConfig(const QString &appId, const QString &name, const QString &subpath, QObject *parent)
    : QObject(parent)
    , d(new DConfigPrivate(this, appId, name, subpath))
{
    d->valid = d->initialize();
}

DConfig::~DConfig() = default;

DConfig *DConfig::create(const QString &appId, const QString &name, const QString &subpath,
                         QObject *parent)
{
    return new DConfig(appId, name, subpath, parent);
}

QString DConfig::appId() const
{
    return d->appId;
}

QString DConfig::name() const
{
    return d->name;
}

QString DConfig::subpath() const
{
    return d->subpath;
}

bool DConfig::isValid() const
{
    return d->valid;
}

QStringList DConfig::keyList() const
{
    return d->valid ? d->descriptor.keys : QStringList();
}

QVariant DConfig::value(const QString &key, const QVariant &fallback) const
{
    if (!d->valid || !d->descriptor.declarations.contains(key))
        return fallback;
    const QVariant effective = d->effectiveValue(key);
    return effective.isValid() ? effective : fallback;
}

void DConfig::setValue(const QString &key, const QVariant &value)
{
    if (!d->valid || !d->checkWritable(key))
        return;
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isNull() || json.isUndefined()) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: write of \"%1\" ignored: a %2 cannot be stored as JSON")
                   .arg(key, QLatin1String(value.typeName() ? value.typeName() : "null value"));
        return;
    }
    // Merge into what is on disk now so that another writer's keys survive.
    const QPointer<DConfig> alive(this);
    if (!d->syncFromDisk() || !alive)
        return;
    QJsonObject next = d->userValues;
    next.insert(key, json);
    d->commit(next);
}

void DConfig::reset(const QString &key)
{
    // Removing the user's value is always safe, read-only or not.
    if (!d->valid || !d->checkDeclared(key, "reset"))
        return;
    const QPointer<DConfig> alive(this);
    if (!d->syncFromDisk() || !alive)
        return;
    QJsonObject next = d->userValues;
    next.remove(key);
    d->commit(next);
}

} // namespace Core
} // namespace Dtk
