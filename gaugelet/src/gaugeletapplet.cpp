/*
 * Runs the hardware monitor applet. The constructor builds the monitors, the traffic store, the
 * settings store, the animation registry and two timers, and wires their signals to the applet's
 * own. init() starts the timers, loads the animations and takes a first reading. After that,
 * updateMetrics() reads every monitor on the metrics tick, and checkSystemMonitorProcess() looks
 * for the system monitor on the slower tick. Settings are read through setting() with the store's
 * built-in default and written through writeSetting(). A setter emits nothing itself: the store's
 * configChanged reaches dispatchConfigChange(), which emits the typed change signal and any
 * follow-up.
 */
#include "gaugeletapplet.h"

#include "animation/animationprovider.h"
#include "animation/animationregistry.h"
#include "appletrules.h"
#include "config/configmanager.h"
#include "monitor/cpumonitor.h"
#include "monitor/diskmonitor.h"
#include "monitor/gpumonitor.h"
#include "monitor/memorymonitor.h"
#include "monitor/networkmonitor.h"
#include "monitor/readingrules.h"
#include "monitor/rootprefix.h"
#include "monitor/trafficstorage.h"
#include "processfinder.h"
#include "systemmonitorcommand.h"

#include <pluginmetadata.h>

#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <array>
#include <variant>

namespace ds::dock {

namespace {

// Period of the metrics timer started in init(). Ticks are 2000 ms apart, so each one passes the
// 1000 ms window in updateMetrics().
constexpr int kMetricsIntervalMs = 2000;
// Period of the timer that runs checkSystemMonitorProcess().
constexpr int kProcessCheckIntervalMs = 3000;
// updateMetrics() does its work at most once in this many milliseconds.
constexpr qint64 kMetricsWindowMs = 1000;
// The currentAnimationType value for which the sprite animations run; updateAnimationState() stops
// the current animation for any other type.
constexpr int kSpriteAnimationType = 1;
// Divisor that turns the traffic store's byte count into megabytes: 52428800 bytes gives 50.0.
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// Tried in this order when no system monitor is configured.
const std::array<QLatin1String, 5> kSystemMonitorCandidates = {
    QLatin1String("deepin-system-monitor"),
    QLatin1String("gnome-system-monitor"),
    QLatin1String("plasma-systemmonitor"),
    QLatin1String("xfce4-taskmanager"),
    QLatin1String("htop"),
};

} // namespace

// Every helper is parented to the applet, so Qt deletes them with it. The signal wiring runs after
// the default system access is in place.
GaugeletApplet::GaugeletApplet(QObject *parent)
    : DAppletDock(parent)
    , m_cpuMonitor(new CpuMonitor(this))
    , m_memoryMonitor(new MemoryMonitor(this))
    , m_networkMonitor(new NetworkMonitor(this))
    , m_diskMonitor(new DiskMonitor(this))
    , m_gpuMonitor(new GpuMonitor(this))
    , m_trafficStorage(new TrafficStorage(this))
    , m_config(new ConfigManager(this))
    , m_registry(new AnimationRegistry(this))
    , m_metricsTimer(new QTimer(this))
    , m_processCheckTimer(new QTimer(this))
{
    // The environment decides where the monitors read from until a caller replaces it with
    // setSystemAccess().
    setSystemAccess(SystemAccess::fromEnvironment());
    connectProviderSignals();
    connectConfigSignals();
    connectRegistrySignals();
}

GaugeletApplet::~GaugeletApplet()
{
    // Both timers stop before the child objects go, and the applet stops reporting itself as
    // monitoring.
    m_metricsTimer->stop();
    m_processCheckTimer->stop();
    m_isMonitoring = false;
}

void GaugeletApplet::setSystemAccess(const SystemAccess &access)
{
    // The whole access is kept for the applet's own reads: updateMetrics() calls its clock, and
    // readUptime() and checkSystemMonitorProcess() use its root.
    m_access = access;
    m_cpuMonitor->setRootPrefix(access.root);
    m_memoryMonitor->setRootPrefix(access.root);
    m_networkMonitor->setRootPrefix(access.root);
    m_diskMonitor->setRootPrefix(access.root);
    m_gpuMonitor->setRootPrefix(access.root);
    // The optional hooks are forwarded only when set, so an empty one leaves the monitor's current
    // behaviour in place.
    if (access.volumeQuery)
        m_diskMonitor->setVolumeQuery(access.volumeQuery);
    if (access.interfaceList)
        m_networkMonitor->setInterfaceList(access.interfaceList);
    if (access.clock) {
        m_diskMonitor->setClock(access.clock);
        m_networkMonitor->setClock(access.clock);
    } else {
        // With no clock given, the monitors keep their own clocks and the applet falls back to the
        // wall clock, so m_access.clock is never empty when updateMetrics() calls it.
        m_access.clock = ReadingRules::wallClockMs;
    }
}

double GaugeletApplet::cpuUsage() const
{
    return m_cpuMonitor->usage();
}

double GaugeletApplet::memUsage() const
{
    return m_memoryMonitor->usage();
}

double GaugeletApplet::memTotal() const
{
    return m_memoryMonitor->total();
}

double GaugeletApplet::memAvailable() const
{
    return m_memoryMonitor->available();
}

double GaugeletApplet::gpuUsage() const
{
    return m_gpuMonitor->maxUsage();
}

double GaugeletApplet::networkDown() const
{
    return m_networkMonitor->downloadSpeed();
}

double GaugeletApplet::networkUp() const
{
    return m_networkMonitor->uploadSpeed();
}

QString GaugeletApplet::networkIp() const
{
    return m_networkMonitor->ipAddress();
}

double GaugeletApplet::diskUsage() const
{
    return m_diskMonitor->usage();
}

double GaugeletApplet::diskRead() const
{
    return m_diskMonitor->readSpeed();
}

double GaugeletApplet::diskWrite() const
{
    return m_diskMonitor->writeSpeed();
}

double GaugeletApplet::cpuTemp() const
{
    return m_cpuMonitor->temperature();
}

QString GaugeletApplet::cpuModel() const
{
    return m_cpuMonitor->model();
}

QString GaugeletApplet::cpuFreq() const
{
    return m_cpuMonitor->frequency();
}

double GaugeletApplet::gpuTemp() const
{
    return m_gpuMonitor->gpuTemperature();
}

int GaugeletApplet::animationSpeed() const
{
    return m_animationSpeed;
}

bool GaugeletApplet::isMonitoring() const
{
    return m_isMonitoring;
}

bool GaugeletApplet::showPluginInDock() const
{
    // No setter exists for this key; it changes only through the settings store, and its change
    // signal carries no value.
    return setting(QStringLiteral("showPluginInDock")).toBool();
}

bool GaugeletApplet::dismissed() const
{
    return m_dismissed;
}

QString GaugeletApplet::uptime() const
{
    return m_uptime;
}

QList<qreal> GaugeletApplet::cpuUsageHistory() const
{
    return m_cpuMonitor->usageHistory();
}

int GaugeletApplet::currentAnimationType() const
{
    return setting(QStringLiteral("currentAnimationType")).toInt();
}

QUrl GaugeletApplet::currentAnimationFrame() const
{
    // A null URL whenever the sprite type is not selected or the animation is disabled, even if
    // the registry holds frames.
    return spriteAnimationEngaged() ? m_registry->currentFrameUrl() : QUrl();
}

bool GaugeletApplet::animationEnabled() const
{
    return setting(QStringLiteral("animationEnabled")).toBool();
}

int GaugeletApplet::pillWidth() const
{
    return setting(QStringLiteral("pillWidth")).toInt();
}

int GaugeletApplet::dockPosition() const
{
    return setting(QStringLiteral("dockPosition")).toInt();
}

int GaugeletApplet::borderRadius() const
{
    return setting(QStringLiteral("borderRadius")).toInt();
}

bool GaugeletApplet::speedInverted() const
{
    return setting(QStringLiteral("speedInverted")).toBool();
}

bool GaugeletApplet::customBackgroundEnabled() const
{
    return setting(QStringLiteral("customBackgroundEnabled")).toBool();
}

QString GaugeletApplet::backgroundImagePath() const
{
    return setting(QStringLiteral("backgroundImagePath")).toString();
}

bool GaugeletApplet::backgroundBlurEnabled() const
{
    return setting(QStringLiteral("backgroundBlurEnabled")).toBool();
}

int GaugeletApplet::backgroundBlurRadius() const
{
    return setting(QStringLiteral("backgroundBlurRadius")).toInt();
}

bool GaugeletApplet::enableTransparency() const
{
    return setting(QStringLiteral("enableTransparency")).toBool();
}

int GaugeletApplet::transparencyStrength() const
{
    return setting(QStringLiteral("transparencyStrength")).toInt();
}

int GaugeletApplet::backgroundOffsetX() const
{
    return setting(QStringLiteral("backgroundOffsetX")).toInt();
}

int GaugeletApplet::backgroundOffsetY() const
{
    return setting(QStringLiteral("backgroundOffsetY")).toInt();
}

int GaugeletApplet::idleThreshold() const
{
    return setting(QStringLiteral("idleThreshold")).toInt();
}

QString GaugeletApplet::systemMonitorCommand() const
{
    return setting(QStringLiteral("systemMonitorCommand")).toString();
}

QStringList GaugeletApplet::animationIds() const
{
    return m_registry->animationIds();
}

QString GaugeletApplet::currentAnimationId() const
{
    return m_registry->currentAnimationId();
}

double GaugeletApplet::todayTrafficMB() const
{
    return double(m_trafficStorage->todayTraffic()) / kBytesPerMegabyte;
}

int GaugeletApplet::uptimeSeconds() const
{
    return m_uptimeSeconds;
}

void GaugeletApplet::setCurrentAnimationType(int type)
{
    // Writes to the store only. currentAnimationTypeChanged and the animation restart follow from
    // dispatchConfigChange() once the store reports the change.
    writeSetting(QStringLiteral("currentAnimationType"), type);
}

void GaugeletApplet::setAnimationEnabled(bool enabled)
{
    writeSetting(QStringLiteral("animationEnabled"), enabled);
}

void GaugeletApplet::setPillWidth(int width)
{
    writeSetting(QStringLiteral("pillWidth"), width);
}

void GaugeletApplet::setDockPosition(int position)
{
    writeSetting(QStringLiteral("dockPosition"), position);
}

void GaugeletApplet::setBorderRadius(int radius)
{
    writeSetting(QStringLiteral("borderRadius"), radius);
}

void GaugeletApplet::setSpeedInverted(bool inverted)
{
    writeSetting(QStringLiteral("speedInverted"), inverted);
}

void GaugeletApplet::setCustomBackgroundEnabled(bool enabled)
{
    writeSetting(QStringLiteral("customBackgroundEnabled"), enabled);
}

void GaugeletApplet::setBackgroundImagePath(const QString &path)
{
    writeSetting(QStringLiteral("backgroundImagePath"), path);
}

void GaugeletApplet::setBackgroundBlurEnabled(bool enabled)
{
    writeSetting(QStringLiteral("backgroundBlurEnabled"), enabled);
}

void GaugeletApplet::setBackgroundBlurRadius(int radius)
{
    writeSetting(QStringLiteral("backgroundBlurRadius"), radius);
}

void GaugeletApplet::setEnableTransparency(bool enabled)
{
    writeSetting(QStringLiteral("enableTransparency"), enabled);
}

void GaugeletApplet::setTransparencyStrength(int strength)
{
    writeSetting(QStringLiteral("transparencyStrength"), strength);
}

void GaugeletApplet::setBackgroundOffsetX(int offset)
{
    writeSetting(QStringLiteral("backgroundOffsetX"), offset);
}

void GaugeletApplet::setBackgroundOffsetY(int offset)
{
    writeSetting(QStringLiteral("backgroundOffsetY"), offset);
}

void GaugeletApplet::setIdleThreshold(int threshold)
{
    // The registry learns the new threshold through the idleThreshold row of
    // dispatchConfigChange(), not here.
    writeSetting(QStringLiteral("idleThreshold"), threshold);
}

void GaugeletApplet::setSystemMonitorCommand(const QString &command)
{
    writeSetting(QStringLiteral("systemMonitorCommand"), command);
}

void GaugeletApplet::selectAnimation(const QString &id)
{
    // The registry switches first, so updateAnimationState() starts or stops the newly selected
    // animation.
    m_registry->selectAnimation(id);
    updateAnimationState();
}

void GaugeletApplet::refreshState()
{
    qCInfo(gaugeletLog) << "Refreshing hardware state...";
    // Goes through the same 1000 ms window as the timer, so a refresh less than a second after the
    // last reading changes nothing.
    updateMetrics();
}

void GaugeletApplet::openSystemMonitor()
{
    const SystemMonitorCommand command(systemMonitorCommand());
    // An empty command, as when detectSystemMonitor() found no candidate, only logs a warning.
    if (command.isEmpty()) {
        qCWarning(gaugeletLog) << "No system monitor configured";
        return;
    }
    command.startDetached();
}

void GaugeletApplet::showExpandedPanel()
{
    Q_EMIT expandedPanelRequested();
}

void GaugeletApplet::hideExpandedPanel()
{
    Q_EMIT expandedPanelDismissed();
}

void GaugeletApplet::exit()
{
    // checkSystemMonitorProcess() undoes this once the configured system monitor is seen running
    // while showPluginInDock is set.
    m_dismissed = true;
    Q_EMIT dismissedChanged();
}

void GaugeletApplet::resetSettings()
{
    // The store announces the reset through settingsReset, which the applet forwards unchanged.
    m_config->resetAll();
}

void GaugeletApplet::setConfigValue(const QString &key, const QVariant &value)
{
    // Any key may be written here. A key with no row in dispatchConfigChange() still reaches
    // configChanged but raises no applet signal.
    m_config->setValue(key, value);
}

QVariant GaugeletApplet::getConfigValue(const QString &key, const QVariant &defaultValue)
{
    return m_config->value(key, defaultValue);
}

bool GaugeletApplet::load()
{
    return DAppletDock::load();
}

bool GaugeletApplet::init()
{
    // The first tick is 2000 ms away, so updateMetrics() is also called directly below for a first
    // reading.
    connect(m_metricsTimer, &QTimer::timeout, this, &GaugeletApplet::updateMetrics);
    m_metricsTimer->start(kMetricsIntervalMs);
    connect(m_processCheckTimer, &QTimer::timeout, this,
            &GaugeletApplet::checkSystemMonitorProcess);
    m_processCheckTimer->start(kProcessCheckIntervalMs);

    // Animations are loaded from the plugin's own directory before any setting is pushed to the
    // registry.
    m_registry->scanDirectory(pluginMetaData().pluginDir() + QStringLiteral("/animations"));
    // Stored settings reach the animations here; later changes come through the dispatch.
    m_registry->setSpeedInverted(speedInverted());
    m_registry->setIdleThreshold(double(idleThreshold()));
    // This first call always passes the window, since m_lastUpdateTime is still 0.
    updateMetrics();
    // Monitoring is switched on after the first reading and before updateAnimationState(), which
    // starts an animation only while monitoring.
    m_isMonitoring = true;
    Q_EMIT isMonitoringChanged();
    updateAnimationState();
    // Detection runs only when no command is stored, so a command the user set is never replaced.
    if (systemMonitorCommand().isEmpty())
        detectSystemMonitor();

    setSupported(true);
    return DAppletDock::init();
}

DockItemInfo GaugeletApplet::dockItemInfo()
{
    DockItemInfo info;
    info.name = QStringLiteral("gaugelet");
    info.displayName = tr("Gaugelet");
    info.itemKey = QStringLiteral("gaugelet");
    info.settingKey = QStringLiteral("gaugelet");
    info.dcc_icon = QStringLiteral(":/icons/dcc-setting/") + QStringLiteral("dcc-gaugelet.svg");
    // Visibility comes from the base class, not from the showPluginInDock setting.
    info.visible = visible();
    return info;
}

void GaugeletApplet::updateMetrics()
{
    const qint64 now = m_access.clock();
    // A clock set back does not count as inside the window, or the figures would freeze until
    // it caught up again.
    const qint64 sinceLastUpdate = now - m_lastUpdateTime;
    // The pass runs when none has run yet, when the clock went back, or when 1000 ms have passed.
    // With a last pass at 10000, now 10500 returns here, while now 11000 or now 9000 runs.
    if (m_lastUpdateTime >= 1 && sinceLastUpdate >= 0 && sinceLastUpdate < kMetricsWindowMs)
        return;
    // Stamped before reading, so the window counts from the start of this pass.
    m_lastUpdateTime = now;

    m_cpuMonitor->update();
    m_memoryMonitor->update();
    // The network update comes before updateTodayTraffic(), so both totals of this reading are in
    // when the traffic store is fed.
    m_networkMonitor->update();
    updateTodayTraffic();
    m_diskMonitor->update();
    // GPU detection runs at most once. The flag is set even when no GPU is found, so a machine
    // without one is not probed on every pass.
    if (!m_gpusDetected && m_gpuMonitor->gpus().isEmpty()) {
        m_gpuMonitor->detectGpus();
        m_gpusDetected = true;
    }
    m_gpuMonitor->updateUsage();
    // GPU figures are announced here by comparison, not through a forwarded monitor signal.
    publishGpuFigures();
    readUptime();

    // animationSpeedChanged is emitted on every pass, whether the speed changed or not.
    m_animationSpeed = calculateAnimationSpeed();
    Q_EMIT animationSpeedChanged();
    // The registry gets the CPU usage only while the sprite type is selected and the animation is
    // enabled.
    if (spriteAnimationEngaged())
        m_registry->updateData(m_cpuMonitor->usage());
}

void GaugeletApplet::checkSystemMonitorProcess()
{
    // Only a dismissed applet that is set to show in the dock is watched; otherwise there is
    // nothing to undo.
    if (!showPluginInDock() || !m_dismissed)
        return;
    const QString targetName = SystemMonitorCommand(systemMonitorCommand()).processName();
    // A command that yields no process name ends the check.
    if (targetName.isEmpty())
        return;
    const std::optional<ProcessFinder::MatchedBy> match =
        ProcessFinder(m_access.root).find(targetName);
    if (!match)
        return;
    // The match kind only changes the log line; either kind undismisses.
    if (*match == ProcessFinder::MatchedBy::Cmdline)
        qCInfo(gaugeletLog) << "System monitor detected via cmdline, undismissing:" << targetName;
    else
        qCInfo(gaugeletLog) << "System monitor detected via comm, undismissing:" << targetName;
    m_dismissed = false;
    Q_EMIT dismissedChanged();
}

void GaugeletApplet::connectProviderSignals()
{
    connect(m_cpuMonitor, &CpuMonitor::usageChanged, this, &GaugeletApplet::cpuUsageChanged);
    connect(m_cpuMonitor, &CpuMonitor::temperatureChanged, this, &GaugeletApplet::cpuTempChanged);
    connect(m_cpuMonitor, &CpuMonitor::modelChanged, this, &GaugeletApplet::cpuModelChanged);
    connect(m_cpuMonitor, &CpuMonitor::frequencyChanged, this, &GaugeletApplet::cpuFreqChanged);
    connect(m_cpuMonitor, &CpuMonitor::usageHistoryChanged, this,
            &GaugeletApplet::cpuUsageHistoryChanged);

    connect(m_memoryMonitor, &MemoryMonitor::usageChanged, this, &GaugeletApplet::memUsageChanged);
    connect(m_memoryMonitor, &MemoryMonitor::totalChanged, this, &GaugeletApplet::memTotalChanged);
    connect(m_memoryMonitor, &MemoryMonitor::availableChanged, this,
            &GaugeletApplet::memAvailableChanged);

    connect(m_networkMonitor, &NetworkMonitor::downloadSpeedChanged, this,
            &GaugeletApplet::networkDownChanged);
    connect(m_networkMonitor, &NetworkMonitor::uploadSpeedChanged, this,
            &GaugeletApplet::networkUpChanged);
    connect(m_networkMonitor, &NetworkMonitor::ipAddressChanged, this,
            &GaugeletApplet::networkIpChanged);
    // The monitor announces the download total before it has read the upload total; the store
    // is fed once both are read (see updateMetrics()).
    connect(m_networkMonitor, &NetworkMonitor::totalDownloadChanged, this,
            &GaugeletApplet::noteNetworkTotalsChanged);
    connect(m_networkMonitor, &NetworkMonitor::totalUploadChanged, this,
            &GaugeletApplet::noteNetworkTotalsChanged);

    connect(m_diskMonitor, &DiskMonitor::usageChanged, this, &GaugeletApplet::diskUsageChanged);
    connect(m_diskMonitor, &DiskMonitor::readSpeedChanged, this, &GaugeletApplet::diskReadChanged);
    connect(m_diskMonitor, &DiskMonitor::writeSpeedChanged, this,
            &GaugeletApplet::diskWriteChanged);

    // todayTrafficMB is announced only when the traffic store itself reports a new count.
    connect(m_trafficStorage, &TrafficStorage::todayTrafficChanged, this,
            &GaugeletApplet::todayTrafficMBChanged);
}

void GaugeletApplet::connectConfigSignals()
{
    // Each configChanged from the store is routed through dispatchConfigChange(), whoever wrote
    // the key.
    connect(m_config, &ConfigManager::configChanged, this, &GaugeletApplet::dispatchConfigChange);
    connect(m_config, &ConfigManager::settingsReset, this, &GaugeletApplet::settingsReset);
}

void GaugeletApplet::connectRegistrySignals()
{
    connect(m_registry, &AnimationRegistry::frameUpdated, this,
            &GaugeletApplet::currentAnimationFrameChanged);
    connect(m_registry, &AnimationRegistry::animationsChanged, this,
            &GaugeletApplet::animationIdsChanged);
    connect(m_registry, &AnimationRegistry::currentIndexChanged, this,
            &GaugeletApplet::currentAnimationIdChanged);
}

// One row per settings key: the change signal with the value in its type, and what else
// follows from the change.
void GaugeletApplet::dispatchConfigChange(const QString &key, const QVariant &value)
{
    using IntSignal = void (GaugeletApplet::*)(int);
    using BoolSignal = void (GaugeletApplet::*)(bool);
    using StringSignal = void (GaugeletApplet::*)(const QString &);
    using PlainSignal = void (GaugeletApplet::*)();
    using Signal = std::variant<IntSignal, BoolSignal, StringSignal, PlainSignal>;
    using FollowUp = void (*)(GaugeletApplet *, const QVariant &);
    // The member-pointer type written in the table picks the variant alternative, and that
    // alternative decides how the value is converted.
    struct Row
    {
        QLatin1String key;
        Signal signal;
        // Null for keys whose change needs nothing beyond the signal.
        FollowUp followUp = nullptr;
    };
    // Shared by the two keys that decide whether the sprite animation runs. The value is ignored
    // because updateAnimationState() reads both settings again.
    static const FollowUp restartAnimation = [](GaugeletApplet *applet, const QVariant &) {
        applet->updateAnimationState();
    };
    // The count must equal the number of rows listed. A new settings key needs a row here, or its
    // change emits no applet signal.
    static const std::array<Row, 17> table = {{
        {QLatin1String("pillWidth"), &GaugeletApplet::pillWidthChanged},
        {QLatin1String("dockPosition"), &GaugeletApplet::dockPositionChanged},
        {QLatin1String("borderRadius"), &GaugeletApplet::borderRadiusChanged},
        {QLatin1String("backgroundBlurRadius"), &GaugeletApplet::backgroundBlurRadiusChanged},
        {QLatin1String("transparencyStrength"), &GaugeletApplet::transparencyStrengthChanged},
        {QLatin1String("backgroundOffsetX"), &GaugeletApplet::backgroundOffsetXChanged},
        {QLatin1String("backgroundOffsetY"), &GaugeletApplet::backgroundOffsetYChanged},
        {QLatin1String("currentAnimationType"), &GaugeletApplet::currentAnimationTypeChanged,
         restartAnimation},
        {QLatin1String("animationEnabled"), &GaugeletApplet::animationEnabledChanged,
         restartAnimation},
        {QLatin1String("idleThreshold"), &GaugeletApplet::idleThresholdChanged,
         [](GaugeletApplet *applet, const QVariant &threshold) {
             // Follow-ups are plain function pointers, so these lambdas capture nothing and reach
             // the registry through the applet pointer.
             applet->m_registry->setIdleThreshold(double(threshold.toInt()));
         }},
        {QLatin1String("speedInverted"), &GaugeletApplet::speedInvertedChanged,
         [](GaugeletApplet *applet, const QVariant &inverted) {
             applet->m_registry->setSpeedInverted(inverted.toBool());
         }},
        {QLatin1String("customBackgroundEnabled"), &GaugeletApplet::customBackgroundEnabledChanged},
        {QLatin1String("backgroundBlurEnabled"), &GaugeletApplet::backgroundBlurEnabledChanged},
        {QLatin1String("enableTransparency"), &GaugeletApplet::enableTransparencyChanged},
        {QLatin1String("backgroundImagePath"), &GaugeletApplet::backgroundImagePathChanged},
        {QLatin1String("systemMonitorCommand"), &GaugeletApplet::systemMonitorCommandChanged},
        {QLatin1String("showPluginInDock"), &GaugeletApplet::showPluginInDockChanged},
    }};
    // Linear search by key; a key with no row is ignored.
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&key](const Row &candidate) { return candidate.key == key; });
    if (row == table.end())
        return;
    // The matching branch converts the value. For example, pillWidth with a variant holding 120
    // emits pillWidthChanged(120), while showPluginInDock's plain signal drops the value.
    std::visit(
        [this, &value](auto signal) {
            using S = decltype(signal);
            if constexpr (std::is_same_v<S, IntSignal>)
                (this->*signal)(value.toInt());
            else if constexpr (std::is_same_v<S, BoolSignal>)
                (this->*signal)(value.toBool());
            else if constexpr (std::is_same_v<S, StringSignal>)
                (this->*signal)(value.toString());
            else
                (this->*signal)();
        },
        row->signal);
    // The follow-up runs only after the signal has gone out.
    if (row->followUp)
        row->followUp(this, value);
}

int GaugeletApplet::calculateAnimationSpeed()
{
    // CPU usage, memory usage and the GPU monitor's maxUsage() are combined into one load before
    // it is mapped to a speed.
    const double load = AppletRules::combinedLoad(
        {m_cpuMonitor->usage(), m_memoryMonitor->usage(), m_gpuMonitor->maxUsage()});
    return AppletRules::animationSpeed(load, speedInverted());
}

void GaugeletApplet::updateAnimationState()
{
    AnimationProvider *current = m_registry->currentAnimation();
    if (!current)
        return;
    // The animation starts only when the sprite type is selected, it is enabled and init() has
    // switched monitoring on. Anything else stops it, so switching type or disabling halts it at
    // once.
    if (currentAnimationType() == kSpriteAnimationType && animationEnabled() && m_isMonitoring) {
        current->start();
        // The threshold and the current CPU usage are pushed right after start, so the animation
        // does not wait for the next metrics pass.
        current->setIdleThreshold(double(idleThreshold()));
        current->updateData(m_cpuMonitor->usage());
    } else {
        current->stop();
    }
}

void GaugeletApplet::readUptime()
{
    const std::optional<QByteArray> line =
        RootPrefix(m_access.root).readFirstLine(QStringLiteral("/proc/uptime"));
    if (!line)
        return;
    const QStringList parts = QString::fromUtf8(*line).trimmed().split(QLatin1Char(' '));
    // Only the first field counts: a line of 12345.67 54321.00 passes 12345.67 to wholeSeconds().
    const int seconds = AppletRules::wholeSeconds(parts.first().toDouble());
    const QString text = AppletRules::uptimeText(seconds);
    // Text and seconds are compared separately, so each signal fires only when its own value
    // changed.
    if (text != m_uptime) {
        m_uptime = text;
        Q_EMIT uptimeChanged();
    }
    if (seconds != m_uptimeSeconds) {
        m_uptimeSeconds = seconds;
        Q_EMIT uptimeSecondsChanged();
    }
}

void GaugeletApplet::publishGpuFigures()
{
    const double usage = m_gpuMonitor->maxUsage();
    // The -1 starting values make the first real reading emit. Later readings emit only when
    // qFuzzyCompare sees a difference.
    if (!qFuzzyCompare(usage, m_lastGpuUsage)) {
        m_lastGpuUsage = usage;
        Q_EMIT gpuUsageChanged();
    }
    const double temperature = m_gpuMonitor->gpuTemperature();
    if (!qFuzzyCompare(temperature, m_lastGpuTemp)) {
        m_lastGpuTemp = temperature;
        Q_EMIT gpuTempChanged();
    }
}

void GaugeletApplet::detectSystemMonitor()
{
    // Candidates are tried in list order, and the first one found on the PATH wins. The write goes
    // through the store, so systemMonitorCommandChanged follows from the dispatch.
    for (const QLatin1String &candidate : kSystemMonitorCandidates) {
        if (!QStandardPaths::findExecutable(candidate).isEmpty()) {
            m_config->setValue(QStringLiteral("systemMonitorCommand"), QString(candidate));
            return;
        }
    }
}

void GaugeletApplet::noteNetworkTotalsChanged()
{
    // Set by either total's signal and cleared in updateTodayTraffic(), so several changes between
    // passes feed the store only once.
    m_networkTotalsChanged = true;
}

// Fed with both totals of one reading: fed between the two, the store would take the download
// total alone as its baseline and count all the upload since boot as today's traffic.
void GaugeletApplet::updateTodayTraffic()
{
    if (!m_networkTotalsChanged)
        return;
    // Cleared before feeding, so the next pass feeds again only after a new total arrives.
    m_networkTotalsChanged = false;
    m_trafficStorage->updateFromProcNetDev(m_networkMonitor->totalDownload(),
                                           m_networkMonitor->totalUpload());
}

bool GaugeletApplet::spriteAnimationEngaged() const
{
    // Unlike updateAnimationState(), this check ignores whether monitoring is on.
    return currentAnimationType() == kSpriteAnimationType && animationEnabled();
}

QVariant GaugeletApplet::setting(const QString &key) const
{
    // An unknown key gets an invalid default, which the getters read as false, 0 or an empty
    // string.
    return m_config->value(key, ConfigManager::defaultValue(key));
}

void GaugeletApplet::writeSetting(const QString &key, const QVariant &value)
{
    m_config->setValue(key, value);
}

} // namespace ds::dock
