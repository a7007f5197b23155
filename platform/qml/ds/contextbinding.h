#pragma once

class QObject;
class QQmlContext;

// Host objects bound to QML contexts, found again from any object created in one of them.
namespace ContextBinding {

void set(QQmlContext *context, const char *key, QObject *value);
// The value under key of the nearest context, walking from object's context up through the
// parent contexts, then the same for object's parents; nullptr if none has one.
QObject *find(const QObject *object, const char *key);

} // namespace ContextBinding
