/*
 * A dock applet base that holds a visible flag and a supported flag. Each setter stores the new
 * value and emits its change signal only when the value differs. dockItemInfo returns a
 * default-constructed DockItemInfo.
 */
#include "dappletdock.h"

namespace ds {

DAppletDock::DAppletDock(QObject *parent)
    : DApplet(parent)
{}

bool DAppletDock::visible() const
{
    return m_visible;
}

void DAppletDock::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged();
}

bool DAppletDock::isSupported() const
{
    return m_supported;
}

void DAppletDock::setSupported(bool supported)
{
    if (supported == m_supported)
        return;
    m_supported = supported;
    Q_EMIT supportedChanged();
}

DockItemInfo DAppletDock::dockItemInfo()
{
    return {};
}

} // namespace ds
