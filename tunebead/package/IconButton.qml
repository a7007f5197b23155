import QtQuick
import QtQuick.Controls

// A round button showing one drawn icon; `checked` lights it in the accent colour.
AbstractButton {
    id: root

    property string iconName: "play"
    property DockPalette theme: DockPalette {}
    property bool prominent: false

    implicitWidth: prominent ? 44 : 32
    implicitHeight: implicitWidth
    opacity: enabled ? 1 : 0.35
    hoverEnabled: true

    contentItem: Item {
        IconGlyph {
            anchors.centerIn: parent
            width: root.width * 0.5
            height: width
            name: root.iconName
            color: root.prominent ? "white" : (root.checked ? root.theme.accent : root.theme.text)
        }
    }
    background: Rectangle {
        radius: width / 2
        color: root.prominent ? root.theme.accent
                              : (root.hovered || root.pressed ? root.theme.control : "transparent")
        opacity: root.pressed ? 0.8 : 1
    }
}
