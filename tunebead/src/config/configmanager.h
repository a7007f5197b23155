/*
 * Declares the settings object: a load call, one getter and one change signal per cached key,
 * untyped access by key, and a binding that forwards the change signals to another object. The
 * cached fields and the table describing them are private, so callers see settings only through
 * the getters and signals.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace Dtk {
namespace Core {
class DConfig;
}
} // namespace Dtk

// The media applet's settings: a typed cache of the well-known DConfig keys that follows
// DConfig's own change reports, plus untyped access for keys it does not cache.
class ConfigManager : public QObject
{
    Q_OBJECT

public:
    explicit ConfigManager(QObject *parent = nullptr);

    // Returns false when DConfig cannot provide a valid handle; the getters then keep their
    // previous values and the untyped calls do nothing. Calling it again replaces the handle.
    bool load();

    // Each getter returns the cached field without calling into DConfig.
    int dockPosition() const { return m_dockPosition; }
    bool alwaysShowPill() const { return m_alwaysShowPill; }
    int pillWidth() const { return m_pillWidth; }
    int borderRadius() const { return m_borderRadius; }
    bool enableTransparency() const { return m_enableTransparency; }
    int transparencyStrength() const { return m_transparencyStrength; }
    bool hideIdleAlbumArt() const { return m_hideIdleAlbumArt; }
    bool hideIdleSongInfo() const { return m_hideIdleSongInfo; }
    bool hideIdleVisualizer() const { return m_hideIdleVisualizer; }
    QString scrollAction() const { return m_scrollAction; }
    QString actionLeftClick() const { return m_actionLeftClick; }
    QString actionRightClick() const { return m_actionRightClick; }
    QString actionDoubleClick() const { return m_actionDoubleClick; }
    bool enableScrollControls() const { return m_enableScrollControls; }
    bool invertScrollDirection() const { return m_invertScrollDirection; }
    bool popupHideOnLeave() const { return m_popupHideOnLeave; }
    bool showLyrics() const { return m_showLyrics; }
    int visualizerMode() const { return m_visualizerMode; }
    int visualizerBarCount() const { return m_visualizerBarCount; }
    int visualizerSensitivity() const { return m_visualizerSensitivity; }
    QString musicDirectory() const { return m_musicDirectory; }
    bool enableNetworkLyrics() const { return m_enableNetworkLyrics; }
    QString lyricsServerUrl() const { return m_lyricsServerUrl; }

    // Does nothing without a valid handle; the matching getter changes only after DConfig reports
    // the write.
    void setValue(const QString &key, const QVariant &value);
    // Returns defaultValue unchanged when there is no valid handle.
    QVariant value(const QString &key, const QVariant &defaultValue) const;
    void reset(const QString &key);
    // Does nothing, not even settingsReset, without a valid handle.
    void resetAll();

    // Re-emits every change signal as the same-named method of target; the visualizer callback
    // runs first for the three visualizer keys.
    void bindTo(QObject *target, std::function<void()> visualizerCallback);

Q_SIGNALS:
    // Each is emitted when DConfig reports a change to its key after load, not by load itself, and
    // may fire without the value having changed.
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
    void musicDirectoryChanged();
    void enableNetworkLyricsChanged();
    void lyricsServerUrlChanged();
    // Emitted by resetAll after every key is reset; the per-key signals depend on DConfig's own
    // reports.
    void settingsReset();

private:
    // Pairs a key with its fallback, field and change signal.
    struct Setting;
    static const QList<Setting> &settings();

    bool isConfigValid() const;
    void storeSetting(const Setting &setting, const QVariant &value);
    void onConfigValueChanged(const QString &key);

    // Child of this manager; replaced by each load and null until the first one.
    Dtk::Core::DConfig *m_config = nullptr;
    // The cached values; their initial values come from the settings table.
    int m_dockPosition;
    bool m_alwaysShowPill;
    int m_pillWidth;
    int m_borderRadius;
    bool m_enableTransparency;
    int m_transparencyStrength;
    bool m_hideIdleAlbumArt;
    bool m_hideIdleSongInfo;
    bool m_hideIdleVisualizer;
    QString m_scrollAction;
    QString m_actionLeftClick;
    QString m_actionRightClick;
    QString m_actionDoubleClick;
    bool m_enableScrollControls;
    bool m_invertScrollDirection;
    bool m_popupHideOnLeave;
    bool m_showLyrics;
    int m_visualizerMode;
    int m_visualizerBarCount;
    int m_visualizerSensitivity;
    QString m_musicDirectory;
    bool m_enableNetworkLyrics;
    QString m_lyricsServerUrl;
};
