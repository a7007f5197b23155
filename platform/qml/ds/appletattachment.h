#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlContext;

// `Applet`, attached to any object of an applet's QML: the native applet object itself, so its
// properties, signals and invokables are used directly (`Applet.title`). The host binds the
// applet to the QML context it creates the applet's main.qml in; everything created in that
// context or below it sees that applet.
class AppletAttachment : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Applet)
    QML_UNCREATABLE("Applet is only available as an attached property")
    QML_ATTACHED(QObject)

public:
    explicit AppletAttachment(QObject *parent = nullptr);

    static QObject *qmlAttachedProperties(QObject *object);

    // Makes applet the attached `Applet` of what is created in context; the applet must outlive
    // the objects created there.
    static void bind(QQmlContext *context, QObject *applet);
    // The applet bound to the nearest context of object or of its parents; nullptr if none.
    static QObject *appletOf(const QObject *object);
};
