#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The root item of an applet's QML; the dock lays it out by its implicit size.
class AppletItem : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit AppletItem(QQuickItem *parent = nullptr);

    // The applet item that object belongs to: itself or its nearest AppletItem ancestor.
    static AppletItem *enclosing(QQuickItem *item);
};
