#pragma once

#include <QObject>

// The dock's edges and colour themes; QML sees them as the `Dock` enumerations of
// org.deepin.ds.dock, C++ hosts use them from here.
namespace DockEnums {
Q_NAMESPACE

// Applets test `Panel.position % 2` for a vertical dock.
enum Position { Top = 0, Right = 1, Bottom = 2, Left = 3 };
Q_ENUM_NS(Position)

enum ColorTheme { Light = 0, Dark = 1 };
Q_ENUM_NS(ColorTheme)

} // namespace DockEnums
