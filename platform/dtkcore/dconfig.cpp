/*
 * Implements a per-user configuration store that reads and writes the toolkit's cache file format.
 * On construction a key descriptor is found under the data roots, override files then adjust its
 * defaults and permissions, and the user's cache file supplies stored values, with an older flat
 * file migrated when one is found. A file watcher and a short single-shot timer re-read the file
 * after outside changes. Reads combine a key's stored value with its descriptor default. Writes
 * and resets first re-sync from disk, merge, write atomically with QSaveFile and announce only
 * keys whose effective value changed; they are refused while the file on disk has another magic.
 */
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
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace Dtk {
namespace Core {

namespace {

// Debug output can be switched on by category, e.g. QT_LOGGING_RULES="dtk.core.dconfig.debug=true"
// shows the missing-descriptor message.
Q_LOGGING_CATEGORY(dconfigLog, "dtk.core.dconfig")

const QLatin1String DescriptorMagic("dsg.config.meta");
const QLatin1String CacheMagic("dsg.config.cache");
const QLatin1String OverrideMagic("dsg.config.override");
const QLatin1String FormatVersion("1.0");
const QLatin1String ReadWritePermission("readwrite");
// A descriptor entry whose flags array holds this string cannot be changed by override files.
const QLatin1String NoOverrideFlag("nooverride");
// A descriptor key without a serial accepts stored values of any serial.
constexpr int NoSerial = -1;

// Long enough to take a truncate-then-write by a non-atomic writer as one change.
constexpr int ReloadDelayMs = 50;

// One descriptor key after overrides: its default, whether users may write it, the serial a stored
// value must carry, and whether overrides may touch it.
struct KeyDeclaration
{
    QVariant defaultValue;
    bool writable = false;
    int serial = NoSerial;
    bool overridable = true;
};

struct Descriptor
{
    QStringList keys; // in the order the file lists them
    QHash<QString, KeyDeclaration> declarations;
};

// What a user file holds. Only the toolkit's cache form and our own earlier flat form are read;
// a file of any other form is somebody else's and is never written over.
struct StoredFile
{
    // Cache is also what a missing or empty file yields, with no entries.
    enum class Form { Cache, Legacy, Foreign };
    Form form = Form::Cache;
    QJsonObject entries; // Cache: key -> cache entry; Legacy: key -> plain value
    QString magic;       // of a foreign file
};

// Walks raw JSON text that QJsonDocument already accepted; only what the key-order scan needs.
class JsonCursor
{
public:
    // Holds a reference, so the text must outlive the cursor.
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
        // Each member is a quoted key, a colon, and a value that visit must move the cursor past;
        // a false anywhere ends the walk with false.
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
        // Strings and containers need matching ends; any other token, such as a number, true or
        // null, runs up to the next delimiter.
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

    // Called at an opening quote; a backslash skips the next character, so "a\"b" ends only at the
    // quote after b.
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

    // Called at an opening bracket; one depth counts both kinds of bracket, which is enough for
    // text that already parsed as JSON, and brackets inside strings are skipped with the strings.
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
    // findContents skips every member of the root except "contents", and collectKey records the
    // keys of that object in the order they appear.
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
    // A key repeated inside contents stays once, at its first place, so the count can match the
    // QJsonObject's.
    keys.removeDuplicates();
    return keys;
}

QVariant variantFromJson(const QJsonValue &json)
{
    // Containers are converted member by member so that a null anywhere, nested or not, becomes an
    // invalid QVariant.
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
    // Whole numbers come back as qlonglong, as from the toolkit; readers convert them.
    return json.toVariant();
}

bool isIntegral(const QVariant &value)
{
    // Only Int and LongLong count; other integer types are left as they are.
    return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
}

// JSON writes 300.0 as 300, so a stored number takes the default's numeric kind when exact.
QVariant withDefaultNumericType(const QVariant &value, const QVariant &defaultValue)
{
    // Example: default 1.5 with stored qlonglong 2 gives double 2.0; default 3 with stored 4.0
    // gives qlonglong 4, while 4.5 stays a double.
    if (defaultValue.typeId() == QMetaType::Double && isIntegral(value))
        return QVariant(value.toDouble());
    if (isIntegral(defaultValue) && value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        constexpr double lowest = double(std::numeric_limits<qlonglong>::min());
        // 2^63 itself is not representable as qlonglong, hence the strict upper bound.
        if (std::trunc(number) == number && number >= lowest && number < -lowest)
            return QVariant(qlonglong(number));
    }
    return value;
}

bool isSafePathSegment(const QString &segment)
{
    // Used for the app id and the name, each of which must be a single file or folder name.
    return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..") &&
           !segment.contains(QLatin1Char('/'));
}

// A sub-path names folders below the app's folder; ".." could reach outside it, so it is refused.
std::optional<QString> normalizedSubpath(const QString &subpath)
{
    QStringList kept;
    // Empty segments vanish, so "a//b/./c/" becomes "a/b/c" and "" or "/" become an empty
    // sub-path; one ".." refuses the whole sub-path.
    const QStringList segments = subpath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".."))
            return std::nullopt;
        if (segment != QLatin1String("."))
            kept.append(segment);
    }
    return kept.join(QLatin1Char('/'));
}

// Roots that hold descriptors and overrides, most important first.
QStringList dataRoots()
{
    // DSG_DATA_DIRS comes first, colon separated and in its own order, then each standard generic
    // data folder with /dsg appended, e.g. /usr/share/dsg.
    QStringList roots =
        qEnvironmentVariable("DSG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QStringList dataDirs =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &dir : dataDirs)
        roots.append(dir + QStringLiteral("/dsg"));
    return roots;
}

// The administrator's root, whose overrides beat every data root's; a variable lets tests
// keep the machine's own files out.
QString systemOverrideRoot()
{
    // /etc/dsg when the variable is unset.
    return qEnvironmentVariable("DOCK_DSG_ETC_DIR", QStringLiteral("/etc/dsg"));
}

QStringList descriptorCandidates(const QString &appId, const QString &name)
{
    // Example: app "a" and name "n" give /configs/a/n.json appended to each root.
    const QString relative = QStringLiteral("/configs/%1/%2.json").arg(appId, name);
    QStringList candidates;
    const QStringList roots = dataRoots();
    for (const QString &root : roots)
        candidates.append(root + relative);
    return candidates;
}

QString findDescriptor(const QString &appId, const QString &name)
{
    const QStringList candidates = descriptorCandidates(appId, name);
    for (const QString &candidate : candidates) {
        // The first existing file wins, so a DSG_DATA_DIRS root shadows the standard ones.
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

// The toolkit makes every key read-only whose permissions are not exactly "readwrite".
bool isReadWrite(const QJsonValue &permissions)
{
    return permissions.toString() == ReadWritePermission;
}

KeyDeclaration declarationOf(const QJsonObject &entry)
{
    KeyDeclaration declaration;
    declaration.defaultValue = variantFromJson(entry.value(QLatin1String("value")));
    declaration.writable = isReadWrite(entry.value(QLatin1String("permissions")));
    // A missing or non-numeric serial becomes NoSerial.
    declaration.serial = entry.value(QLatin1String("serial")).toInt(NoSerial);
    // Flags that are not an array count as no flags, so the key stays overridable.
    declaration.overridable =
        !entry.value(QLatin1String("flags")).toArray().contains(QJsonValue(NoOverrideFlag));
    return declaration;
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
    // A missing magic reads as an empty string and fails here too.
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
    // One entry that is not an object rejects the whole descriptor, not just that key.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isObject()) {
            *problem = QStringLiteral("entry \"%1\" is not an object").arg(it.key());
            return std::nullopt;
        }
        descriptor.declarations.insert(it.key(), declarationOf(it.value().toObject()));
    }
    // The raw text is scanned again because QJsonObject iterates its keys sorted; the sorted keys
    // are only the fallback.
    descriptor.keys = contentsKeysInFileOrder(content);
    // The scan only fails on text QJsonDocument accepted in a way it does not follow.
    if (descriptor.keys.size() != entries.size())
        descriptor.keys = entries.keys();
    return descriptor;
}

// Keeps the broken file for the user to inspect; returns its new name, empty on failure.
QString moveAside(const QString &path)
{
    // Example: main.json becomes main.json.corrupt- followed by the UTC time in the format above,
    // then -1, -2 and so on appended while that name is taken.
    const QString base =
        path + QStringLiteral(".corrupt-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    QString target = base;
    for (int attempt = 1; QFileInfo::exists(target); ++attempt)
        target = base + QLatin1Char('-') + QString::number(attempt);
    // An empty result makes readUserFile leave the file in place and report it unreadable.
    return QFile::rename(path, target) ? target : QString();
}

// Override folders in the order they apply: the least important data root first, so that a
// more important one wins, and the administrator's folder last.
QStringList overrideFolders(const QString &appId, const QString &name)
{
    const QString relative = QStringLiteral("/configs/overrides/%1/%2").arg(appId, name);
    QStringList folders;
    const QStringList roots = dataRoots();
    for (auto root = roots.crbegin(); root != roots.crend(); ++root)
        folders.append(*root + relative);
    folders.append(systemOverrideRoot() + relative);
    return folders;
}

// Override entries in the order they apply; within a folder by file name.
QStringList overrideFiles(const QString &appId, const QString &name)
{
    QStringList files;
    const QStringList folders = overrideFolders(appId, name);
    for (const QString &folder : folders) {
        const QDir dir(folder);
        // Only readable *.json files directly in the folder, sorted by name, so 10-a.json applies
        // before 20-b.json.
        const QStringList names =
            dir.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &file : names)
            files.append(dir.filePath(file));
    }
    return files;
}

std::optional<QJsonObject> overrideContents(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return std::nullopt;
    }
    // Text that is not a JSON object yields an empty object and so fails the magic check below.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    if (root.value(QLatin1String("magic")).toString() != OverrideMagic) {
        *problem = QStringLiteral("not an override file (magic is not \"%1\")").arg(OverrideMagic);
        return std::nullopt;
    }
    // A missing or non-object contents becomes an empty object, and the file changes nothing.
    return root.value(QLatin1String("contents")).toObject();
}

void applyOverride(Descriptor *descriptor, const QJsonObject &contents)
{
    for (auto it = contents.begin(); it != contents.end(); ++it) {
        const auto declaration = descriptor->declarations.find(it.key());
        // Keys the descriptor does not declare, and keys flagged nooverride, are skipped without a
        // warning.
        if (declaration == descriptor->declarations.end() || !declaration->overridable)
            continue;
        // Only value and permissions are taken; a null value still replaces the default, leaving
        // an invalid QVariant.
        const QJsonObject entry = it.value().toObject();
        const QJsonValue value = entry.value(QLatin1String("value"));
        if (!value.isUndefined())
            declaration->defaultValue = variantFromJson(value);
        const QJsonValue permissions = entry.value(QLatin1String("permissions"));
        if (!permissions.isUndefined())
            declaration->writable = isReadWrite(permissions);
    }
}

// nullopt when the text is not a JSON object (or a cache whose contents are not an object).
std::optional<StoredFile> parseStoredFile(const QByteArray &content)
{
    // An empty file holds nothing worth keeping; it is also what a writer leaves mid-rewrite.
    if (content.trimmed().isEmpty())
        return StoredFile();
    const QJsonDocument document = QJsonDocument::fromJson(content);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // No magic at all is read as our own earlier flat file, whose whole root maps key to value.
    const QJsonValue magic = root.value(QLatin1String("magic"));
    if (magic.isUndefined())
        return StoredFile{StoredFile::Form::Legacy, root, QString()};
    if (magic.toString() != CacheMagic)
        return StoredFile{StoredFile::Form::Foreign, QJsonObject(), magic.toVariant().toString()};
    const QJsonValue contents = root.value(QLatin1String("contents"));
    // A cache without contents counts as empty; contents of any other type make the file unusable.
    if (!contents.isUndefined() && !contents.isObject())
        return std::nullopt;
    return StoredFile{StoredFile::Form::Cache, contents.toObject(), QString()};
}

QByteArray cacheText(const QJsonObject &entries)
{
    const QJsonObject root{{QStringLiteral("magic"), CacheMagic},
                           {QStringLiteral("version"), FormatVersion},
                           {QStringLiteral("contents"), entries}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The stored value of a cache entry, undefined when there is none or its serial is stale.
QJsonValue storedValueOf(const QJsonValue &entry, int serial)
{
    const QJsonObject object = entry.toObject();
    const QJsonValue value = object.value(QLatin1String("value"));
    // A missing value is already undefined; a null one is turned into undefined too.
    if (value.isNull())
        return QJsonValue(QJsonValue::Undefined);
    // Example: declared serial 2 and an entry with serial 1 or none drop the stored value, so the
    // default applies; a key without serial takes any.
    if (serial != NoSerial && object.value(QLatin1String("serial")).toInt(NoSerial) != serial)
        return QJsonValue(QJsonValue::Undefined);
    return value;
}

QString currentUserName()
{
    // The effective user's passwd name, or $USER when there is no passwd entry.
    if (const passwd *entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// The toolkit records the writing application; the shell's launcher names it in DSG_APP_ID.
QString writerAppId(const QString &configAppId)
{
    return qEnvironmentVariable("DSG_APP_ID", configAppId);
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
    void applyOverrides();
    void loadStoredValues();
    void migrateLegacy(const QJsonObject &flatValues, const QString &legacyPath);
    void startWatching();
    void rearmWatches();
    QVariant effectiveValue(const QJsonObject &from, const QString &key) const;
    QJsonObject cacheEntry(const QJsonValue &value, int serial) const;
    QJsonObject entriesFromLegacy(const QJsonObject &flatValues) const;
    // The user file on disk; nullopt when it exists but cannot be read now.
    std::optional<StoredFile> readUserFile() const;
    bool writeUserFile(const QJsonObject &values) const;
    // Reads the file again and announces what others changed; false when it is unusable.
    bool syncFromDisk();
    void adopt(const StoredFile &stored);
    void applyEntries(const QJsonObject &values);
    void commit(const QJsonObject &values);
    bool checkDeclared(const QString &key, const char *operation) const;
    bool checkWritable(const QString &key) const;
    bool checkFileIsOurs(const QString &key, const char *operation) const;

    // Parent of the watcher and the timer, and the object that emits valueChanged.
    DConfig *q;
    QString appId;
    QString name;
    QString subpath;
    // Set only from initialize's result; while false, reads return the fallback and writes are
    // ignored.
    bool valid = false;
    QString descriptorPath;
    Descriptor descriptor;
    QString userDir;
    QString userFile;
    // Where earlier builds kept the flat file: below XDG_CONFIG_HOME instead of HOME.
    QString legacyFile;
    // The user file's cache entries as last read or written, each key mapping to an object with
    // value, serial, time, user and appid.
    QJsonObject entries;
    // Magic of the file on disk while it is of another format; empty while it is ours.
    QString foreignMagic;
    // Created in startWatching as children of q, so they are destroyed with it.
    QFileSystemWatcher *watcher = nullptr;
    QTimer *reloadTimer = nullptr;
};

bool DConfigPrivate::initialize()
{
    const std::optional<QString> cleanSubpath = normalizedSubpath(subpath);
    // Example: app "a/b" or name ".." is refused, as is sub-path "x/../y"; sub-path "./x/" is
    // taken as "x".
    if (!isSafePathSegment(appId) || !isSafePathSegment(name) || !cleanSubpath) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: refusing app id \"%1\", name \"%2\", subpath \"%3\": "
                              "not a plain path below the configs folder")
                   .arg(appId, name, subpath);
        return false;
    }
    // The descriptor must load first: overrides change its declarations, and stored values are
    // checked against its serials.
    if (!loadDescriptor())
        return false;
    applyOverrides();

    // Example: app "a", sub-path "s/t" and name "n" give /dsg/configs/a/s/t/n.json; an empty
    // sub-path gives /dsg/configs/a/n.json.
    const QString relative =
        QStringLiteral("/dsg/configs/%1%2/%3.json")
            .arg(appId, cleanSubpath->isEmpty() ? QString() : QLatin1Char('/') + *cleanSubpath,
                 name);
    // The toolkit's file backend takes the home folder, never XDG_CONFIG_HOME.
    userFile = QDir::homePath() + QStringLiteral("/.config") + relative;
    userDir = QFileInfo(userFile).path();
    // Same relative path below the XDG config folder; equal to userFile when that folder is
    // ~/.config.
    legacyFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + relative;
    // Values load before watching starts, so the first watch covers any file a migration has just
    // written.
    loadStoredValues();
    startWatching();
    return true;
}

bool DConfigPrivate::loadDescriptor()
{
    descriptorPath = findDescriptor(appId, name);
    if (descriptorPath.isEmpty()) {
        // Logged at debug level only, unlike the read and parse failures below.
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

void DConfigPrivate::applyOverrides()
{
    // Files apply in overrideFiles order, so a later file wins; a bad file is skipped and the rest
    // still apply.
    const QStringList files = overrideFiles(appId, name);
    for (const QString &path : files) {
        QString problem;
        const std::optional<QJsonObject> contents = overrideContents(path, &problem);
        if (!contents) {
            qCWarning(dconfigLog).noquote()
                << QStringLiteral("DConfig: override %1 ignored: %2").arg(path, problem);
            continue;
        }
        applyOverride(&descriptor, *contents);
    }
}

void DConfigPrivate::loadStoredValues()
{
    const std::optional<StoredFile> stored = readUserFile();
    if (!stored)
        return;
    // A flat file at the user path itself is rewritten there in the cache form.
    if (stored->form == StoredFile::Form::Legacy) {
        migrateLegacy(stored->entries, QString());
        return;
    }
    adopt(*stored);
    if (!foreignMagic.isEmpty()) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: %1 has another format (magic \"%2\"); using defaults and "
                              "leaving it untouched")
                   .arg(userFile, foreignMagic);
        return;
    }
    // The older location is looked at only when it differs, the user file does not exist yet and
    // the older file does.
    if (legacyFile == userFile || QFileInfo::exists(userFile) || !QFileInfo::exists(legacyFile))
        return;
    QFile old(legacyFile);
    if (!old.open(QIODevice::ReadOnly))
        return;
    const std::optional<StoredFile> earlier = parseStoredFile(old.readAll());
    // Only a flat file there is migrated; a cache or foreign file at the older path is left alone.
    if (earlier && earlier->form == StoredFile::Form::Legacy)
        migrateLegacy(earlier->entries, legacyFile);
}

// Values written by earlier builds of ours move into the toolkit's form, so none is lost.
void DConfigPrivate::migrateLegacy(const QJsonObject &flatValues, const QString &legacyPath)
{
    // entries takes the converted values even when the write fails, so they are still read in this
    // process until the next re-read.
    entries = entriesFromLegacy(flatValues);
    if (!writeUserFile(entries))
        return;
    const QString source = legacyPath.isEmpty() ? userFile : legacyPath;
    qCInfo(dconfigLog).noquote()
        << QStringLiteral("DConfig: moved the settings of %1 into the cache format at %2")
               .arg(source, userFile);
    // The older file is removed only after the new one was written; a flat file at userFile was
    // already replaced by that write.
    if (!legacyPath.isEmpty())
        QFile::remove(legacyPath);
}

void DConfigPrivate::startWatching()
{
    watcher = new QFileSystemWatcher(q);
    reloadTimer = new QTimer(q);
    reloadTimer->setSingleShot(true);
    reloadTimer->setInterval(ReloadDelayMs);
    // Bursts of file and folder events within the delay collapse into one re-read.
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
    // Removing and re-adding binds the watch to the file now at that path.
    if (watcher->files().contains(userFile))
        watcher->removePath(userFile);
    if (QFileInfo::exists(userFile))
        watcher->addPath(userFile);
}

// An undeclared key gets a default KeyDeclaration, with no default value and NoSerial.
QVariant DConfigPrivate::effectiveValue(const QJsonObject &from, const QString &key) const
{
    const KeyDeclaration declaration = descriptor.declarations.value(key);
    const QJsonValue stored = storedValueOf(from.value(key), declaration.serial);
    if (stored.isUndefined())
        return declaration.defaultValue;
    return withDefaultNumericType(variantFromJson(stored), declaration.defaultValue);
}

QJsonObject DConfigPrivate::cacheEntry(const QJsonValue &value, int serial) const
{
    // A key without a serial is stored with serial 0.
    return QJsonObject{
        {QStringLiteral("value"), value},
        {QStringLiteral("serial"), serial == NoSerial ? 0 : serial},
        {QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODate)},
        {QStringLiteral("user"), currentUserName()},
        {QStringLiteral("appid"), writerAppId(appId)},
    };
}

QJsonObject DConfigPrivate::entriesFromLegacy(const QJsonObject &flatValues) const
{
    QJsonObject converted;
    for (auto it = flatValues.begin(); it != flatValues.end(); ++it) {
        // Null values are dropped, so a flat key holding null reads its default.
        if (it.value().isNull())
            continue;
        const int serial = descriptor.declarations.value(it.key()).serial;
        converted.insert(it.key(), cacheEntry(it.value(), serial));
    }
    return converted;
}

std::optional<StoredFile> DConfigPrivate::readUserFile() const
{
    QFile file(userFile);
    // A missing file is an empty cache, not an error.
    if (!file.exists())
        return StoredFile();
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: cannot read %1: %2").arg(userFile, file.errorString());
        return std::nullopt;
    }
    const QByteArray content = file.readAll();
    file.close();
    const std::optional<StoredFile> stored = parseStoredFile(content);
    if (stored)
        return stored;

    // Text that is neither empty nor a usable object is moved aside, so the next write starts a
    // fresh file.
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
    // After a successful move the caller sees an empty cache, so every key reads its default.
    return StoredFile();
}

bool DConfigPrivate::writeUserFile(const QJsonObject &values) const
{
    if (!QDir().mkpath(userDir)) {
        qCWarning(dconfigLog).noquote() << QStringLiteral("DConfig: cannot create %1").arg(userDir);
        return false;
    }
    // QSaveFile writes a temporary file and renames it over the target on commit, so readers see
    // either the old text or the new; the rename also replaces the inode, hence rearmWatches.
    QSaveFile file(userFile);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: cannot write %1: %2").arg(userFile, file.errorString());
        return false;
    }
    file.write(cacheText(values));
    if (!file.commit()) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: cannot write %1: %2").arg(userFile, file.errorString());
        return false;
    }
    return true;
}

bool DConfigPrivate::syncFromDisk()
{
    // Watches are renewed whether or not the read worked, since the event that led here may have
    // replaced the file.
    const std::optional<StoredFile> onDisk = readUserFile();
    rearmWatches();
    if (!onDisk)
        return false;
    adopt(*onDisk);
    return true;
}

// A foreign file counts as no values at all, as it does for the toolkit.
void DConfigPrivate::adopt(const StoredFile &stored)
{
    switch (stored.form) {
    case StoredFile::Form::Cache:
        foreignMagic.clear();
        applyEntries(stored.entries);
        break;
    case StoredFile::Form::Legacy:
        foreignMagic.clear();
        applyEntries(entriesFromLegacy(stored.entries));
        break;
    case StoredFile::Form::Foreign:
        // An empty magic is stored as "?", because an empty foreignMagic means the file is ours.
        foreignMagic = stored.magic.isEmpty() ? QStringLiteral("?") : stored.magic;
        applyEntries(QJsonObject());
        break;
    }
}

// Announces only keys whose effective value moved, so an echo of our own write stays silent.
void DConfigPrivate::applyEntries(const QJsonObject &values)
{
    QStringList changed;
    // entries is replaced before any signal, so a slot calling value() sees the new values.
    const QJsonObject previous = std::exchange(entries, values);
    // Only descriptor keys are compared, in file order; stored keys the descriptor does not
    // declare never signal.
    for (const QString &key : std::as_const(descriptor.keys)) {
        if (effectiveValue(previous, key) != effectiveValue(values, key))
            changed.append(key);
    }
    // A slot may delete the DConfig; the QPointer ends the loop before freed members are touched.
    const QPointer<DConfig> alive(q);
    for (const QString &key : std::as_const(changed)) {
        Q_EMIT q->valueChanged(key);
        if (!alive)
            return;
    }
}

void DConfigPrivate::commit(const QJsonObject &values)
{
    // On a failed write entries stay as they were and nothing is announced.
    if (!writeUserFile(values))
        return;
    applyEntries(values);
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

bool DConfigPrivate::checkFileIsOurs(const QString &key, const char *operation) const
{
    if (foreignMagic.isEmpty())
        return true;
    qCWarning(dconfigLog).noquote()
        << QStringLiteral("DConfig: %1 of \"%2\" ignored: %3 has another format (magic \"%4\") "
                          "and is left untouched")
               .arg(QLatin1String(operation), key, userFile, foreignMagic);
    return false;
}

DConfig::DConfig(const QString &appId, const QString &name, const QString &subpath, QObject *parent)
    : QObject(parent)
    , d(new DConfigPrivate(this, appId, name, subpath))
{
    // initialize runs in the constructor, so a failed DConfig still exists and only reports
    // isValid() false.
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
    // Keys come in descriptor file order.
    return d->valid ? d->descriptor.keys : QStringList();
}

QVariant DConfig::value(const QString &key, const QVariant &fallback) const
{
    if (!d->valid || !d->descriptor.declarations.contains(key))
        return fallback;
    const QVariant effective = d->effectiveValue(d->entries, key);
    // A declared key with no default and no stored value returns fallback.
    return effective.isValid() ? effective : fallback;
}

void DConfig::setValue(const QString &key, const QVariant &value)
{
    if (!d->valid || !d->checkWritable(key))
        return;
    // Example: an invalid QVariant converts to a null JSON value and is refused below.
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isNull() || json.isUndefined()) {
        qCWarning(dconfigLog).noquote()
            << QStringLiteral("DConfig: write of \"%1\" ignored: a %2 cannot be stored as JSON")
                   .arg(key, QLatin1String(value.typeName() ? value.typeName() : "null value"));
        return;
    }
    // Merge into what is on disk now so that another writer's keys survive.
    const QPointer<DConfig> alive(this);
    // The re-sync may emit valueChanged for outside changes, and a slot may delete this object,
    // hence the alive check before d is used again.
    if (!d->syncFromDisk() || !alive || !d->checkFileIsOurs(key, "write"))
        return;
    const int serial = d->descriptor.declarations.value(key).serial;
    // Writing the value already stored is skipped, so there is no file write and no signal.
    if (storedValueOf(d->entries.value(key), serial) == json)
        return;
    QJsonObject next = d->entries;
    // Only this key's entry gets a new time, user and appid; other entries are carried over
    // unchanged.
    next.insert(key, d->cacheEntry(json, serial));
    d->commit(next);
}

void DConfig::reset(const QString &key)
{
    // Removing the user's value is always safe, read-only or not.
    if (!d->valid || !d->checkDeclared(key, "reset"))
        return;
    const QPointer<DConfig> alive(this);
    if (!d->syncFromDisk() || !alive || !d->checkFileIsOurs(key, "reset"))
        return;
    // With no stored entry there is nothing to remove, so no write happens.
    if (!d->entries.contains(key))
        return;
    QJsonObject next = d->entries;
    // Dropping the entry makes the key read its default, and commit signals it only when that
    // default differs from the removed value.
    next.remove(key);
    d->commit(next);
}

} // namespace Core
} // namespace Dtk
