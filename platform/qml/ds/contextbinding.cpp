#include "contextbinding.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace ContextBinding {

namespace {

QObject *findInContexts(QQmlContext *context, const char *key)
{
    for (; context; context = context->parentContext()) {
        const QVariant value = context->property(key);
        if (value.isValid())
            return value.value<QObject *>();
    }
    return nullptr;
}

} // namespace

void set(QQmlContext *context, const char *key, QObject *value)
{
    context->setProperty(key, QVariant::fromValue(value));
}

QObject *find(const QObject *object, const char *key)
{
    // Objects created from C++ have no context of their own; their QML parent has one.
    for (; object; object = object->parent()) {
        if (QQmlContext *context = qmlContext(object))
            return findInContexts(context, key);
    }
    return nullptr;
}

} // namespace ContextBinding
