#pragma once

#include <applet.h>
#include <pluginmetadata.h>

#include <QString>
#include <QStringList>

// Finds a dock applet's package and plugin the way the dock host does, creates the applet
// through the plugin's factory, hands it its metadata and calls load() then init().
class AppletLoader
{
public:
    AppletLoader();

    // Package roots: $DDE_SHELL_PACKAGE_PATH, then every XDG data dir + "/dde-shell".
    QStringList packageRoots() const;
    // Plugin dirs: $DDE_SHELL_PLUGIN_PATH, then the install dir.
    QStringList pluginDirs() const;

    // The package of the first root that has one; invalid when there is none or it is
    // malformed, and errorString() says why.
    ds::DPluginMetaData findPackage(const QString &pluginId);

    // The created applet, owned by parent, or nullptr; errorString() says why and a warning
    // names the plugin and the reason.
    ds::DApplet *load(const QString &pluginId, QObject *parent = nullptr);
    QString errorString() const;

private:
    QString findPlugin(const QString &pluginId) const;
    ds::DApplet *createApplet(const QString &pluginId, const QString &pluginFile, QObject *parent);
    ds::DApplet *startApplet(const QString &pluginId, ds::DApplet *applet);
    ds::DApplet *fail(const QString &pluginId, const QString &reason);

    QString m_error;
};
