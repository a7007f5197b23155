#pragma once

#include "paneloverlay.h"

// `PanelMenu`: its children are a menu's content, shown in the dock's menu window.
class PanelMenu : public PanelOverlay
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal menuX READ menuX WRITE setMenuX NOTIFY menuXChanged)
    Q_PROPERTY(qreal menuY READ menuY WRITE setMenuY NOTIFY menuYChanged)

public:
    explicit PanelMenu(QQuickItem *parent = nullptr);

    qreal menuX() const;
    void setMenuX(qreal x);
    qreal menuY() const;
    void setMenuY(qreal y);

Q_SIGNALS:
    void menuXChanged();
    void menuYChanged();
};
