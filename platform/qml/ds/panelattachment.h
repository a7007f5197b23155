#pragma once

#include "dockpanel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlContext;

// `Panel`, attached to any object of an applet's QML: the dock that hosts it. The host binds its
// panel to a QML context (usually the engine's root context).
class PanelAttachment : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Panel)
    QML_UNCREATABLE("Panel is only available as an attached property")
    QML_ATTACHED(DockPanel)

public:
    explicit PanelAttachment(QObject *parent = nullptr);

    static DockPanel *qmlAttachedProperties(QObject *object);

    // Makes panel the attached `Panel` of what is created in context or below it.
    static void bind(QQmlContext *context, DockPanel *panel);
    static DockPanel *panelOf(const QObject *object);
};
