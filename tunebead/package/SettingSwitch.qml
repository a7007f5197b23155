import QtQuick
import QtQuick.Controls

// A switch bound to one boolean setting of the applet, its label wrapping beside it. Plain
// anchors, not a layout: a wrapping label's height follows its width, which layouts miss.
Item {
    id: root

    property var applet: null
    property string key: ""
    property alias text: label.text
    property DockPalette theme: DockPalette {}

    implicitHeight: Math.max(label.implicitHeight, control.implicitHeight)

    Text {
        id: label
        anchors.left: parent.left
        anchors.right: control.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.Wrap
        color: root.theme.text
    }
    Switch {
        id: control
        objectName: root.key + "Switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: root.applet !== null && root.applet[root.key] === true
        onToggled: root.applet.setConfigValue(root.key, checked)
    }
}
