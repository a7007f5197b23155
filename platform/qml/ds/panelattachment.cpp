/*
 * Stores the DockPanel in a QML context under a private key and finds it again from any object in
 * that context tree; the attached Panel is that lookup.
 */
#include "panelattachment.h"

#include "contextbinding.h"

#include <QQmlEngine>

namespace {

constexpr char kPanelKey[] = "_dock_host_panel";

} // namespace

PanelAttachment::PanelAttachment(QObject *parent)
    : QObject(parent)
{}

DockPanel *PanelAttachment::qmlAttachedProperties(QObject *object)
{
    return panelOf(object);
}

void PanelAttachment::bind(QQmlContext *context, DockPanel *panel)
{
    QQmlEngine::setObjectOwnership(panel, QQmlEngine::CppOwnership);
    ContextBinding::set(context, kPanelKey, panel);
}

DockPanel *PanelAttachment::panelOf(const QObject *object)
{
    // qobject_cast turns anything under the key that is not a DockPanel into nullptr.
    return qobject_cast<DockPanel *>(ContextBinding::find(object, kPanelKey));
}
