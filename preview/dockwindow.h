#pragma once

#include <QPointer>
#include <QQuickWindow>

class DockBar;
class DockPanel;

// The window shaped like the dock: exactly the bar, in the theme's colour, placed centred on
// the screen edge that the dock's position names. The bar is the host's; it may go first.
class DockWindow : public QQuickWindow
{
    Q_OBJECT

public:
    DockWindow(DockPanel *panel, DockBar *bar);
    ~DockWindow() override;

private:
    void fitBar();
    void paint();

    DockPanel *m_panel;
    QPointer<DockBar> m_bar;
};
