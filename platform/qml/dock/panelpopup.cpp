/*
 * PanelPopup works on the dock's Popup window: popupX and popupY are the overlay offsets,
 * popupVisible follows openChanged, and open() toggles the popup.
 */
#include "panelpopup.h"

PanelPopup::PanelPopup(QQuickItem *parent)
    : PanelOverlay(DockPanel::Popup, parent)
{
    connect(this, &PanelOverlay::openChanged, this, &PanelPopup::popupVisibleChanged);
}

qreal PanelPopup::popupX() const
{
    return offsetX();
}

void PanelPopup::setPopupX(qreal x)
{
    if (setOffsetX(x))
        Q_EMIT popupXChanged();
}

qreal PanelPopup::popupY() const
{
    return offsetY();
}

void PanelPopup::setPopupY(qreal y)
{
    if (setOffsetY(y))
        Q_EMIT popupYChanged();
}

void PanelPopup::open()
{
    // A second open() closes the popup, so one click handler can both show and hide it.
    if (isOpen())
        close();
    else
        PanelOverlay::open();
}
