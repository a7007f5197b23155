/*
 * Keeps one typed field per known setting in step with a DConfig handle, driven by one table that
 * pairs each key with its fallback, its field and its change signal. The constructor fills every
 * field from the fallbacks. load opens the handle, reads every key into its field and then follows
 * valueChanged, which re-reads that one key and emits its signal. bindTo forwards those signals by
 * name to another object, while setValue, value and reset go straight to the handle without
 * touching the cache.
 */
#include "configmanager.h"

#include <DConfig>

#include <QMetaMethod>

#include <limits>
#include <variant>

namespace {

const QString kAppId = QStringLiteral("org.deepin.dde.shell");
const QString kConfigName = QStringLiteral("org.deepin.ds.dock.tunebead");

// The toolkit reads whole numbers back as 64-bit; one beyond int saturates instead of wrapping.
int intOf(const QVariant &value)
{
    constexpr qlonglong lowest = std::numeric_limits<int>::min();
    constexpr qlonglong highest = std::numeric_limits<int>::max();
    switch (value.typeId()) {
    case QMetaType::LongLong:
        // For example a stored 3000000000 becomes 2147483647 rather than a wrapped negative
        // number.
        return int(qBound(lowest, value.toLongLong(), highest));
    case QMetaType::ULongLong:
        // Unsigned values have no lower bound to check; anything above int's maximum becomes that
        // maximum.
        return int(qMin(value.toULongLong(), qulonglong(highest)));
    default:
        return value.toInt();
    }
}

} // namespace

struct ConfigManager::Setting
{
    using Member =
        std::variant<int ConfigManager::*, bool ConfigManager::*, QString ConfigManager::*>;

    QString key;
    QVariant fallback;
    // Which field receives the value; the variant's alternative decides how storeSetting converts
    // it.
    Member member;
    // Emitted when DConfig reports this key changed; bindTo also takes the target method's name
    // from it.
    void (ConfigManager::*changed)();
    // A change re-applies the visualizer before the target hears of it.
    bool drivesVisualizer;
};

const QList<ConfigManager::Setting> &ConfigManager::settings()
{
    using C = ConfigManager;
    // Built once on first use and shared by every instance; keys must be unique, as
    // onConfigValueChanged stops at the first match and a duplicate's field would never refresh.
    static const QList<Setting> table = {
        {QStringLiteral("dockPosition"), 0, &C::m_dockPosition, &C::dockPositionChanged, false},
        {QStringLiteral("alwaysShowPill"), false, &C::m_alwaysShowPill, &C::alwaysShowPillChanged,
         false},
        {QStringLiteral("pillWidth"), 250, &C::m_pillWidth, &C::pillWidthChanged, false},
        {QStringLiteral("borderRadius"), 14, &C::m_borderRadius, &C::borderRadiusChanged, false},
        {QStringLiteral("enableTransparency"), false, &C::m_enableTransparency,
         &C::enableTransparencyChanged, false},
        {QStringLiteral("transparencyStrength"), 60, &C::m_transparencyStrength,
         &C::transparencyStrengthChanged, false},
        {QStringLiteral("hideIdleAlbumArt"), false, &C::m_hideIdleAlbumArt,
         &C::hideIdleAlbumArtChanged, false},
        {QStringLiteral("hideIdleSongInfo"), false, &C::m_hideIdleSongInfo,
         &C::hideIdleSongInfoChanged, false},
        {QStringLiteral("hideIdleVisualizer"), false, &C::m_hideIdleVisualizer,
         &C::hideIdleVisualizerChanged, false},
        {QStringLiteral("scrollAction"), QStringLiteral("track"), &C::m_scrollAction,
         &C::scrollActionChanged, false},
        {QStringLiteral("actionLeftClick"), QStringLiteral("play_pause"), &C::m_actionLeftClick,
         &C::actionLeftClickChanged, false},
        {QStringLiteral("actionRightClick"), QStringLiteral("toggle_menu"), &C::m_actionRightClick,
         &C::actionRightClickChanged, false},
        {QStringLiteral("actionDoubleClick"), QStringLiteral("raise_player"),
         &C::m_actionDoubleClick, &C::actionDoubleClickChanged, false},
        {QStringLiteral("enableScrollControls"), false, &C::m_enableScrollControls,
         &C::enableScrollControlsChanged, false},
        {QStringLiteral("invertScrollDirection"), false, &C::m_invertScrollDirection,
         &C::invertScrollDirectionChanged, false},
        {QStringLiteral("popupHideOnLeave"), false, &C::m_popupHideOnLeave,
         &C::popupHideOnLeaveChanged, false},
        {QStringLiteral("showLyrics"), true, &C::m_showLyrics, &C::showLyricsChanged, false},
        {QStringLiteral("visualizerMode"), 1, &C::m_visualizerMode, &C::visualizerModeChanged,
         true},
        {QStringLiteral("visualizerBarCount"), 5, &C::m_visualizerBarCount,
         &C::visualizerBarCountChanged, true},
        {QStringLiteral("visualizerSensitivity"), 70, &C::m_visualizerSensitivity,
         &C::visualizerSensitivityChanged, true},
        {QStringLiteral("musicDirectory"), QString(), &C::m_musicDirectory,
         &C::musicDirectoryChanged, false},
        {QStringLiteral("enableNetworkLyrics"), false, &C::m_enableNetworkLyrics,
         &C::enableNetworkLyricsChanged, false},
        {QStringLiteral("lyricsServerUrl"), QString(), &C::m_lyricsServerUrl,
         &C::lyricsServerUrlChanged, false},
    };
    return table;
}

ConfigManager::ConfigManager(QObject *parent)
    : QObject(parent)
{
    // Fields start from the fallbacks, so the getters are meaningful before load and after a
    // failed one.
    for (const Setting &setting : settings())
        storeSetting(setting, setting.fallback);
}

bool ConfigManager::load()
{
    // A second load must not leave the first handle reporting changes twice.
    delete std::exchange(m_config, nullptr);
    // Owned through this as parent. If the handle is invalid, load returns false but keeps it, so
    // isConfigValid stays false and the fields keep their previous values.
    m_config = Dtk::Core::DConfig::create(kAppId, kConfigName, QString(), this);
    if (!isConfigValid())
        return false;

    // No change signals are emitted for these initial reads.
    for (const Setting &setting : settings())
        storeSetting(setting, m_config->value(setting.key, setting.fallback));
    // Connected only after the initial reads, and only to the new handle.
    connect(m_config, &Dtk::Core::DConfig::valueChanged, this,
            &ConfigManager::onConfigValueChanged);
    return true;
}

void ConfigManager::setValue(const QString &key, const QVariant &value)
{
    // The cached field is not touched here; it changes when DConfig reports the key through
    // onConfigValueChanged.
    if (isConfigValid())
        m_config->setValue(key, value);
}

QVariant ConfigManager::value(const QString &key, const QVariant &defaultValue) const
{
    return isConfigValid() ? m_config->value(key, defaultValue) : defaultValue;
}

void ConfigManager::reset(const QString &key)
{
    if (isConfigValid())
        m_config->reset(key);
}

void ConfigManager::resetAll()
{
    if (!isConfigValid())
        return;
    // Every key DConfig lists is reset, including ones the table does not cache.
    const QStringList keys = m_config->keyList();
    for (const QString &key : keys)
        m_config->reset(key);
    Q_EMIT settingsReset();
}

void ConfigManager::bindTo(QObject *target, std::function<void()> visualizerCallback)
{
    if (!target)
        return;
    for (const Setting &setting : settings()) {
        // For example pillWidthChanged yields "pillWidthChanged", which target must offer as a
        // slot or invokable method.
        const QByteArray method = QMetaMethod::fromSignal(setting.changed).name();
        std::function<void()> callback = setting.drivesVisualizer ? visualizerCallback : nullptr;
        // target is the context object, so the connection ends when target is destroyed;
        // AutoConnection calls directly on target's thread and queues otherwise. An empty
        // visualizerCallback is skipped.
        connect(this, setting.changed, target, [target, method, callback]() {
            if (callback)
                callback();
            QMetaObject::invokeMethod(target, method.constData(), Qt::AutoConnection);
        });
    }
}

bool ConfigManager::isConfigValid() const
{
    // False before the first load and after a load whose handle is invalid.
    return m_config && m_config->isValid();
}

void ConfigManager::storeSetting(const Setting &setting, const QVariant &value)
{
    std::visit(
        [this, &value](auto member) {
            using Type = std::decay_t<decltype(this->*member)>;
            // The field type picks the conversion: int saturates through intOf, bool and QString
            // use QVariant's own conversions.
            if constexpr (std::is_same_v<Type, int>)
                this->*member = intOf(value);
            else if constexpr (std::is_same_v<Type, bool>)
                this->*member = value.toBool();
            else
                this->*member = value.toString();
        },
        setting.member);
}

void ConfigManager::onConfigValueChanged(const QString &key)
{
    for (const Setting &setting : settings()) {
        if (setting.key == key) {
            // Re-reads the key, falling back when it has no value, and emits even if the value
            // equals the cached one. Keys outside the table are ignored.
            storeSetting(setting, m_config->value(setting.key, setting.fallback));
            Q_EMIT(this->*setting.changed)();
            return;
        }
    }
}
