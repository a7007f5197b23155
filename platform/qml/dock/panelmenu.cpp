/*
 * Binds PanelMenu to the dock's shared Menu window and exposes the overlay's offsets as menuX and
 * menuY, each notifying only on change.
 */
#include "panelmenu.h"

PanelMenu::PanelMenu(QQuickItem *parent)
    : PanelOverlay(DockPanel::Menu, parent)
{}

qreal PanelMenu::menuX() const
{
    return offsetX();
}

void PanelMenu::setMenuX(qreal x)
{
    if (setOffsetX(x))
        Q_EMIT menuXChanged();
}

qreal PanelMenu::menuY() const
{
    return offsetY();
}

void PanelMenu::setMenuY(qreal y)
{
    if (setOffsetY(y))
        Q_EMIT menuYChanged();
}
