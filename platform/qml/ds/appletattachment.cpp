#include "appletattachment.h"

#include "contextbinding.h"

#include <QQmlEngine>

namespace {

constexpr char kAppletKey[] = "_dock_host_applet";

} // namespace

AppletAttachment::AppletAttachment(QObject *parent)
    : QObject(parent)
{}

QObject *AppletAttachment::qmlAttachedProperties(QObject *object)
{
    return appletOf(object);
}

void AppletAttachment::bind(QQmlContext *context, QObject *applet)
{
    // The applet belongs to the host; the engine must never collect it.
    QQmlEngine::setObjectOwnership(applet, QQmlEngine::CppOwnership);
    ContextBinding::set(context, kAppletKey, applet);
}

QObject *AppletAttachment::appletOf(const QObject *object)
{
    return ContextBinding::find(object, kAppletKey);
}
