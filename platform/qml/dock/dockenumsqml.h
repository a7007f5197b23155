#pragma once

#include <dockenums.h>

#include <QtQml/qqmlregistration.h>

// `Dock.Top` ... `Dock.Left`, `Dock.Light`, `Dock.Dark` in QML.
namespace DockEnumsQml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(DockEnums)
QML_NAMED_ELEMENT(Dock)
} // namespace DockEnumsQml
