#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

namespace ds {
class DApplet;
}

// The media applet as the dock gets it: the staged plugin and package found through
// DDE_SHELL_PLUGIN_PATH and DDE_SHELL_PACKAGE_PATH, created by its factory, load() then
// init(). Tests reach it only by name, as the QML does.
class LoadedApplet
{
public:
    static const QString PluginId;

    LoadedApplet();
    ~LoadedApplet();
    LoadedApplet(const LoadedApplet &) = delete;
    LoadedApplet &operator=(const LoadedApplet &) = delete;

    bool load();
    QString errorString() const { return m_error; }

    ds::DApplet *applet() const;
    QObject *object() const;
    QVariant get(const char *property) const;
    QObject *component(const char *property) const;

    // The SIGNAL() form of a signal without arguments, for QSignalSpy by name.
    static QByteArray signal(const QByteArray &name);

private:
    std::unique_ptr<QObject> m_parent;
    QPointer<ds::DApplet> m_applet;
    QString m_error;
};
