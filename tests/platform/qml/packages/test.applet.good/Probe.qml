import QtQuick
import org.deepin.ds 1.0
import org.deepin.ds.dock 1.0

// A component of its own file: it must see the same applet and dock as the root.
Item {
    readonly property var applet: Applet
    readonly property var panel: Panel
}
