#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class DockBar;
class DockPanel;
class HostedApplet;
class QQmlEngine;
class QQuickItem;

// Hosts dock applets the way the dock does, on any QML engine: one dock (the attached `Panel`,
// whose rootObject is the bar), and applets loaded by plugin id through AppletLoader, each
// package's main.qml created with its applet as the attached `Applet`. Plugins, packages and
// settings descriptors are found through DDE_SHELL_PLUGIN_PATH, DDE_SHELL_PACKAGE_PATH and
// DSG_DATA_DIRS, as in the dock.
//
// In a Qt Quick Test (QUICK_TEST_MAIN_WITH_SETUP), the setup object's
//     void qmlEngineAvailable(QQmlEngine *engine) { PreviewHost::exposeTo(engine); }
// adds the host modules' import path and sets the context property `previewHost`. A test then
// loads the real plugin's main.qml into its own item, sets the dock and reads the applet:
//     import org.deepin.ds.dock 1.0
//     TestCase {
//         when: windowShown
//         function test_pill() {
//             previewHost.position = Dock.Left        // also colorTheme, dockSize
//             const item = previewHost.loadApplet("org.deepin.ds.dock.tunebead", parent)
//             verify(item, previewHost.errorString)
//             const applet = previewHost.applet("org.deepin.ds.dock.tunebead")
//             ...
//             previewHost.unloadApplet("org.deepin.ds.dock.tunebead")   // in cleanup()
//         }
//     }
// `dock_add_quick_test()` (cmake/DockTesting.cmake) builds such a test with that setup and
// points the search paths at the build tree's staged plugins and packages.
class PreviewHost : public QObject
{
    Q_OBJECT
    // Dock.Top, Dock.Right, Dock.Bottom (default) or Dock.Left.
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
    // Dock.Light (default) or Dock.Dark.
    Q_PROPERTY(int colorTheme READ colorTheme WRITE setColorTheme NOTIFY colorThemeChanged)
    // The dock's thickness in px, 48 by default.
    Q_PROPERTY(int dockSize READ dockSize WRITE setDockSize NOTIFY dockSizeChanged)
    // Why the last loadApplet() failed.
    Q_PROPERTY(QString errorString READ errorString NOTIFY errorStringChanged)

public:
    explicit PreviewHost(QQmlEngine *engine, QObject *parent = nullptr);
    ~PreviewHost() override;

    // Puts the directory holding org/deepin/ds and org/deepin/ds/dock on the engine's import
    // path: the one installed beside the program, otherwise the build tree's.
    static void addImportPath(QQmlEngine *engine);
    // A host owned by engine, with the import path added and set as the root context's
    // `previewHost`.
    static PreviewHost *exposeTo(QQmlEngine *engine);

    int position() const;
    void setPosition(int position);
    int colorTheme() const;
    void setColorTheme(int colorTheme);
    int dockSize() const;
    void setDockSize(int dockSize);
    QString errorString() const;

    // True when the last loadApplet() failed in the applet's QML rather than in its plugin.
    bool lastFailureInQml() const;

    DockPanel *panel() const;
    DockBar *bar() const;
    QList<HostedApplet *> applets() const;

    // The applet's root item, placed in parent (the bar when none), or nullptr when the plugin
    // or its QML cannot be loaded (errorString() says why). Loading an id again returns the
    // item that is already there.
    Q_INVOKABLE QQuickItem *loadApplet(const QString &pluginId, QQuickItem *parent = nullptr);
    Q_INVOKABLE QObject *applet(const QString &pluginId) const;
    Q_INVOKABLE QQuickItem *appletItem(const QString &pluginId) const;
    Q_INVOKABLE void unloadApplet(const QString &pluginId);

Q_SIGNALS:
    void positionChanged();
    void colorThemeChanged();
    void dockSizeChanged();
    void errorStringChanged();

private:
    HostedApplet *find(const QString &pluginId) const;
    void setErrorString(const QString &error);

    QQmlEngine *m_engine;
    DockPanel *m_panel;
    DockBar *m_bar;
    QList<QPointer<HostedApplet>> m_applets;
    QString m_error;
    bool m_lastFailureInQml = false;
};
