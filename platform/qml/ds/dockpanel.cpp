/*
 * Keeps the dock's edge and colour theme, and owns the three shared overlay windows, which
 * sharedWindow() creates lazily, indexed by SharedWindow. occupy() and release() track which
 * overlay holds each window: a new occupant makes the old one close(), and only the current
 * occupant can hide the window. A theme change repaints every existing window with the theme's
 * background.
 */
#include "dockpanel.h"

#include "dockenums.h"

#include <QMetaObject>
#include <QQmlEngine>

namespace {

struct WindowKind
{
    Qt::WindowFlags flags;
    const char *objectName;
};

// Indexed by DockPanel::SharedWindow.
const std::array<WindowKind, 3> kWindowKinds = {{
    {Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, "dockPopupWindow"},
    {Qt::ToolTip | Qt::FramelessWindowHint, "dockToolTipWindow"},
    {Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, "dockMenuWindow"},
}};

struct ThemeColors
{
    QColor background;
    QColor text;
};

// Indexed by DockEnums::ColorTheme.
const std::array<ThemeColors, 2> kThemeColors = {{
    {QColor(0xf2, 0xf3, 0xf5), QColor(0x1f, 0x1f, 0x1f)},
    {QColor(0x25, 0x27, 0x2b), QColor(0xf0, 0xf0, 0xf0)},
}};

} // namespace

DockPanel::DockPanel(QObject *parent)
    : QObject(parent)
    , m_position(DockEnums::Bottom)
    , m_colorTheme(DockEnums::Light)
{}

DockPanel::~DockPanel() = default;

int DockPanel::position() const
{
    return m_position;
}

void DockPanel::setPosition(int position)
{
    // Values outside 0..3 are ignored, which keeps isVertical()'s odd test valid: only Right (1)
    // and Left (3) are vertical.
    if (position < DockEnums::Top || position > DockEnums::Left || position == m_position)
        return;
    m_position = position;
    Q_EMIT positionChanged();
}

bool DockPanel::isVertical() const
{
    return m_position % 2 == 1;
}

int DockPanel::colorTheme() const
{
    return m_colorTheme;
}

void DockPanel::setColorTheme(int colorTheme)
{
    if (colorTheme < DockEnums::Light || colorTheme > DockEnums::Dark || colorTheme == m_colorTheme)
        return;
    m_colorTheme = colorTheme;
    paintWindows();
    Q_EMIT colorThemeChanged();
}

bool DockPanel::isDark() const
{
    return m_colorTheme == DockEnums::Dark;
}

QQuickItem *DockPanel::rootObject() const
{
    return m_rootObject;
}

void DockPanel::setRootObject(QQuickItem *rootObject)
{
    if (m_rootObject == rootObject)
        return;
    m_rootObject = rootObject;
    Q_EMIT rootObjectChanged();
}

QQuickWindow *DockPanel::popupWindow()
{
    return sharedWindow(Popup);
}

QQuickWindow *DockPanel::toolTipWindow()
{
    return sharedWindow(ToolTip);
}

QQuickWindow *DockPanel::menuWindow()
{
    return sharedWindow(Menu);
}

QQuickWindow *DockPanel::sharedWindow(SharedWindow which)
{
    // std::array::at throws for an index outside 0..2.
    std::unique_ptr<QQuickWindow> &window = m_windows.at(which);
    if (!window) {
        window = std::make_unique<QQuickWindow>();
        window->setFlags(kWindowKinds.at(which).flags);
        window->setObjectName(QLatin1String(kWindowKinds.at(which).objectName));
        window->setColor(backgroundColor());
        // The unique_ptr owns the window, and CppOwnership keeps the QML engine from deleting it
        // once QML has read popupWindow or another window property.
        QQmlEngine::setObjectOwnership(window.get(), QQmlEngine::CppOwnership);
    }
    return window.get();
}

void DockPanel::occupy(SharedWindow which, QObject *occupant)
{
    QPointer<QObject> &current = m_occupants.at(which);
    // close() is called by name through the meta-object, so it has to be invokable, as
    // PanelOverlay's is; occupying again with the same object closes nothing.
    if (current && current != occupant)
        QMetaObject::invokeMethod(current, "close");
    current = occupant;
}

void DockPanel::release(SharedWindow which, const QObject *occupant)
{
    QPointer<QObject> &current = m_occupants.at(which);
    // A release from an overlay that has already lost the window to another one leaves the window
    // shown.
    if (current.data() != occupant)
        return;
    current.clear();
    // Hides only a window that already exists; release() never creates one.
    if (m_windows.at(which))
        m_windows.at(which)->hide();
}

QColor DockPanel::backgroundColor() const
{
    // setColorTheme accepts only 0 or 1, so this lookup stays in range.
    return kThemeColors.at(m_colorTheme).background;
}

QColor DockPanel::textColor() const
{
    return kThemeColors.at(m_colorTheme).text;
}

void DockPanel::paintWindows()
{
    for (const std::unique_ptr<QQuickWindow> &window : m_windows) {
        if (window)
            window->setColor(backgroundColor());
    }
}
