/*
 * Declares the dock applet that the QML pill binds to. Read-only properties mirror cached player
 * state and settings, three CONSTANT properties hand out helper objects, and Q_INVOKABLE methods
 * carry the pill's commands back. The inline getters only return copies of private fields, so a
 * QML read never reaches a player. What a binding sees changes only when a member updates a field
 * and emits that property's NOTIFY signal. Only three properties have a WRITE accessor
 * (dockPosition, enableNetworkLyrics, lyricsServerUrl), so only those can be assigned from QML.
 * Every raw pointer member starts as nullptr, and the QPointer starts null.
 */
#pragma once

#include "dappletdock.h"

#include <QColor>
#include <QDateTime>
#include <QJSValue>
#include <QLatin1String>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// Only pointers to these classes are stored or returned here, so forward declarations are enough
// and files that include this header need not see their definitions.
class ConfigManager;
class LyricsManager;
class MprisController;
class MprisPlayerProxy;
class QTimer;
class RemoteCoverFetcher;
class VisualizerEngine;

namespace ds::dock {

// This only declares the tunebeadLog() accessor. Exactly one source file must hold the matching
// Q_LOGGING_CATEGORY definition, or any use of qCDebug(tunebeadLog) and its siblings fails to
// link.
Q_DECLARE_LOGGING_CATEGORY(tunebeadLog)

inline constexpr QLatin1String DCCIconPath("/usr/share/dde-dock/icons/dcc-setting/");

// The media pill's applet: mirrors the active MPRIS player for the QML user interface, sends
// it the pill's commands, and wires the visualizer, the lyrics and the settings to it.
class TunebeadApplet : public DAppletDock
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    Q_PROPERTY(QString artist READ artist NOTIFY artistChanged FINAL)
    Q_PROPERTY(QString album READ album NOTIFY albumChanged FINAL)
    Q_PROPERTY(QString artUrl READ artUrl NOTIFY artUrlChanged FINAL)
    Q_PROPERTY(QString playbackStatus READ playbackStatus NOTIFY playbackStatusChanged FINAL)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged FINAL)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged FINAL)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY canPlayChanged FINAL)
    Q_PROPERTY(bool canPause READ canPause NOTIFY canPauseChanged FINAL)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY canGoNextChanged FINAL)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY canGoPreviousChanged FINAL)
    Q_PROPERTY(bool canSeek READ canSeek NOTIFY canSeekChanged FINAL)
    Q_PROPERTY(QString loopStatus READ loopStatus NOTIFY loopStatusChanged FINAL)
    Q_PROPERTY(bool shuffle READ shuffle NOTIFY shuffleChanged FINAL)
    Q_PROPERTY(bool hasActivePlayer READ hasActivePlayer NOTIFY hasActivePlayerChanged FINAL)
    Q_PROPERTY(QStringList playerNames READ playerNames NOTIFY playerNamesChanged FINAL)
    Q_PROPERTY(QColor dominantColor READ dominantColor NOTIFY dominantColorChanged FINAL)
    Q_PROPERTY(QString activePlayerBus READ activePlayerBus NOTIFY activePlayerBusChanged FINAL)
    Q_PROPERTY(QString activePlayerName READ activePlayerName NOTIFY activePlayerNameChanged FINAL)
    Q_PROPERTY(
        int dockPosition READ dockPosition WRITE setDockPosition NOTIFY dockPositionChanged FINAL)
    Q_PROPERTY(bool alwaysShowPill READ alwaysShowPill NOTIFY alwaysShowPillChanged FINAL)
    Q_PROPERTY(int pillWidth READ pillWidth NOTIFY pillWidthChanged FINAL)
    Q_PROPERTY(int borderRadius READ borderRadius NOTIFY borderRadiusChanged FINAL)
    Q_PROPERTY(
        bool enableTransparency READ enableTransparency NOTIFY enableTransparencyChanged FINAL)
    Q_PROPERTY(
        int transparencyStrength READ transparencyStrength NOTIFY transparencyStrengthChanged FINAL)
    Q_PROPERTY(bool hideIdleAlbumArt READ hideIdleAlbumArt NOTIFY hideIdleAlbumArtChanged FINAL)
    Q_PROPERTY(bool hideIdleSongInfo READ hideIdleSongInfo NOTIFY hideIdleSongInfoChanged FINAL)
    Q_PROPERTY(
        bool hideIdleVisualizer READ hideIdleVisualizer NOTIFY hideIdleVisualizerChanged FINAL)
    Q_PROPERTY(QString scrollAction READ scrollAction NOTIFY scrollActionChanged FINAL)
    Q_PROPERTY(QString actionLeftClick READ actionLeftClick NOTIFY actionLeftClickChanged FINAL)
    Q_PROPERTY(QString actionRightClick READ actionRightClick NOTIFY actionRightClickChanged FINAL)
    Q_PROPERTY(
        QString actionDoubleClick READ actionDoubleClick NOTIFY actionDoubleClickChanged FINAL)
    Q_PROPERTY(bool enableScrollControls READ enableScrollControls NOTIFY
                   enableScrollControlsChanged FINAL)
    Q_PROPERTY(bool invertScrollDirection READ invertScrollDirection NOTIFY
                   invertScrollDirectionChanged FINAL)
    Q_PROPERTY(bool popupHideOnLeave READ popupHideOnLeave NOTIFY popupHideOnLeaveChanged FINAL)
    Q_PROPERTY(bool showLyrics READ showLyrics NOTIFY showLyricsChanged FINAL)
    Q_PROPERTY(int visualizerMode READ visualizerMode NOTIFY visualizerModeChanged FINAL)
    Q_PROPERTY(
        int visualizerBarCount READ visualizerBarCount NOTIFY visualizerBarCountChanged FINAL)
    Q_PROPERTY(int visualizerSensitivity READ visualizerSensitivity NOTIFY
                   visualizerSensitivityChanged FINAL)
    Q_PROPERTY(bool cavaAvailable READ cavaAvailable NOTIFY cavaAvailableChanged FINAL)
    Q_PROPERTY(QString musicDirectory READ musicDirectory NOTIFY musicDirectoryChanged FINAL)
    Q_PROPERTY(bool enableNetworkLyrics READ enableNetworkLyrics WRITE setEnableNetworkLyrics NOTIFY
                   enableNetworkLyricsChanged FINAL)
    Q_PROPERTY(QString lyricsServerUrl READ lyricsServerUrl WRITE setLyricsServerUrl NOTIFY
                   lyricsServerUrlChanged FINAL)
    Q_PROPERTY(QObject *visualizerEngine READ visualizerEngineObject CONSTANT FINAL)
    Q_PROPERTY(QObject *lyricsManager READ lyricsManagerObject CONSTANT FINAL)
    Q_PROPERTY(QObject *networkLyricsClient READ networkLyricsClient CONSTANT FINAL)

public:
    // Source of "now" for the fallback position clock.
    using Clock = std::function<QDateTime()>;

    // If a QObject parent is given, it owns the applet and deletes it when the parent itself is
    // destroyed.
    explicit TunebeadApplet(QObject *parent = nullptr);
    ~TunebeadApplet() override;

    bool load() override;
    bool init() override;
    DockItemInfo dockItemInfo() override;

    // Each inline getter returns a copy of its cached field. QML re-reads a property only when its
    // NOTIFY signal fires, so any code that changes one of these fields must emit the matching
    // Changed signal afterwards.
    QString title() const { return m_title; }
    QString artist() const { return m_artist; }
    QString album() const { return m_album; }
    QString artUrl() const { return m_artUrl; }
    // m_playbackStatus and m_loopStatus start as empty strings, so QML sees no status at all until
    // a value is stored.
    QString playbackStatus() const { return m_playbackStatus; }
    // Both fields start at 0, so a read before any update yields a zero position and a zero
    // length.
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    // m_volume starts at 1.0, so QML reads full volume before any other value is stored.
    double volume() const { return m_volume; }
    bool canPlay() const { return m_canPlay; }
    bool canPause() const { return m_canPause; }
    bool canGoNext() const { return m_canGoNext; }
    bool canGoPrevious() const { return m_canGoPrevious; }
    bool canSeek() const { return m_canSeek; }
    QString loopStatus() const { return m_loopStatus; }
    bool shuffle() const { return m_shuffle; }
    bool hasActivePlayer() const;
    QStringList playerNames() const;
    QColor dominantColor() const { return m_dominantColor; }
    QString activePlayerBus() const;
    QString activePlayerName() const;
    // dockPosition is readable and writable from QML. setDockPosition is both its WRITE accessor
    // and a Q_INVOKABLE, so QML may either assign the property or call the method.
    int dockPosition() const;
    bool alwaysShowPill() const;
    int pillWidth() const;
    int borderRadius() const;
    bool enableTransparency() const;
    int transparencyStrength() const;
    bool hideIdleAlbumArt() const;
    bool hideIdleSongInfo() const;
    bool hideIdleVisualizer() const;
    QString scrollAction() const;
    QString actionLeftClick() const;
    QString actionRightClick() const;
    QString actionDoubleClick() const;
    bool enableScrollControls() const;
    bool invertScrollDirection() const;
    bool popupHideOnLeave() const;
    bool showLyrics() const;
    int visualizerMode() const;
    int visualizerBarCount() const;
    int visualizerSensitivity() const;
    // Returns the cached flag, which starts false, so QML treats cava as unavailable until the
    // field is set and cavaAvailableChanged is emitted.
    bool cavaAvailable() const { return m_cavaAvailable; }
    QString musicDirectory() const;
    bool enableNetworkLyrics() const;
    // This is the WRITE accessor of enableNetworkLyrics, and a QML assignment calls it.
    // enableNetworkLyricsChanged must follow a real change, or bindings keep the old value.
    void setEnableNetworkLyrics(bool enable);
    QString lyricsServerUrl() const;
    // This is the WRITE accessor of lyricsServerUrl. As with the flag above,
    // lyricsServerUrlChanged must follow a real change for bindings to update.
    void setLyricsServerUrl(const QString &url);

    // These accessors hand out the stored pointers as they are, with no null check, so a caller
    // gets nullptr until the matching member is assigned.
    MprisController *mprisController() const { return m_controller; }
    VisualizerEngine *visualizerEngine() const { return m_visualizerEngine; }
    LyricsManager *lyricsManager() const { return m_lyricsManager; }
    // This backs a CONSTANT property. QML reads it once and never re-reads it, so whatever it
    // returns at that first read is what QML keeps.
    QObject *networkLyricsClient() const;
    RemoteCoverFetcher *remoteCoverFetcher() const { return m_remoteCovers; }

    // Stores the function in m_clock, the source of now for the fallback position clock.
    void setClock(Clock clock);

    // A JavaScript function passed from QML arrives as this QJSValue. Because it is taken by
    // value, it can be stored and called after this method has returned.
    Q_INVOKABLE void verifyServerConnection(const QString &url, QJSValue callback);
    // Q_INVOKABLE makes these methods callable from QML by name, with the QML arguments converted
    // to the declared C++ parameter types.
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void seek(qint64 offset);
    Q_INVOKABLE void setPosition(qint64 position);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void setLoopStatus(const QString &status);
    Q_INVOKABLE void setShuffle(bool shuffle);
    Q_INVOKABLE void selectPlayer(const QString &busName);
    Q_INVOKABLE void openApp();
    Q_INVOKABLE void raisePlayer();
    Q_INVOKABLE void setConfigValue(const QString &key, const QVariant &value);
    // When QML omits defaultValue it is an invalid QVariant, which reaches QML as undefined if it
    // comes back unchanged.
    Q_INVOKABLE QVariant getConfigValue(const QString &key,
                                        const QVariant &defaultValue = QVariant());
    Q_INVOKABLE void closeApp();
    Q_INVOKABLE void showExpandedPlayer();
    Q_INVOKABLE void hideExpandedPlayer();
    Q_INVOKABLE void refreshPosition();
    Q_INVOKABLE void setDockPosition(int position);
    Q_INVOKABLE void resetState();
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void undismiss();
    Q_INVOKABLE void exit();
    Q_INVOKABLE void applyVisualizerSettings();
    Q_INVOKABLE void checkCavaAvailability();
    Q_INVOKABLE void resetAllSettings();

    // These two are public but neither slots nor Q_INVOKABLE, so C++ code can call them and QML
    // cannot.
    void extractDominantColor(const QString &artUrl);
    QString extractDeepinMusicLyricsHash(const QString &artUrl);

Q_SIGNALS:
    // These are parameterless signals, and each is named as NOTIFY by one property above. moc
    // rejects a NOTIFY name that has no declared signal, so renaming one means renaming both.
    void titleChanged();
    void artistChanged();
    void albumChanged();
    void artUrlChanged();
    void playbackStatusChanged();
    void positionChanged();
    void durationChanged();
    void volumeChanged();
    void canPlayChanged();
    void canPauseChanged();
    void canGoNextChanged();
    void canGoPreviousChanged();
    void canSeekChanged();
    void loopStatusChanged();
    void shuffleChanged();
    void hasActivePlayerChanged();
    void playerNamesChanged();
    void dominantColorChanged();
    void activePlayerBusChanged();
    void activePlayerNameChanged();
    void dockPositionChanged();
    void alwaysShowPillChanged();
    void pillWidthChanged();
    void borderRadiusChanged();
    void enableTransparencyChanged();
    void transparencyStrengthChanged();
    void hideIdleAlbumArtChanged();
    void hideIdleSongInfoChanged();
    void hideIdleVisualizerChanged();
    void scrollActionChanged();
    void actionLeftClickChanged();
    void actionRightClickChanged();
    void actionDoubleClickChanged();
    void enableScrollControlsChanged();
    void invertScrollDirectionChanged();
    void popupHideOnLeaveChanged();
    void showLyricsChanged();
    void visualizerModeChanged();
    void visualizerBarCountChanged();
    void visualizerSensitivityChanged();
    void cavaAvailableChanged();
    void musicDirectoryChanged();
    void enableNetworkLyricsChanged();
    void lyricsServerUrlChanged();
    // These three are not tied to any property. QML reacts to them through handlers such as
    // onExpandedPlayerRequested.
    void expandedPlayerRequested();
    void expandedPlayerDismissed();
    void settingsReset();

private Q_SLOTS:
    // QML sees only public slots and invokables, so these private slots are invisible to it.
    // connect() calls made inside the class can still target them.
    void onActivePlayerChanged();
    void onPlayerMetadataChanged();
    void onPlayerPlaybackStatusChanged();
    void onPlayerPositionChanged();
    void onPlayerVolumeChanged();
    void onPlayerCapabilitiesChanged();
    void onPlayerLoopStatusChanged();
    void onPlayerShuffleChanged();
    void onPlayersChanged();
    void onArtUrlChanged();

private:
    // These return the helper objects typed as QObject for the CONSTANT visualizerEngine and
    // lyricsManager properties. QML then reaches the helpers' own properties and invokables
    // through the meta-object system.
    QObject *visualizerEngineObject() const;
    QObject *lyricsManagerObject() const;

    void updateAllProperties();
    void disconnectPlayers();
    void connectActivePlayer();
    void dispatchPropertiesChanged(const QVariantMap &changedProperties);
    // onSeeked is a plain member function, not a slot; a function-pointer connect can still target
    // it.
    void onSeeked(qint64 position);
    void setDisplayedPosition(qint64 position);
    void setDominantColor(const QColor &color);
    void onRemoteCoverColor(const QString &artUrl, const QColor &color);
    void requestLyrics(const QString &fileUrl, bool deepinMusic);
    void forgetLyricsKey();
    void requestPosition();
    void takePositionReading(qint64 reading);
    bool isDeepinMusic() const;
    QDateTime now() const;

    // This field and every raw pointer below start as nullptr. mprisController() returns this
    // field without checking it.
    MprisController *m_controller = nullptr;
    QString m_title;
    QString m_artist;
    QString m_album;
    QString m_artUrl;
    QString m_playbackStatus;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    double m_volume = 1.0;
    bool m_canPlay = false;
    bool m_canPause = false;
    bool m_canGoNext = false;
    bool m_canGoPrevious = false;
    bool m_canSeek = false;
    QString m_loopStatus;
    bool m_shuffle = false;
    // A default-constructed QColor is invalid, so dominantColor reports an invalid colour until
    // one is stored.
    QColor m_dominantColor;
    bool m_expandedPlayerVisible = false;
    bool m_dismissed = false;
    VisualizerEngine *m_visualizerEngine = nullptr;
    LyricsManager *m_lyricsManager = nullptr;
    ConfigManager *m_config = nullptr;
    bool m_cavaAvailable = false;
    QTimer *m_positionTimer = nullptr;
    bool m_interpolating = false;
    // A default-constructed QDateTime is null, so m_anchorTime holds no usable time until it is
    // assigned.
    QDateTime m_anchorTime;
    qint64 m_anchorPosition = 0;
    qint64 m_lastValidPosition = 0;
    int m_zeroPositionCount = 0;
    bool m_updating = false;
    QString m_lastTitle;
    QString m_lastArtist;
    QString m_lastArtUrl;
    // Title, artist, album, file reference and music folder last handed to the lyrics manager.
    QStringList m_lyricsKey;
    RemoteCoverFetcher *m_remoteCovers = nullptr;
    // QPointer clears itself when the MprisPlayerProxy it tracks is destroyed. A player that has
    // gone therefore shows up here as null instead of a dangling pointer.
    QPointer<MprisPlayerProxy> m_connectedPlayer;
    // m_clock is empty until setClock stores a function. Calling an empty std::function throws
    // std::bad_function_call, so it must be tested before it is called.
    Clock m_clock;
};

} // namespace ds::dock
