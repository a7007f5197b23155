/*
 * Moves an item between its home parent in the applet and one of the dock's shared windows. open()
 * first claims the window through takeWindow(), which reparents the item into the window's content
 * item, and then calls present() to size the window to the item and place it beside the anchor.
 * close() and the destructor give the window back through release(). While the overlay is open,
 * width and height changes run present() again.
 */
#include "paneloverlay.h"

#include <appletitem.h>
#include <dockenums.h>
#include <panelattachment.h>

#include <QQmlInfo>

#include <cmath>

namespace {

// Distance between the dock's item and the window that opens next to it, in px.
constexpr int kGap = 8;

// Maps the item's scene rect onto the screen by shifting it by its window's position; an item
// without a window keeps its scene coordinates.
QRect globalRect(QQuickItem *item)
{
    const QRectF scene = item->mapRectToScene(item->boundingRect());
    const QPoint origin = item->window() ? item->window()->position() : QPoint();
    return scene.toAlignedRect().translated(origin);
}

} // namespace

PanelOverlay::PanelOverlay(DockPanel::SharedWindow window, QQuickItem *parent)
    : QQuickItem(parent)
    , m_window(window)
{
    setVisible(false);
}

PanelOverlay::~PanelOverlay()
{
    // release() hides the window only for its current occupant, so destroying an overlay that lost
    // the window leaves the new occupant shown.
    if (m_panel)
        m_panel->release(m_window, this);
}

void PanelOverlay::open()
{
    // An open overlay skips takeWindow() and only presents again, so a second open() just resizes
    // and repositions the window.
    if (!m_open && !takeWindow())
        return;
    present();
}

void PanelOverlay::close()
{
    if (!m_open)
        return;
    m_open = false;
    disconnect(this, &QQuickItem::widthChanged, this, &PanelOverlay::present);
    disconnect(this, &QQuickItem::heightChanged, this, &PanelOverlay::present);
    if (m_panel)
        m_panel->release(m_window, this);
    setVisible(false);
    setParentItem(m_home);
    Q_EMIT openChanged();
}

bool PanelOverlay::isOpen() const
{
    return m_open;
}

qreal PanelOverlay::offsetX() const
{
    return m_offsetX;
}

qreal PanelOverlay::offsetY() const
{
    return m_offsetY;
}

bool PanelOverlay::setOffsetX(qreal x)
{
    if (qFuzzyCompare(m_offsetX, x))
        return false;
    m_offsetX = x;
    present();
    return true;
}

bool PanelOverlay::setOffsetY(qreal y)
{
    if (qFuzzyCompare(m_offsetY, y))
        return false;
    m_offsetY = y;
    present();
    return true;
}

DockPanel *PanelOverlay::panel() const
{
    return PanelAttachment::panelOf(this);
}

void PanelOverlay::componentComplete()
{
    QQuickItem::componentComplete();
    // Hidden again after QML has applied its bindings, so the item stays hidden in the applet even
    // if its QML sets visible.
    setVisible(false);
}

QSizeF PanelOverlay::windowSize()
{
    // For example, width 0 with an implicit size of 120x40 gives a 120x40 window; with neither
    // set, the children's extent is used.
    if (width() > 0 && height() > 0)
        return size();
    if (implicitWidth() > 0 && implicitHeight() > 0)
        return QSizeF(implicitWidth(), implicitHeight());
    return childrenRect().size();
}

QPoint PanelOverlay::windowPosition(QQuickItem *anchor, const QSize &size) const
{
    const QRect item = anchor ? globalRect(anchor) : QRect();
    // Example on a bottom dock: an anchor at (100,500) of 40x40 has its centre at (119,519). A
    // 200x100 window then lands at x = 119 - 100 = 19 and y = 500 - 8 - 100 = 392.
    const QPoint centred(item.center().x() - size.width() / 2,
                         item.center().y() - size.height() / 2);
    QPoint at;
    // Without a panel, and for any value other than Top, Right or Left, the window goes above the
    // item as on a bottom dock.
    switch (m_panel ? m_panel->position() : DockEnums::Bottom) {
    case DockEnums::Top:
        // QRect's bottom() is the last row inside the rect, so the +1 starts just below it;
        // right() works the same way below.
        at = QPoint(centred.x(), item.bottom() + 1 + kGap);
        break;
    case DockEnums::Right:
        at = QPoint(item.left() - kGap - size.width(), centred.y());
        break;
    case DockEnums::Left:
        at = QPoint(item.right() + 1 + kGap, centred.y());
        break;
    default:
        at = QPoint(centred.x(), item.top() - kGap - size.height());
        break;
    }
    return at + QPoint(std::lround(m_offsetX), std::lround(m_offsetY));
}

bool PanelOverlay::takeWindow()
{
    DockPanel *dock = panel();
    if (!dock) {
        qmlWarning(this) << "cannot open: no dock panel hosts this item";
        return false;
    }
    m_home = parentItem();
    m_anchor = AppletItem::enclosing(m_home);
    if (!m_anchor)
        m_anchor = m_home;
    m_panel = dock;
    // occupy() makes the previous occupant close(), which hides this same window; present() shows
    // it again once the item has moved in.
    dock->occupy(m_window, this);
    setParentItem(dock->sharedWindow(m_window)->contentItem());
    setPosition(QPointF(0, 0));
    setVisible(true);
    connect(this, &QQuickItem::widthChanged, this, &PanelOverlay::present);
    connect(this, &QQuickItem::heightChanged, this, &PanelOverlay::present);
    m_open = true;
    Q_EMIT openChanged();
    return true;
}

void PanelOverlay::present()
{
    if (!m_open || !m_panel)
        return;
    QQuickWindow *window = m_panel->sharedWindow(m_window);
    // expandedTo keeps the window at least 1x1, even for an item with no size and no children.
    const QSize size = windowSize().toSize().expandedTo(QSize(1, 1));
    window->resize(size);
    window->setPosition(windowPosition(m_anchor, size));
    window->show();
}
