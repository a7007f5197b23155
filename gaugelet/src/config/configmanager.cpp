/*
 * Keeps the applet's settings in an in-memory cache, backed by DConfig when that is available and
 * by the cache alone otherwise. The constructor loads every stored key, adds table defaults for
 * missing ones, and resets everything when the stored version is below CurrentConfigVersion.
 * Writes pass through valueToStore, which clamps ranged settings, then go to the cache and
 * DConfig, with each change announced through configChanged. Outside changes arrive through
 * onOutsideChange. asCachedType normalises values read from DConfig so they compare equal to what
 * the applet wrote.
 */
#include "configmanager.h"

#include <DConfig>

#include <QDebug>
#include <QList>

#include <cmath>
#include <limits>
#include <optional>

namespace {

struct IntRange
{
    int min;
    int max;
};

// A set range makes the setting an integer clamped on every write. keptOnReset marks a value that
// resetAll leaves untouched.
struct Setting
{
    QString key;
    QVariant defaultValue;
    std::optional<IntRange> range;
    bool keptOnReset = false;
};

QString versionKey()
{
    // Not in the table, so isKeptOnReset and asCachedType recognise it by name.
    return QStringLiteral("_configVersion");
}

// Table order is the order in which missing defaults are filled in.
const QList<Setting> &settings()
{
    // The default's type matters, because asCachedType treats a setting as int exactly when its
    // default is an int.
    static const QList<Setting> table{
        {QStringLiteral("pillWidth"), 200, IntRange{150, 400}},
        {QStringLiteral("dockPosition"), 0, IntRange{0, 2}},
        {QStringLiteral("borderRadius"), 14, IntRange{0, 32}},
        {QStringLiteral("currentAnimationType"), 0, std::nullopt},
        {QStringLiteral("animationEnabled"), true, std::nullopt},
        {QStringLiteral("idleThreshold"), 0, IntRange{0, 100}},
        {QStringLiteral("speedInverted"), false, std::nullopt},
        {QStringLiteral("customBackgroundEnabled"), false, std::nullopt},
        {QStringLiteral("backgroundImagePath"), QString(), std::nullopt},
        {QStringLiteral("backgroundBlurEnabled"), false, std::nullopt},
        {QStringLiteral("backgroundBlurRadius"), 32, IntRange{0, 64}},
        {QStringLiteral("enableTransparency"), false, std::nullopt},
        {QStringLiteral("transparencyStrength"), 60, IntRange{0, 100}},
        {QStringLiteral("backgroundOffsetX"), 0, IntRange{-50, 50}},
        {QStringLiteral("backgroundOffsetY"), 0, IntRange{-50, 50}},
        {QStringLiteral("systemMonitorCommand"), QString(), std::nullopt, true},
        {QStringLiteral("showPluginInDock"), true, std::nullopt},
    };
    return table;
}

const Setting *findSetting(const QString &key)
{
    for (const Setting &setting : settings()) {
        if (setting.key == key)
            return &setting;
    }
    return nullptr;
}

bool isKeptOnReset(const QString &key)
{
    const Setting *setting = findSetting(key);
    // The version key is always kept, so a reset cannot undo the version that migration records.
    return key == versionKey() || (setting && setting->keptOnReset);
}

// A value that does not convert reads as 0. Wide and floating values are bounded to the int
// range before converting, so a huge number clamps instead of overflowing.
int integerOf(const QVariant &value)
{
    constexpr double intMin = std::numeric_limits<int>::min();
    constexpr double intMax = std::numeric_limits<int>::max();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong: {
        const double number = value.toDouble();
        // For example, a LongLong 3000000000 reaches here as 3e9 and is bounded to 2147483647.
        if (std::isnan(number))
            return 0;
        // The bounded double is already within the int range, so the conversion cannot overflow.
        return QVariant(qBound(intMin, number, intMax)).toInt();
    }
    default: {
        bool ok = false;
        // Ints, digit strings and other convertible values go through toInt; a failed conversion
        // gives 0.
        const int number = value.toInt(&ok);
        return ok ? number : 0;
    }
    }
}

// The toolkit reads whole numbers back as 64-bit: int settings (and any number that fits) go
// back to int, a wider one saturating, so the cache holds what the applet writes itself.
QVariant asCachedType(const QString &key, const QVariant &value)
{
    const int type = value.typeId();
    if (type != QMetaType::LongLong && type != QMetaType::ULongLong)
        return value;
    const Setting *setting = findSetting(key);
    const bool intSetting =
        key == versionKey() || (setting && setting->defaultValue.typeId() == QMetaType::Int);
    // For example, a stored pillWidth of 300 comes back as LongLong 300 and becomes int 300. A
    // value of 5e9 under a key not in the table stays 64-bit.
    const bool fits = type == QMetaType::LongLong
                          ? value.toLongLong() >= std::numeric_limits<int>::min() &&
                                value.toLongLong() <= std::numeric_limits<int>::max()
                          : value.toULongLong() <= qulonglong(std::numeric_limits<int>::max());
    return intSetting || fits ? QVariant(integerOf(value)) : value;
}

QVariant valueToStore(const QString &key, const QVariant &value)
{
    const Setting *setting = findSetting(key);
    if (!setting || !setting->range)
        return value;
    // For example, pillWidth 1000 is stored as 400, and the string "wide" becomes 0 and then 150.
    return QVariant(qBound(setting->range->min, integerOf(value), setting->range->max));
}

} // namespace

ConfigManager::ConfigManager(QObject *parent)
    : QObject(parent)
    , m_config(Dtk::Core::DConfig::create(QStringLiteral("org.deepin.dde.shell"),
                                          QStringLiteral("org.deepin.ds.dock.gaugelet"), QString(),
                                          this))
{
    // isBacked is false when DConfig::create gave null or an invalid object; the cache then stands
    // alone and nothing persists.
    if (isBacked())
        loadFromConfig();
    else
        qWarning() << "[ConfigManager] DConfig not available, using in-memory fallback";
    // Defaults are filled before migration so that resetAll finds every table key in the cache.
    fillMissingDefaults();
    migrateIfOutdated();
}

void ConfigManager::setValue(const QString &key, const QVariant &value)
{
    // Only keys already in the cache are accepted: table keys plus whatever DConfig listed at
    // load.
    if (!m_cache.contains(key)) {
        qWarning() << "[ConfigManager] Unknown config key:" << key;
        return;
    }
    const QVariant stored = valueToStore(key, value);
    // Comparing the stored form means writing 500 to a pillWidth already at 400 does nothing and
    // emits nothing.
    if (m_cache.value(key) == stored)
        return;
    // The cache goes first so that DConfig's echo of this write compares equal.
    m_cache.insert(key, stored);
    if (isBacked())
        m_config->setValue(key, stored);
    Q_EMIT configChanged(key, stored);
}

QVariant ConfigManager::value(const QString &key, const QVariant &defaultValue) const
{
    return m_cache.value(key, defaultValue);
}

void ConfigManager::resetAll()
{
    // Keys are captured before the defaults are written. configChanged then fires for each
    // non-kept key whether or not its value changed.
    const QStringList keys = m_cache.keys();
    for (const Setting &setting : settings()) {
        if (!setting.keptOnReset)
            m_cache.insert(setting.key, setting.defaultValue);
    }
    for (const QString &key : keys) {
        if (isKeptOnReset(key))
            continue;
        if (isBacked()) {
            m_config->reset(key);
            m_config->setValue(key, m_cache.value(key));
        }
        Q_EMIT configChanged(key, m_cache.value(key));
    }
    Q_EMIT settingsReset();
}

QVariant ConfigManager::defaultValue(const QString &key)
{
    const Setting *setting = findSetting(key);
    return setting ? setting->defaultValue : QVariant();
}

bool ConfigManager::isBacked() const
{
    return m_config && m_config->isValid();
}

void ConfigManager::loadFromConfig()
{
    const QStringList keys = m_config->keyList();
    for (const QString &key : keys)
        m_cache.insert(key, asCachedType(key, m_config->value(key)));
    connect(m_config, &Dtk::Core::DConfig::valueChanged, this, &ConfigManager::onOutsideChange);
}

void ConfigManager::fillMissingDefaults()
{
    for (const Setting &setting : settings()) {
        if (!m_cache.contains(setting.key))
            m_cache.insert(setting.key, setting.defaultValue);
    }
}

void ConfigManager::migrateIfOutdated()
{
    // A missing version is an invalid QVariant and reads as 0 here.
    const int stored = integerOf(m_cache.value(versionKey()));
    if (stored >= CurrentConfigVersion)
        return;
    qDebug() << "[ConfigManager] Config version mismatch (stored:" << stored
             << "current:" << CurrentConfigVersion << "), resetting to defaults";
    resetAll();
    // Written after the reset, which skips the version key, so the new version is not overwritten.
    if (isBacked())
        m_config->setValue(versionKey(), CurrentConfigVersion);
    m_cache.insert(versionKey(), CurrentConfigVersion);
}

void ConfigManager::onOutsideChange(const QString &key)
{
    // Normalised as at load, so DConfig's echo of setValue's own write compares equal and emits
    // nothing.
    const QVariant fresh = asCachedType(key, m_config->value(key));
    if (m_cache.value(key) == fresh)
        return;
    m_cache.insert(key, fresh);
    Q_EMIT configChanged(key, fresh);
}
