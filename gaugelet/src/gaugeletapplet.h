/*
 * Declares the dock applet that QML binds to. Read-only properties forward figures from the CPU,
 * memory, network, disk and GPU monitors, the traffic store and the animation registry. Read-write
 * properties map one to one onto keys of the settings store. Setters only write the store; the
 * matching NOTIFY signal is emitted later, when the store reports the change. Settings signals
 * carry the new value, while figure signals carry none. The private part holds the owned helpers,
 * two timers and the last published values that the update passes compare against.
 */
#pragma once

#include "gaugeletlog.h"
#include "systemaccess.h"

#include <dappletdock.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class AnimationRegistry;
class ConfigManager;
class CpuMonitor;
class DiskMonitor;
class GpuMonitor;
class MemoryMonitor;
class NetworkMonitor;
class QTimer;
class TrafficStorage;

namespace ds::dock {

// The hardware monitor applet: drives the monitors, the traffic store and the sprite
// animations from two timers and publishes everything the monitor's QML binds to.
class GaugeletApplet : public DAppletDock
{
    Q_OBJECT
    Q_PROPERTY(double cpuUsage READ cpuUsage NOTIFY cpuUsageChanged FINAL)
    Q_PROPERTY(double memUsage READ memUsage NOTIFY memUsageChanged FINAL)
    Q_PROPERTY(double memTotal READ memTotal NOTIFY memTotalChanged FINAL)
    Q_PROPERTY(double memAvailable READ memAvailable NOTIFY memAvailableChanged FINAL)
    Q_PROPERTY(double gpuUsage READ gpuUsage NOTIFY gpuUsageChanged FINAL)
    Q_PROPERTY(double networkDown READ networkDown NOTIFY networkDownChanged FINAL)
    Q_PROPERTY(double networkUp READ networkUp NOTIFY networkUpChanged FINAL)
    Q_PROPERTY(QString networkIp READ networkIp NOTIFY networkIpChanged FINAL)
    Q_PROPERTY(double diskUsage READ diskUsage NOTIFY diskUsageChanged FINAL)
    Q_PROPERTY(double diskRead READ diskRead NOTIFY diskReadChanged FINAL)
    Q_PROPERTY(double diskWrite READ diskWrite NOTIFY diskWriteChanged FINAL)
    Q_PROPERTY(double cpuTemp READ cpuTemp NOTIFY cpuTempChanged FINAL)
    Q_PROPERTY(QString cpuModel READ cpuModel NOTIFY cpuModelChanged FINAL)
    Q_PROPERTY(QString cpuFreq READ cpuFreq NOTIFY cpuFreqChanged FINAL)
    Q_PROPERTY(double gpuTemp READ gpuTemp NOTIFY gpuTempChanged FINAL)
    Q_PROPERTY(int animationSpeed READ animationSpeed NOTIFY animationSpeedChanged FINAL)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged FINAL)
    Q_PROPERTY(bool showPluginInDock READ showPluginInDock NOTIFY showPluginInDockChanged FINAL)
    Q_PROPERTY(bool dismissed READ dismissed NOTIFY dismissedChanged FINAL)
    Q_PROPERTY(QString uptime READ uptime NOTIFY uptimeChanged FINAL)
    Q_PROPERTY(
        QList<qreal> cpuUsageHistory READ cpuUsageHistory NOTIFY cpuUsageHistoryChanged FINAL)
    Q_PROPERTY(int currentAnimationType READ currentAnimationType WRITE setCurrentAnimationType
                   NOTIFY currentAnimationTypeChanged FINAL)
    Q_PROPERTY(QUrl currentAnimationFrame READ currentAnimationFrame NOTIFY
                   currentAnimationFrameChanged FINAL)
    Q_PROPERTY(bool animationEnabled READ animationEnabled WRITE setAnimationEnabled NOTIFY
                   animationEnabledChanged FINAL)
    Q_PROPERTY(int pillWidth READ pillWidth WRITE setPillWidth NOTIFY pillWidthChanged FINAL)
    Q_PROPERTY(
        int dockPosition READ dockPosition WRITE setDockPosition NOTIFY dockPositionChanged FINAL)
    Q_PROPERTY(
        int borderRadius READ borderRadius WRITE setBorderRadius NOTIFY borderRadiusChanged FINAL)
    Q_PROPERTY(bool speedInverted READ speedInverted WRITE setSpeedInverted NOTIFY
                   speedInvertedChanged FINAL)
    Q_PROPERTY(bool customBackgroundEnabled READ customBackgroundEnabled WRITE
                   setCustomBackgroundEnabled NOTIFY customBackgroundEnabledChanged FINAL)
    Q_PROPERTY(QString backgroundImagePath READ backgroundImagePath WRITE setBackgroundImagePath
                   NOTIFY backgroundImagePathChanged FINAL)
    Q_PROPERTY(bool backgroundBlurEnabled READ backgroundBlurEnabled WRITE setBackgroundBlurEnabled
                   NOTIFY backgroundBlurEnabledChanged FINAL)
    Q_PROPERTY(int backgroundBlurRadius READ backgroundBlurRadius WRITE setBackgroundBlurRadius
                   NOTIFY backgroundBlurRadiusChanged FINAL)
    Q_PROPERTY(bool enableTransparency READ enableTransparency WRITE setEnableTransparency NOTIFY
                   enableTransparencyChanged FINAL)
    Q_PROPERTY(int transparencyStrength READ transparencyStrength WRITE setTransparencyStrength
                   NOTIFY transparencyStrengthChanged FINAL)
    Q_PROPERTY(int backgroundOffsetX READ backgroundOffsetX WRITE setBackgroundOffsetX NOTIFY
                   backgroundOffsetXChanged FINAL)
    Q_PROPERTY(int backgroundOffsetY READ backgroundOffsetY WRITE setBackgroundOffsetY NOTIFY
                   backgroundOffsetYChanged FINAL)
    Q_PROPERTY(int idleThreshold READ idleThreshold WRITE setIdleThreshold NOTIFY
                   idleThresholdChanged FINAL)
    Q_PROPERTY(QString systemMonitorCommand READ systemMonitorCommand WRITE setSystemMonitorCommand
                   NOTIFY systemMonitorCommandChanged FINAL)
    Q_PROPERTY(QStringList animationIds READ animationIds NOTIFY animationIdsChanged FINAL)
    Q_PROPERTY(
        QString currentAnimationId READ currentAnimationId NOTIFY currentAnimationIdChanged FINAL)
    Q_PROPERTY(double todayTrafficMB READ todayTrafficMB NOTIFY todayTrafficMBChanged FINAL)
    // Whole seconds since boot, for an uptime text in the user's language.
    Q_PROPERTY(int uptimeSeconds READ uptimeSeconds NOTIFY uptimeSecondsChanged FINAL)

public:
    // Builds and wires every helper but starts nothing; the timers and the first reading wait for
    // init().
    explicit GaugeletApplet(QObject *parent = nullptr);
    // Stops both timers and clears the monitoring flag; the helpers are deleted as children.
    ~GaugeletApplet() override;

    // Where the machine is read from; the default comes from the environment. Takes effect on
    // the next refresh, so set it before init().
    void setSystemAccess(const SystemAccess &access);

    // Figure getters return whatever the monitors last read; calling them never triggers a
    // reading.
    double cpuUsage() const;
    double memUsage() const;
    double memTotal() const;
    double memAvailable() const;
    double gpuUsage() const;
    double networkDown() const;
    double networkUp() const;
    QString networkIp() const;
    double diskUsage() const;
    double diskRead() const;
    double diskWrite() const;
    double cpuTemp() const;
    QString cpuModel() const;
    QString cpuFreq() const;
    double gpuTemp() const;
    int animationSpeed() const;
    bool isMonitoring() const;
    bool showPluginInDock() const;
    bool dismissed() const;
    QString uptime() const;
    QList<qreal> cpuUsageHistory() const;
    // From here through systemMonitorCommand(), every getter except currentAnimationFrame() reads
    // the settings store through setting().
    int currentAnimationType() const;
    QUrl currentAnimationFrame() const;
    bool animationEnabled() const;
    int pillWidth() const;
    int dockPosition() const;
    int borderRadius() const;
    bool speedInverted() const;
    bool customBackgroundEnabled() const;
    QString backgroundImagePath() const;
    bool backgroundBlurEnabled() const;
    int backgroundBlurRadius() const;
    bool enableTransparency() const;
    int transparencyStrength() const;
    int backgroundOffsetX() const;
    int backgroundOffsetY() const;
    int idleThreshold() const;
    QString systemMonitorCommand() const;
    QStringList animationIds() const;
    QString currentAnimationId() const;
    // Today's traffic from the store, in megabytes of 1024 × 1024 bytes.
    double todayTrafficMB() const;
    int uptimeSeconds() const;

    // Each setter writes one store key. The notify signal later carries the value the store
    // reports, not the argument given here.
    Q_INVOKABLE void setCurrentAnimationType(int type);
    Q_INVOKABLE void setAnimationEnabled(bool enabled);
    Q_INVOKABLE void setPillWidth(int width);
    Q_INVOKABLE void setDockPosition(int position);
    Q_INVOKABLE void setBorderRadius(int radius);
    Q_INVOKABLE void setSpeedInverted(bool inverted);
    Q_INVOKABLE void setCustomBackgroundEnabled(bool enabled);
    Q_INVOKABLE void setBackgroundImagePath(const QString &path);
    Q_INVOKABLE void setBackgroundBlurEnabled(bool enabled);
    Q_INVOKABLE void setBackgroundBlurRadius(int radius);
    Q_INVOKABLE void setEnableTransparency(bool enabled);
    Q_INVOKABLE void setTransparencyStrength(int strength);
    Q_INVOKABLE void setBackgroundOffsetX(int offset);
    Q_INVOKABLE void setBackgroundOffsetY(int offset);
    Q_INVOKABLE void setIdleThreshold(int threshold);
    Q_INVOKABLE void setSystemMonitorCommand(const QString &command);
    // Also starts or stops animations for the new selection at once.
    Q_INVOKABLE void selectAnimation(const QString &id);
    Q_INVOKABLE void refreshState();
    Q_INVOKABLE void openSystemMonitor();
    Q_INVOKABLE void showExpandedPanel();
    Q_INVOKABLE void hideExpandedPanel();
    // Only hides the applet by setting dismissed; the timers and readings keep running.
    Q_INVOKABLE void exit();
    Q_INVOKABLE void resetSettings();
    // Raw access to the store for any key; keys without a dispatch row change no property.
    Q_INVOKABLE void setConfigValue(const QString &key, const QVariant &value);
    Q_INVOKABLE QVariant getConfigValue(const QString &key,
                                        const QVariant &defaultValue = QVariant());

    bool load() override;
    // Starts the timers, takes the first reading and marks the applet supported, then returns what
    // the base class's init() returns.
    bool init() override;
    // Names and keys are fixed; only visibility varies between calls.
    DockItemInfo dockItemInfo() override;

Q_SIGNALS:
    // Figure signals carry no value; readers fetch it through the property getter.
    void cpuUsageChanged();
    void memUsageChanged();
    void memTotalChanged();
    void memAvailableChanged();
    void gpuUsageChanged();
    void networkDownChanged();
    void networkUpChanged();
    void networkIpChanged();
    void diskUsageChanged();
    void diskReadChanged();
    void diskWriteChanged();
    void cpuTempChanged();
    void cpuModelChanged();
    void cpuFreqChanged();
    void gpuTempChanged();
    void animationSpeedChanged();
    void isMonitoringChanged();
    void uptimeChanged();
    void cpuUsageHistoryChanged();
    void expandedPanelRequested();
    void expandedPanelDismissed();
    // Settings signals carry the value the store reported, converted to the property's type in
    // dispatchConfigChange().
    void currentAnimationTypeChanged(int type);
    void currentAnimationFrameChanged(const QUrl &url);
    void animationEnabledChanged(bool enabled);
    void pillWidthChanged(int width);
    void dockPositionChanged(int position);
    void borderRadiusChanged(int radius);
    void speedInvertedChanged(bool inverted);
    void customBackgroundEnabledChanged(bool enabled);
    void backgroundImagePathChanged(const QString &path);
    void backgroundBlurEnabledChanged(bool enabled);
    void backgroundBlurRadiusChanged(int radius);
    void enableTransparencyChanged(bool enabled);
    void transparencyStrengthChanged(int strength);
    void backgroundOffsetXChanged(int offset);
    void backgroundOffsetYChanged(int offset);
    void idleThresholdChanged(int threshold);
    void systemMonitorCommandChanged(const QString &command);
    // Carries no value, unlike the other settings signals.
    void showPluginInDockChanged();
    void dismissedChanged();
    void animationIdsChanged();
    void currentAnimationIdChanged();
    // Forwarded unchanged from the store's reset signal.
    void settingsReset();
    void todayTrafficMBChanged();
    void uptimeSecondsChanged();

private Q_SLOTS:
    // Run by the timers created in the constructor and connected in init().
    void updateMetrics();
    void checkSystemMonitorProcess();

private:
    void connectProviderSignals();
    void connectConfigSignals();
    void connectRegistrySignals();
    void dispatchConfigChange(const QString &key, const QVariant &value);
    int calculateAnimationSpeed();
    void updateAnimationState();
    void readUptime();
    void publishGpuFigures();
    void detectSystemMonitor();
    void noteNetworkTotalsChanged();
    void updateTodayTraffic();
    bool spriteAnimationEngaged() const;

    QVariant setting(const QString &key) const;
    void writeSetting(const QString &key, const QVariant &value);

    // Each helper is created in the constructor as a child of the applet and is not null after it.
    CpuMonitor *m_cpuMonitor = nullptr;
    MemoryMonitor *m_memoryMonitor = nullptr;
    NetworkMonitor *m_networkMonitor = nullptr;
    DiskMonitor *m_diskMonitor = nullptr;
    GpuMonitor *m_gpuMonitor = nullptr;
    TrafficStorage *m_trafficStorage = nullptr;
    ConfigManager *m_config = nullptr;
    AnimationRegistry *m_registry = nullptr;
    QTimer *m_metricsTimer = nullptr;
    QTimer *m_processCheckTimer = nullptr;

    // Last uptime text and seconds published, compared in readUptime() so each is emitted only on
    // change.
    QString m_uptime;
    int m_uptimeSeconds = 0;
    // Reported until the first metrics pass replaces it.
    int m_animationSpeed = 1000;
    // True from the end of init()'s first reading until destruction; gates updateAnimationState().
    bool m_isMonitoring = false;
    // Set after the first detection attempt, whether or not GPUs were found.
    bool m_gpusDetected = false;
    // Set by exit() and cleared when the system monitor process is found.
    bool m_dismissed = false;
    // Raised by the network monitor's total signals and consumed by updateTodayTraffic().
    bool m_networkTotalsChanged = false;
    // Clock value of the last metrics pass. 0 means none yet, which lets the first pass through.
    qint64 m_lastUpdateTime = 0;
    // Last GPU figures announced; -1 so the first reading is announced.
    double m_lastGpuUsage = -1.0;
    double m_lastGpuTemp = -1.0;

    // The access given last; its clock is filled with the wall clock when none was given.
    SystemAccess m_access;
};

} // namespace ds::dock
