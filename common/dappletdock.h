#pragma once

#include "dockiteminfo.h"

#include <applet.h>

namespace ds {

// Base of every dock applet: the two flags the dock reads and the item description it files.
class DAppletDock : public DApplet
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(bool supported READ isSupported WRITE setSupported NOTIFY supportedChanged)

public:
    explicit DAppletDock(QObject *parent = nullptr);

    bool visible() const;
    void setVisible(bool visible);

    bool isSupported() const;
    void setSupported(bool supported);

    virtual DockItemInfo dockItemInfo();

Q_SIGNALS:
    void visibleChanged();
    void supportedChanged();

private:
    bool m_visible = true;
    bool m_supported = true;
};

} // namespace ds
