/*
 * Declares the QML PanelPopup, an overlay whose offsets and open state are exposed as popupX,
 * popupY and popupVisible.
 */
#pragma once

#include "paneloverlay.h"

// `PanelPopup`: its children are shown in the dock's popup window; open() toggles.
class PanelPopup : public PanelOverlay
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal popupX READ popupX WRITE setPopupX NOTIFY popupXChanged)
    Q_PROPERTY(qreal popupY READ popupY WRITE setPopupY NOTIFY popupYChanged)
    Q_PROPERTY(bool popupVisible READ isOpen NOTIFY popupVisibleChanged)

public:
    explicit PanelPopup(QQuickItem *parent = nullptr);

    qreal popupX() const;
    void setPopupX(qreal x);
    qreal popupY() const;
    void setPopupY(qreal y);

    // Replaces the base open() with a toggle, so calling it while the popup is open closes it.
    Q_INVOKABLE void open() override;

Q_SIGNALS:
    void popupXChanged();
    void popupYChanged();
    void popupVisibleChanged();
};
