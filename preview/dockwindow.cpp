/*
 * Keeps a frameless, always-on-top window sized to the bar it parents and placed on the screen
 * edge the panel's position names. It refits whenever the bar's width or height or the panel's
 * position changes, and repaints its colour when the panel's colour theme changes.
 */
#include "dockwindow.h"

#include "dockbar.h"

#include <dockenums.h>
#include <dockpanel.h>

#include <QScreen>

namespace {

// Where the bar goes on a screen of the given geometry: centred on the dock's edge.
QPoint edgePosition(int position, const QRect &screen, const QSize &size)
{
    // For a 1920x1080 screen at the origin and a 400x48 bar, centreX is 760, and at the bottom y
    // is 1079 + 1 - 48 = 1032.
    const int centreX = screen.x() + (screen.width() - size.width()) / 2;
    const int centreY = screen.y() + (screen.height() - size.height()) / 2;
    switch (position) {
    case DockEnums::Top:
        return {centreX, screen.top()};
    case DockEnums::Right:
        return {screen.right() + 1 - size.width(), centreY};
    case DockEnums::Left:
        return {screen.left(), centreY};
    // Any position other than Top, Right and Left, Bottom included, puts the bar on the bottom
    // edge.
    default:
        return {centreX, screen.bottom() + 1 - size.height()};
    }
}

} // namespace

DockWindow::DockWindow(DockPanel *panel, DockBar *bar)
    : m_panel(panel)
    , m_bar(bar)
{
    setTitle(QStringLiteral("dock-preview"));
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_bar->setParentItem(contentItem());
    connect(m_bar, &QQuickItem::widthChanged, this, &DockWindow::fitBar);
    connect(m_bar, &QQuickItem::heightChanged, this, &DockWindow::fitBar);
    connect(m_panel, &DockPanel::positionChanged, this, &DockWindow::fitBar);
    connect(m_panel, &DockPanel::colorThemeChanged, this, &DockWindow::paint);
    paint();
    // Polishing before the first fit lets the bar settle its size before fitBar reads it.
    m_bar->ensurePolished();
    fitBar();
}

DockWindow::~DockWindow()
{
    // The bar belongs to the host, so it is only unparented here, and the QPointer skips this when
    // the host has already deleted it.
    if (m_bar)
        m_bar->setParentItem(nullptr);
}

void DockWindow::fitBar()
{
    // Expanding to at least 1x1 keeps the window from being resized to an empty size while the bar
    // has none yet.
    const QSize size = m_bar->size().toSize().expandedTo(QSize(1, 1));
    resize(size);
    // Without a screen, the window takes the new size but is not moved.
    if (QScreen *display = screen())
        setPosition(edgePosition(m_panel->position(), display->availableGeometry(), size));
}

void DockWindow::paint()
{
    setColor(m_panel->backgroundColor());
}
