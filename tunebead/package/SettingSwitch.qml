import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A switch bound to one boolean setting of the applet.
RowLayout {
    id: root

    property var applet: null
    property string key: ""
    property alias text: label.text
    property DockPalette theme: DockPalette {}

    Text {
        id: label
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: root.theme.text
    }
    Switch {
        objectName: root.key + "Switch"
        checked: root.applet !== null && root.applet[root.key] === true
        onToggled: root.applet.setConfigValue(root.key, checked)
    }
}
