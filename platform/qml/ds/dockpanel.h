#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>

// The dock as applets see it through the attached `Panel`: its edge, colour theme, root object
// (with dockSize, dockItemMaxSize and useColumnLayout) and the three windows that it shares
// among its applets' popups, tooltips and menus. One overlay at a time occupies each window.
class DockPanel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // A DockEnums::Position.
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
    // A DockEnums::ColorTheme.
    Q_PROPERTY(int colorTheme READ colorTheme WRITE setColorTheme NOTIFY colorThemeChanged)
    Q_PROPERTY(QQuickItem *rootObject READ rootObject NOTIFY rootObjectChanged)
    Q_PROPERTY(QQuickWindow *popupWindow READ popupWindow CONSTANT)
    Q_PROPERTY(QQuickWindow *toolTipWindow READ toolTipWindow CONSTANT)
    Q_PROPERTY(QQuickWindow *menuWindow READ menuWindow CONSTANT)

public:
    enum SharedWindow { Popup, ToolTip, Menu };

    explicit DockPanel(QObject *parent = nullptr);
    ~DockPanel() override;

    int position() const;
    void setPosition(int position);
    bool isVertical() const;
    int colorTheme() const;
    void setColorTheme(int colorTheme);
    bool isDark() const;
    QQuickItem *rootObject() const;
    void setRootObject(QQuickItem *rootObject);

    // Created on first use, so a panel without overlays opens no window.
    QQuickWindow *popupWindow();
    QQuickWindow *toolTipWindow();
    QQuickWindow *menuWindow();
    QQuickWindow *sharedWindow(SharedWindow which);

    // Hands the window to occupant; a previous occupant is asked to close() first.
    void occupy(SharedWindow which, QObject *occupant);
    // Hides the window if occupant still holds it.
    void release(SharedWindow which, const QObject *occupant);

    // Colours of the dock's surfaces in the current theme.
    QColor backgroundColor() const;
    QColor textColor() const;

Q_SIGNALS:
    void positionChanged();
    void colorThemeChanged();
    void rootObjectChanged();

private:
    void paintWindows();

    int m_position;
    int m_colorTheme;
    QPointer<QQuickItem> m_rootObject;
    std::array<std::unique_ptr<QQuickWindow>, 3> m_windows;
    std::array<QPointer<QObject>, 3> m_occupants;
};
