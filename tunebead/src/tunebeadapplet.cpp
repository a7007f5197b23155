/*
 * Mirrors the active MPRIS player, reached through MprisController, into the dock applet's
 * properties and signals, and forwards the applet's commands back to that player. A change of
 * active player disconnects the old proxy, re-reads every property and connects the new proxy's
 * PropertiesChanged, Seeked and identity signals. Each mirrored value is stored and signalled only
 * when it differs, so bindings do not fire on repeats. A one-second timer asks for the position
 * without waiting, and players that report zero while playing get a position extrapolated from the
 * wall clock. The same metadata path also picks the cover's dominant colour and requests lyrics,
 * and load() must run before init() because it reads the config and starts the visualizer before
 * the first player scan.
 */
#include "tunebeadapplet.h"

#include "artwork/covercolor.h"
#include "artwork/remotecoverfetcher.h"
#include "config/configmanager.h"
#include "lyrics/lyricsmanager.h"
#include "mpris/mpriscontroller.h"
#include "mpris/mprisplayerproxy.h"
#include "visualizer/visualizerengine.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>

namespace ds::dock {

Q_LOGGING_CATEGORY(tunebeadLog, "org.deepin.ds.dock.tunebead", QtInfoMsg)

namespace {

// Tick of the non-blocking position poll started in init().
constexpr int kPositionIntervalMs = 1000;
// Used both for waiting on `which` and for reaping it after a kill, so the check can block load()
// for about two seconds at most.
constexpr int kWhichTimeoutMs = 1000;
// A visualizer mode of 0 stops the engine; every other mode is passed on as the simulated style.
constexpr int kVisualizerOff = 0;
// Mode 3 selects the cava engine, but only while cava was found; otherwise it falls back to the
// simulated engine.
constexpr int kVisualizerCava = 3;
// Applied only to a positive mpris:length from a player that isDeepinMusic() matches.
constexpr int kDeepinMusicLengthFactor = 1000;

const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");
const QString kStopped = QStringLiteral("Stopped");
const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kMprisRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
// Lyrics reference used when the track has no file URL: this prefix plus the Deepin Music cover's
// base name.
const QString kDeepinMusicCachePrefix = QStringLiteral("__deepin_music_cache__:");
// Read in load(), written by selectPlayer() and cleared by resetState().
const QString kSelectedPlayerKey = QStringLiteral("selectedPlayerBus");

// Any one of these keys in a change set makes all five capabilities be read again.
const QStringList kCapabilityKeys = {QStringLiteral("CanPlay"), QStringLiteral("CanPause"),
                                     QStringLiteral("CanGoNext"), QStringLiteral("CanGoPrevious"),
                                     QStringLiteral("CanSeek")};

// Qt's relative fuzzy comparison, which also holds for two zeros.
bool fuzzyEqual(double a, double b)
{
    // Example: 1 and 1 + 1e-13 give 1e-13 × 1e12 = 0.1 ≤ 1, so they count as equal; 0 against
    // 0.001 gives 1e9 ≤ 0, which is false.
    return qAbs(a - b) * 1000000000000. <= qMin(qAbs(a), qAbs(b));
}

// Example: ["A", "B"] becomes "A, B"; a value that cannot convert to a string list gives an empty
// string.
QString artistText(const QVariant &value)
{
    if (!value.canConvert<QStringList>())
        return QString();
    return value.toStringList().join(QStringLiteral(", "));
}

// "file://" names a local file through its URL; anything else is taken as a path.
QString localPathOf(const QString &artUrl)
{
    if (artUrl.startsWith(QLatin1String("file://")))
        return QUrl(artUrl, QUrl::TolerantMode).toLocalFile();
    return artUrl;
}

// Assigns and emits only when the value differs; Value needs operator==, and the signal must take
// no arguments.
template <typename Value, typename Signal>
void publish(TunebeadApplet *applet, Value &member, const Value &value, Signal signal)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(applet->*signal)();
}

} // namespace

// The default clock reads the current time; setClock() can replace it, and now() always goes
// through it.
TunebeadApplet::TunebeadApplet(QObject *parent)
    : DAppletDock(parent)
    , m_controller(new MprisController(this))
    , m_visualizerEngine(new VisualizerEngine(this))
    , m_lyricsManager(new LyricsManager(this))
    , m_config(new ConfigManager(this))
    , m_remoteCovers(new RemoteCoverFetcher(this))
    , m_clock([]() { return QDateTime::currentDateTime(); })
{
    // Colours arrive tagged with their URL, and onRemoteCoverColor() drops any that no longer
    // match the current art.
    connect(m_remoteCovers, &RemoteCoverFetcher::colorReady, this,
            &TunebeadApplet::onRemoteCoverColor);
    connect(m_remoteCovers, &RemoteCoverFetcher::fetchFailed, this,
            [](const QString &artUrl, const QString &reason) {
                qCInfo(tunebeadLog).noquote() << "No cover colour from" << artUrl << "-" << reason;
            });
    // Lyrics turned off and on again, or a new folder, search again for the same track.
    connect(m_config, &ConfigManager::showLyricsChanged, this, &TunebeadApplet::forgetLyricsKey);
    connect(m_config, &ConfigManager::musicDirectoryChanged, this,
            &TunebeadApplet::forgetLyricsKey);
}

TunebeadApplet::~TunebeadApplet() = default;

bool TunebeadApplet::load()
{
    // A failed load is only logged; values are then read with the defaults passed to value().
    if (!m_config->load())
        qCWarning(tunebeadLog) << "Failed to load config";
    const QString selected = m_config->value(kSelectedPlayerKey, QString()).toString();
    // The saved choice reaches the controller before init() runs the first scan.
    if (!selected.isEmpty())
        m_controller->setSelectedPlayerBus(selected);
    checkCavaAvailability();
    // The check re-applies only when cava's presence changed; the first run needs it anyway.
    applyVisualizerSettings();
    // The callback applies the visualizer settings again each time ConfigManager invokes it.
    m_config->bindTo(this, [this]() { applyVisualizerSettings(); });
    return DAppletDock::load();
}

bool TunebeadApplet::init()
{
    // Connected before scan() so a player found during the scan reaches onActivePlayerChanged().
    connect(m_controller, &MprisController::activePlayerChanged, this,
            &TunebeadApplet::onActivePlayerChanged);
    connect(m_controller, &MprisController::playersChanged, this,
            &TunebeadApplet::onPlayersChanged);
    m_controller->scan();
    // Disconnecting first means this does not double the connections when the scan has already run
    // onActivePlayerChanged().
    if (m_controller->hasActivePlayer()) {
        updateAllProperties();
        disconnectPlayers();
        connectActivePlayer();
    }
    // From here on, the visualizer follows every status change.
    connect(this, &TunebeadApplet::playbackStatusChanged, this,
            [this]() { m_visualizerEngine->setPlaying(m_playbackStatus == kPlaying); });
    // A player that already plays at start sets the visualizer going at once.
    m_visualizerEngine->setPlaying(m_playbackStatus == kPlaying);

    m_positionTimer = new QTimer(this);
    // Answers do not come back from this call; they arrive through activePlayerPositionReceived
    // and are fed to takePositionReading().
    connect(m_positionTimer, &QTimer::timeout, this, &TunebeadApplet::requestPosition);
    connect(m_controller, &MprisController::activePlayerPositionReceived, this,
            &TunebeadApplet::takePositionReading);
    m_positionTimer->start(kPositionIntervalMs);

    setSupported(true);
    DAppletDock::init();
    return true;
}

DockItemInfo TunebeadApplet::dockItemInfo()
{
    DockItemInfo info;
    info.name = QStringLiteral("tunebead");
    info.displayName = tr("Tunebead");
    info.itemKey = QStringLiteral("tunebead");
    info.settingKey = QStringLiteral("tunebead");
    info.dcc_icon = DCCIconPath + QStringLiteral("dcc-tunebead.svg");
    info.visible = visible();
    return info;
}

// Dismissal overrides everything else. Without a live player, alwaysShowPill keeps the pill shown
// while a remembered title or art URL is non-empty.
bool TunebeadApplet::hasActivePlayer() const
{
    if (m_dismissed)
        return false;
    if (m_controller->hasActivePlayer())
        return true;
    if (!m_config->alwaysShowPill())
        return false;
    return !m_lastTitle.isEmpty() || !m_lastArtUrl.isEmpty();
}

QStringList TunebeadApplet::playerNames() const
{
    return m_controller->playerBusNames();
}

QString TunebeadApplet::activePlayerBus() const
{
    return m_controller->activePlayerBusName();
}

QString TunebeadApplet::activePlayerName() const
{
    const QString identity = m_controller->activePlayerIdentity();
    // An empty identity shows the translated "No Track".
    return identity.isEmpty() ? tr("No Track") : identity;
}

int TunebeadApplet::dockPosition() const
{
    return m_config->dockPosition();
}

bool TunebeadApplet::alwaysShowPill() const
{
    return m_config->alwaysShowPill();
}

int TunebeadApplet::pillWidth() const
{
    return m_config->pillWidth();
}

int TunebeadApplet::borderRadius() const
{
    return m_config->borderRadius();
}

bool TunebeadApplet::enableTransparency() const
{
    return m_config->enableTransparency();
}

int TunebeadApplet::transparencyStrength() const
{
    return m_config->transparencyStrength();
}

bool TunebeadApplet::hideIdleAlbumArt() const
{
    return m_config->hideIdleAlbumArt();
}

bool TunebeadApplet::hideIdleSongInfo() const
{
    return m_config->hideIdleSongInfo();
}

bool TunebeadApplet::hideIdleVisualizer() const
{
    return m_config->hideIdleVisualizer();
}

QString TunebeadApplet::scrollAction() const
{
    return m_config->scrollAction();
}

QString TunebeadApplet::actionLeftClick() const
{
    return m_config->actionLeftClick();
}

QString TunebeadApplet::actionRightClick() const
{
    return m_config->actionRightClick();
}

QString TunebeadApplet::actionDoubleClick() const
{
    return m_config->actionDoubleClick();
}

bool TunebeadApplet::enableScrollControls() const
{
    return m_config->enableScrollControls();
}

bool TunebeadApplet::invertScrollDirection() const
{
    return m_config->invertScrollDirection();
}

bool TunebeadApplet::popupHideOnLeave() const
{
    return m_config->popupHideOnLeave();
}

bool TunebeadApplet::showLyrics() const
{
    return m_config->showLyrics();
}

int TunebeadApplet::visualizerMode() const
{
    return m_config->visualizerMode();
}

int TunebeadApplet::visualizerBarCount() const
{
    return m_config->visualizerBarCount();
}

int TunebeadApplet::visualizerSensitivity() const
{
    return m_config->visualizerSensitivity();
}

QString TunebeadApplet::musicDirectory() const
{
    return m_config->musicDirectory();
}

bool TunebeadApplet::enableNetworkLyrics() const
{
    return m_config->enableNetworkLyrics();
}

void TunebeadApplet::setEnableNetworkLyrics(bool enable)
{
    // No signal is emitted here; it is left to the config layer.
    m_config->setValue(QStringLiteral("enableNetworkLyrics"), enable);
}

QString TunebeadApplet::lyricsServerUrl() const
{
    return m_config->lyricsServerUrl();
}

void TunebeadApplet::setLyricsServerUrl(const QString &url)
{
    m_config->setValue(QStringLiteral("lyricsServerUrl"), url);
}

QObject *TunebeadApplet::networkLyricsClient() const
{
    return m_lyricsManager->networkLyricsClient();
}

void TunebeadApplet::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void TunebeadApplet::verifyServerConnection(const QString &url, QJSValue callback)
{
    m_lyricsManager->verifyServerConnection(url, std::move(callback));
}

void TunebeadApplet::playPause()
{
    m_controller->playPause();
}

void TunebeadApplet::next()
{
    m_controller->next();
}

void TunebeadApplet::previous()
{
    m_controller->previous();
}

void TunebeadApplet::seek(qint64 offset)
{
    m_controller->seek(offset);
}

void TunebeadApplet::setPosition(qint64 position)
{
    m_controller->setPosition(position);
}

void TunebeadApplet::setVolume(double volume)
{
    m_controller->setVolume(volume);
}

void TunebeadApplet::setLoopStatus(const QString &status)
{
    m_controller->setLoopStatus(status);
}

void TunebeadApplet::setShuffle(bool shuffle)
{
    m_controller->setShuffle(shuffle);
}

void TunebeadApplet::selectPlayer(const QString &busName)
{
    m_controller->setSelectedPlayerBus(busName);
    // Persisted so that load() restores the same choice on the next start.
    m_config->setValue(kSelectedPlayerKey, busName);
}

void TunebeadApplet::openApp()
{
    m_controller->raiseActivePlayer();
}

void TunebeadApplet::raisePlayer()
{
    m_controller->raiseActivePlayer();
}

void TunebeadApplet::setConfigValue(const QString &key, const QVariant &value)
{
    m_config->setValue(key, value);
}

QVariant TunebeadApplet::getConfigValue(const QString &key, const QVariant &defaultValue)
{
    return m_config->value(key, defaultValue);
}

// Straight to the player with the MPRIS layer's short timeout: a frozen player must not hold
// the dock for the binding's 25 seconds of introspection and call.
void TunebeadApplet::closeApp()
{
    const MprisPlayerProxy *proxy = m_controller->activePlayer();
    if (!proxy)
        return;
    const QDBusMessage quit = QDBusMessage::createMethodCall(
        proxy->service(), kMprisPath, kMprisRootInterface, QStringLiteral("Quit"));
    // Quit goes to the root interface at the fixed MPRIS path; the reply is ignored, and the call
    // blocks for MprisReplyTimeoutMs at most.
    QDBusConnection::sessionBus().call(quit, QDBus::Block, MprisReplyTimeoutMs);
}

void TunebeadApplet::showExpandedPlayer()
{
    qCDebug(tunebeadLog) << "showExpandedPlayer called, current visible:"
                         << m_expandedPlayerVisible;
    // The flag is set before the signal so that handlers read the new state.
    m_expandedPlayerVisible = true;
    Q_EMIT expandedPlayerRequested();
}

void TunebeadApplet::hideExpandedPlayer()
{
    qCDebug(tunebeadLog) << "hideExpandedPlayer called, current visible:"
                         << m_expandedPlayerVisible;
    m_expandedPlayerVisible = false;
    Q_EMIT expandedPlayerDismissed();
}

void TunebeadApplet::refreshPosition()
{
    if (!m_controller->hasActivePlayer())
        return;
    // This blocking refresh feeds its reading through the same path as asynchronous answers, so
    // interpolation applies to it as well.
    m_controller->refreshActivePlayerPosition();
    takePositionReading(m_controller->activePlayerPosition());
}

// The tick asks without waiting: a player that is slow or hung never holds the dock.
void TunebeadApplet::requestPosition()
{
    if (m_controller->hasActivePlayer())
        m_controller->requestActivePlayerPosition();
}

// Players that report 0 while playing get a clock-driven position from the last good reading.
void TunebeadApplet::takePositionReading(qint64 reading)
{
    // Positions are in microseconds relative to milliseconds, hence × 1000. Example: last good
    // reading 30,000,000; the second zero in a row anchors there; a zero 2000 ms later shows
    // 30,000,000 + 2000 × 1000 = 32,000,000. The first zero shows 0, and a zero while not playing
    // is shown as it is.
    qint64 displayed = reading;
    if (reading > 0) {
        m_lastValidPosition = reading;
        m_zeroPositionCount = 0;
        m_interpolating = false;
    } else if (reading == 0 && m_playbackStatus == kPlaying) {
        ++m_zeroPositionCount;
        // A single zero can be a genuine track start, so interpolation starts only on the second
        // zero in a row.
        if (m_zeroPositionCount >= 2 && !m_interpolating) {
            m_interpolating = true;
            m_anchorTime = now();
            // When no good reading exists, the position currently displayed is taken as the
            // anchor.
            m_anchorPosition = m_lastValidPosition > 0 ? m_lastValidPosition : m_position;
        }
        displayed = m_interpolating && m_anchorTime.isValid()
                        ? m_anchorPosition + m_anchorTime.msecsTo(now()) * 1000
                        : 0;
    }
    setDisplayedPosition(displayed);
}

void TunebeadApplet::setDockPosition(int position)
{
    m_config->setValue(QStringLiteral("dockPosition"), position);
    Q_EMIT dockPositionChanged();
}

// Clears the remembered track and the lyrics key so the same track is searched again. It also
// clears the choice in both the controller and the config, lets the controller pick afresh, and
// re-reads everything.
void TunebeadApplet::resetState()
{
    m_lastTitle.clear();
    m_lastArtist.clear();
    m_lastArtUrl.clear();
    forgetLyricsKey();
    m_dismissed = false;
    m_controller->setSelectedPlayerBus(QString());
    m_config->setValue(kSelectedPlayerKey, QString());
    m_controller->forceUpdateActivePlayer();
    updateAllProperties();
    Q_EMIT hasActivePlayerChanged();
}

// Only the pill is hidden; the player itself is untouched. onActivePlayerChanged() lifts the
// dismissal when a player becomes active.
void TunebeadApplet::dismiss()
{
    m_dismissed = true;
    m_lastTitle.clear();
    m_lastArtist.clear();
    m_lastArtUrl.clear();
    m_visualizerEngine->setPlaying(false);
    Q_EMIT hasActivePlayerChanged();
}

void TunebeadApplet::undismiss()
{
    m_dismissed = false;
    Q_EMIT hasActivePlayerChanged();
}

void TunebeadApplet::exit()
{
    dismiss();
    // After dismissing, the controller drops its active player and the mirrored properties are
    // re-read from it.
    m_controller->clearActivePlayer();
    updateAllProperties();
}

void TunebeadApplet::applyVisualizerSettings()
{
    // Called from load() and checkCavaAvailability(); the guard covers an engine that is not
    // there.
    if (!m_visualizerEngine)
        return;
    // The bar count is applied even when the mode turns the engine off.
    m_visualizerEngine->setBarCount(m_config->visualizerBarCount());
    const int mode = m_config->visualizerMode();
    if (mode == kVisualizerOff) {
        m_visualizerEngine->stop();
        return;
    }
    m_visualizerEngine->setSimulatedStyle(mode);
    const bool useCava = mode == kVisualizerCava && m_cavaAvailable;
    const VisualizerEngine::EngineType wanted =
        useCava ? VisualizerEngine::Cava : VisualizerEngine::Simulated;
    const QString wantedName = useCava ? QStringLiteral("cava") : QStringLiteral("simulated");
    // The engine is not restarted when the wanted engine, compared by name, is already running.
    if (m_visualizerEngine->engineType() == wantedName && m_visualizerEngine->isRunning())
        return;
    m_visualizerEngine->stop();
    m_visualizerEngine->start(wanted);
}

// Only a `which` that ran to its end and found cava counts: one that is missing, crashed or
// still runs after the wait has not found it.
void TunebeadApplet::checkCavaAvailability()
{
    QProcess which;
    which.start(QStringLiteral("which"), {QStringLiteral("cava")});
    const bool finished = which.waitForFinished(kWhichTimeoutMs);
    const bool available =
        finished && which.exitStatus() == QProcess::NormalExit && which.exitCode() == 0;
    // A `which` still running after the wait is killed and reaped before the QProcess goes out of
    // scope.
    if (which.state() != QProcess::NotRunning) {
        which.kill();
        which.waitForFinished(kWhichTimeoutMs);
    }
    // The signal and the re-apply happen only on a change; load() applies the settings itself for
    // the first run.
    if (available == m_cavaAvailable)
        return;
    m_cavaAvailable = available;
    Q_EMIT cavaAvailableChanged();
    applyVisualizerSettings();
}

void TunebeadApplet::resetAllSettings()
{
    m_config->resetAll();
    Q_EMIT settingsReset();
}

void TunebeadApplet::onActivePlayerChanged()
{
    // Any nested activePlayerChanged that arrives while this runs is ignored.
    if (m_updating)
        return;
    m_updating = true;
    if (m_dismissed && m_controller->hasActivePlayer())
        m_dismissed = false;
    // The old player is disconnected before the re-read, so its signals cannot land in the middle
    // of it; the lyrics key is forgotten so the new player's track is fetched.
    disconnectPlayers();
    forgetLyricsKey();
    updateAllProperties();
    connectActivePlayer();
    Q_EMIT hasActivePlayerChanged();
    Q_EMIT playerNamesChanged();
    Q_EMIT activePlayerBusChanged();
    Q_EMIT activePlayerNameChanged();
    m_updating = false;
}

void TunebeadApplet::onPlayerMetadataChanged()
{
    const QVariantMap metadata = m_controller->activePlayerMetadata();
    const QString title = metadata.value(QStringLiteral("xesam:title")).toString();
    const QString artist = artistText(metadata.value(QStringLiteral("xesam:artist")));
    const QString album = metadata.value(QStringLiteral("xesam:album")).toString();
    const QString artUrl = metadata.value(QStringLiteral("mpris:artUrl")).toString();
    const QString fileUrl = metadata.value(QStringLiteral("xesam:url")).toString();
    const bool deepinMusic = isDeepinMusic();

    publish(this, m_title, title, &TunebeadApplet::titleChanged);
    publish(this, m_artist, artist, &TunebeadApplet::artistChanged);
    publish(this, m_album, album, &TunebeadApplet::albumChanged);
    // An art change also starts the colour extraction for the new URL.
    if (m_artUrl != artUrl) {
        m_artUrl = artUrl;
        Q_EMIT artUrlChanged();
        onArtUrlChanged();
    }
    // These are overwritten even with empty values; hasActivePlayer() reads them under
    // alwaysShowPill.
    m_lastTitle = title;
    m_lastArtist = artist;
    m_lastArtUrl = artUrl;

    qint64 length = 0;
    const QVariant lengthValue = metadata.value(QStringLiteral("mpris:length"));
    // A missing length gives 0. For Deepin Music, 240000 becomes 240,000,000.
    if (lengthValue.isValid()) {
        length = lengthValue.toLongLong();
        if (length > 0 && deepinMusic)
            length *= kDeepinMusicLengthFactor;
    }
    publish(this, m_duration, length, &TunebeadApplet::durationChanged);

    // requestLyrics() itself skips a track whose key has not changed.
    if (m_config->showLyrics() && !m_title.isEmpty())
        requestLyrics(fileUrl, deepinMusic);
}

void TunebeadApplet::onPlayerPlaybackStatusChanged()
{
    const QString status = m_controller->activePlayerPlaybackStatus();
    if (status == m_playbackStatus)
        return;
    m_playbackStatus = status;
    // When the player resumes, the clock anchor restarts, and during interpolation the anchor
    // takes the displayed position so counting continues where it stopped.
    if (status == kPlaying) {
        m_anchorTime = now();
        if (m_interpolating)
            m_anchorPosition = m_position;
        m_zeroPositionCount = 0;
    } else if (status == kPaused || status == kStopped) {
        // On pause, the displayed position is frozen as the anchor, and the invalid anchor time
        // stops extrapolation.
        if (m_interpolating && m_position > 0)
            m_anchorPosition = m_position;
        m_anchorTime = QDateTime();
        // Stopping drops interpolation completely, so the next track starts clean.
        if (status == kStopped) {
            m_interpolating = false;
            m_anchorPosition = 0;
            m_zeroPositionCount = 0;
        }
    }
    Q_EMIT playbackStatusChanged();
}

void TunebeadApplet::onPlayerPositionChanged()
{
    setDisplayedPosition(m_controller->activePlayerPosition());
}

void TunebeadApplet::onPlayerVolumeChanged()
{
    const double volume = m_controller->activePlayerVolume();
    // Comparing fuzzily keeps floating-point noise from emitting volumeChanged.
    if (fuzzyEqual(volume, m_volume))
        return;
    m_volume = volume;
    Q_EMIT volumeChanged();
}

void TunebeadApplet::onPlayerCapabilitiesChanged()
{
    const std::array<bool, 5> values = {
        m_controller->activePlayerCanPlay(), m_controller->activePlayerCanPause(),
        m_controller->activePlayerCanGoNext(), m_controller->activePlayerCanGoPrevious(),
        m_controller->activePlayerCanSeek()};
    // The values are read first and then published in the same order as kCapabilityKeys.
    publish(this, m_canPlay, values[0], &TunebeadApplet::canPlayChanged);
    publish(this, m_canPause, values[1], &TunebeadApplet::canPauseChanged);
    publish(this, m_canGoNext, values[2], &TunebeadApplet::canGoNextChanged);
    publish(this, m_canGoPrevious, values[3], &TunebeadApplet::canGoPreviousChanged);
    publish(this, m_canSeek, values[4], &TunebeadApplet::canSeekChanged);
}

void TunebeadApplet::onPlayerLoopStatusChanged()
{
    publish(this, m_loopStatus, m_controller->activePlayerLoopStatus(),
            &TunebeadApplet::loopStatusChanged);
}

void TunebeadApplet::onPlayerShuffleChanged()
{
    publish(this, m_shuffle, m_controller->activePlayerShuffle(), &TunebeadApplet::shuffleChanged);
}

void TunebeadApplet::onPlayersChanged()
{
    // A change in the player list can change hasActivePlayer(), for example under alwaysShowPill.
    Q_EMIT playerNamesChanged();
    Q_EMIT hasActivePlayerChanged();
}

void TunebeadApplet::onArtUrlChanged()
{
    extractDominantColor(m_artUrl);
}

// Local covers are read at once; a web address publishes the invalid colour now and the real
// one when the image has arrived, unless the art has changed by then.
void TunebeadApplet::extractDominantColor(const QString &artUrl)
{
    // Any fetch for earlier art is cancelled before anything new starts.
    m_remoteCovers->cancel();
    if (RemoteCoverFetcher::isRemote(artUrl)) {
        m_remoteCovers->fetch(artUrl);
        setDominantColor(QColor());
        return;
    }
    setDominantColor(artUrl.isEmpty() ? QColor() : CoverColor::fromLocalFile(localPathOf(artUrl)));
}

QString TunebeadApplet::extractDeepinMusicLyricsHash(const QString &artUrl)
{
    if (artUrl.isEmpty())
        return QString();
    // completeBaseName drops only the last suffix: "/c/abc.jpg" gives "abc", and "a.b.jpg" gives
    // "a.b".
    const QString name = QFileInfo(localPathOf(artUrl)).completeBaseName();
    if (name.isEmpty() || name == QLatin1String("default_cover") ||
        name == QLatin1String("default_cover_max"))
        return QString();
    return name;
}

QObject *TunebeadApplet::visualizerEngineObject() const
{
    return m_visualizerEngine;
}

QObject *TunebeadApplet::lyricsManagerObject() const
{
    return m_lyricsManager;
}

void TunebeadApplet::updateAllProperties()
{
    // Re-reads every mirrored property from the controller; each handler emits only for values
    // that changed.
    onPlayerMetadataChanged();
    onPlayerPlaybackStatusChanged();
    onPlayerPositionChanged();
    onPlayerVolumeChanged();
    onPlayerCapabilitiesChanged();
    onPlayerLoopStatusChanged();
    onPlayerShuffleChanged();
}

// Both the previously connected player and the newly active one: a switch leaves no stale
// connection behind, and reconnecting never doubles one.
void TunebeadApplet::disconnectPlayers()
{
    if (m_connectedPlayer)
        disconnect(m_connectedPlayer, nullptr, this, nullptr);
    m_connectedPlayer.clear();
    MprisPlayerProxy *active = m_controller->activePlayer();
    // The active proxy is disconnected only while the controller reports its bus name valid.
    if (active && m_controller->isPlayerBusValid(m_controller->activePlayerBusName()))
        disconnect(active, nullptr, this, nullptr);
}

void TunebeadApplet::connectActivePlayer()
{
    MprisPlayerProxy *active = m_controller->activePlayer();
    if (!active)
        return;
    // Only the changed map is used; the interface name and the invalidated list are ignored.
    connect(active, &MprisPlayerProxy::mprisPropertiesChanged, this,
            [this](const QString &, const QVariantMap &changedProperties, const QStringList &) {
                dispatchPropertiesChanged(changedProperties);
            });
    connect(active, &MprisPlayerProxy::Seeked, this, &TunebeadApplet::onSeeked);
    // The player's name shows in the menu; a renamed player is shown renamed.
    connect(active, &MprisPlayerProxy::identityChanged, this,
            &TunebeadApplet::activePlayerNameChanged);
    m_connectedPlayer = active;
}

// Only the handlers whose keys are present run. Position is not handled here: it comes from the
// poll and from Seeked.
void TunebeadApplet::dispatchPropertiesChanged(const QVariantMap &changedProperties)
{
    const auto has = [&changedProperties](const char *key) {
        return changedProperties.contains(QLatin1String(key));
    };
    if (has("PlaybackStatus"))
        onPlayerPlaybackStatusChanged();
    if (has("Metadata"))
        onPlayerMetadataChanged();
    if (has("Volume"))
        onPlayerVolumeChanged();
    if (std::any_of(
            kCapabilityKeys.cbegin(), kCapabilityKeys.cend(),
            [&changedProperties](const QString &key) { return changedProperties.contains(key); }))
        onPlayerCapabilitiesChanged();
    if (has("LoopStatus"))
        onPlayerLoopStatusChanged();
    if (has("Shuffle"))
        onPlayerShuffleChanged();
}

// This emits even for an unchanged value, so a seek is always seen. During interpolation it
// re-anchors, so extrapolation continues from the seek target.
void TunebeadApplet::onSeeked(qint64 position)
{
    if (m_interpolating) {
        m_anchorPosition = position;
        m_anchorTime = now();
    }
    m_position = position;
    Q_EMIT positionChanged();
}

void TunebeadApplet::setDisplayedPosition(qint64 position)
{
    publish(this, m_position, position, &TunebeadApplet::positionChanged);
}

void TunebeadApplet::setDominantColor(const QColor &color)
{
    // The colour is always emitted, even when it did not change.
    m_dominantColor = color;
    Q_EMIT dominantColorChanged();
}

void TunebeadApplet::onRemoteCoverColor(const QString &artUrl, const QColor &color)
{
    // Drops a colour for art that has changed since its fetch began.
    if (artUrl != m_artUrl)
        return;
    setDominantColor(color);
}

void TunebeadApplet::requestLyrics(const QString &fileUrl, bool deepinMusic)
{
    QString reference;
    // With no file URL, Deepin Music's cover base name is used; a non-local file URL leaves the
    // reference empty.
    if (fileUrl.isEmpty()) {
        if (deepinMusic && !m_artUrl.isEmpty()) {
            const QString hash = extractDeepinMusicLyricsHash(m_artUrl);
            if (!hash.isEmpty())
                reference = kDeepinMusicCachePrefix + hash;
        }
    } else {
        const QUrl url(fileUrl, QUrl::TolerantMode);
        if (url.isLocalFile())
            reference = url.toLocalFile();
    }
    // A growing stream changes only its length: the same track is not searched again.
    const QStringList key = {m_title, m_artist, m_album, reference, m_config->musicDirectory()};
    if (key == m_lyricsKey)
        return;
    m_lyricsKey = key;
    m_lyricsManager->fetchLyrics(m_title, m_artist, m_album, m_duration, reference,
                                 m_config->musicDirectory());
}

void TunebeadApplet::forgetLyricsKey()
{
    // An empty key never matches, so the next requestLyrics() always fetches.
    m_lyricsKey.clear();
}

bool TunebeadApplet::isDeepinMusic() const
{
    const QString identity = m_controller->activePlayerIdentity();
    // Matched case-insensitively on either identity spelling, or on the bus name.
    return identity.contains(QLatin1String("Deepin Music"), Qt::CaseInsensitive) ||
           identity.contains(QLatin1String("deepin-music"), Qt::CaseInsensitive) ||
           m_controller->activePlayerBusName().contains(QLatin1String("DeepinMusic"),
                                                        Qt::CaseInsensitive);
}

QDateTime TunebeadApplet::now() const
{
    // A clock set through setClock() drives every anchor and extrapolation.
    return m_clock();
}

} // namespace ds::dock
