#include "dockbar.h"

#include <dockpanel.h>

#include <cmath>

namespace {

// Both in px: the bar's margin before the first and after the last item, and the gap between
// two items.
constexpr qreal kMargin = 8;
constexpr qreal kSpacing = 8;
// An item may fill this share of the dock's thickness.
constexpr double kItemShare = 0.8;

} // namespace

DockBar::DockBar(DockPanel *panel, QQuickItem *parent)
    : QQuickItem(parent)
    , m_panel(panel)
    , m_useColumnLayout(panel->isVertical())
{
    setObjectName(QStringLiteral("dockBar"));
    connect(panel, &DockPanel::positionChanged, this, [this] {
        const bool column = m_panel->isVertical();
        if (column != m_useColumnLayout) {
            m_useColumnLayout = column;
            Q_EMIT useColumnLayoutChanged();
        }
        polish();
    });
    polish();
}

int DockBar::dockSize() const
{
    return m_dockSize;
}

void DockBar::setDockSize(int dockSize)
{
    if (dockSize <= 0 || dockSize == m_dockSize)
        return;
    m_dockSize = dockSize;
    polish();
    Q_EMIT dockSizeChanged();
}

int DockBar::dockItemMaxSize() const
{
    return static_cast<int>(std::lround(m_dockSize * kItemShare));
}

bool DockBar::useColumnLayout() const
{
    return m_useColumnLayout;
}

void DockBar::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void DockBar::updatePolish()
{
    layOut();
}

void DockBar::layOut()
{
    const bool column = m_useColumnLayout;
    qreal along = kMargin;
    const QList<QQuickItem *> items = childItems();
    for (QQuickItem *item : items) {
        const QSizeF size(item->implicitWidth(), item->implicitHeight());
        item->setSize(size);
        const qreal length = column ? size.height() : size.width();
        const qreal across = (m_dockSize - (column ? size.width() : size.height())) / 2.0;
        item->setPosition(column ? QPointF(across, along) : QPointF(along, across));
        // A hidden applet (no implicit size) takes no room, not even a gap.
        if (length > 0)
            along += length + kSpacing;
    }
    // Whole pixels, so the window and a screenshot have the bar's exact size.
    const qreal length =
        std::ceil(std::max<qreal>(m_dockSize, along > kMargin ? along - kSpacing + kMargin : 0));
    setImplicitSize(column ? m_dockSize : length, column ? length : m_dockSize);
    setSize(QSizeF(implicitWidth(), implicitHeight()));
}
