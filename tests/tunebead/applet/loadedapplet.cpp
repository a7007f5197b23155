#include "loadedapplet.h"

#include <appletloader.h>

const QString LoadedApplet::PluginId = QStringLiteral("org.deepin.ds.dock.tunebead");

LoadedApplet::LoadedApplet()
    : m_parent(std::make_unique<QObject>())
{}

LoadedApplet::~LoadedApplet() = default;

bool LoadedApplet::load()
{
    qputenv("DDE_SHELL_PLUGIN_PATH", DOCK_PLUGIN_STAGING_DIR);
    qputenv("DDE_SHELL_PACKAGE_PATH", DOCK_PACKAGE_STAGING_DIR);
    AppletLoader loader;
    m_applet = loader.load(PluginId, m_parent.get());
    m_error = loader.errorString();
    return !m_applet.isNull();
}

ds::DApplet *LoadedApplet::applet() const
{
    return m_applet;
}

QObject *LoadedApplet::object() const
{
    return m_applet;
}

QVariant LoadedApplet::get(const char *property) const
{
    return m_applet ? m_applet->property(property) : QVariant();
}

QObject *LoadedApplet::component(const char *property) const
{
    return get(property).value<QObject *>();
}

QByteArray LoadedApplet::signal(const QByteArray &name)
{
    QByteArray signature = QByteArrayLiteral("2");
    signature += name;
    signature += QByteArrayLiteral("()");
    return signature;
}
