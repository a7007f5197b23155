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

    ds::DPluginMetaData findPackage(const QString &pluginId) const;

    // The created applet, owned by parent, or nullptr; errorString() says why.
    ds::DApplet *load(const QString &pluginId, QObject *parent = nullptr);
    QString errorString() const;

private:
    ds::DApplet *fail(const QString &pluginId, const QString &reason);

    QString m_error;
};
