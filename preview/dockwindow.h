#pragma once

#include <QQuickWindow>

class DockBar;
class DockPanel;

// The window shaped like the dock: exactly the bar, in the theme's colour, placed centred on
// the screen edge that the dock's position names.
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
    DockBar *m_bar;
};
