/*
 * enclosing() walks up the parent items, starting at the item itself, and returns the first
 * AppletItem it finds, or nullptr.
 */
#include "appletitem.h"

AppletItem::AppletItem(QQuickItem *parent)
    : QQuickItem(parent)
{}

AppletItem *AppletItem::enclosing(QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (auto *appletItem = qobject_cast<AppletItem *>(item))
            return appletItem;
    }
    return nullptr;
}
