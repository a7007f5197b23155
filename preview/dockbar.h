#pragma once

#include <QQuickItem>

class DockPanel;

// The dock's root object as applets reach it through `Panel.rootObject`: its thickness and item
// size limit, and the bar that lays out the applets' items side by side along the dock's edge,
// each at its implicit size and centred across the bar.
class DockBar : public QQuickItem
{
    Q_OBJECT
    // The dock's thickness in px.
    Q_PROPERTY(int dockSize READ dockSize WRITE setDockSize NOTIFY dockSizeChanged)
    Q_PROPERTY(int dockItemMaxSize READ dockItemMaxSize NOTIFY dockSizeChanged)
    // True on a left or right dock, where items stand in a column.
    Q_PROPERTY(bool useColumnLayout READ useColumnLayout NOTIFY useColumnLayoutChanged)

public:
    explicit DockBar(DockPanel *panel, QQuickItem *parent = nullptr);

    int dockSize() const;
    void setDockSize(int dockSize);
    int dockItemMaxSize() const;
    bool useColumnLayout() const;

Q_SIGNALS:
    void dockSizeChanged();
    void useColumnLayoutChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void updatePolish() override;

private:
    void layOut();

    DockPanel *m_panel;
    int m_dockSize = 48;
    bool m_useColumnLayout = false;
};
