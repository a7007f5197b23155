#pragma once

#include <dockpanel.h>

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// What popups, tooltips and menus share: an item that stays hidden in the applet and, while
// open, is shown in one of the dock's shared windows next to the applet's item (on the side
// away from the screen edge, centred on the item), moved by its x and y offsets. The window
// takes the item's size (its implicit size, or its children's extent, when it has none).
class PanelOverlay : public QQuickItem
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    PanelOverlay(DockPanel::SharedWindow window, QQuickItem *parent = nullptr);
    ~PanelOverlay() override;

    Q_INVOKABLE virtual void open();
    Q_INVOKABLE void close();
    bool isOpen() const;

Q_SIGNALS:
    void openChanged();

protected:
    qreal offsetX() const;
    qreal offsetY() const;
    // True when the offset changed.
    bool setOffsetX(qreal x);
    bool setOffsetY(qreal y);
    DockPanel *panel() const;
    void componentComplete() override;

private:
    QSizeF windowSize();
    QPoint windowPosition(QQuickItem *anchor, const QSize &size) const;
    bool takeWindow();
    void present();

    DockPanel::SharedWindow m_window;
    qreal m_offsetX = 0;
    qreal m_offsetY = 0;
    bool m_open = false;
    QPointer<QQuickItem> m_home;
    QPointer<QQuickItem> m_anchor;
    QPointer<DockPanel> m_panel;
};
