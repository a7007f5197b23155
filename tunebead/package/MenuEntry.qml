import QtQuick

// One row of the pill's menu: a text, an optional check mark, highlighted under the pointer.
Rectangle {
    id: root

    property alias text: label.text
    property bool checkable: false
    property bool checked: false
    property DockPalette theme: DockPalette {}

    signal triggered()

    implicitWidth: Math.max(160, label.implicitWidth + 44)
    implicitHeight: label.implicitHeight + 12
    radius: 4
    color: area.containsMouse && enabled ? Qt.rgba(theme.accent.r, theme.accent.g, theme.accent.b, 0.2)
                                         : "transparent"
    opacity: enabled ? 1 : 0.4

    Text {
        objectName: root.objectName ? root.objectName + "Check" : ""
        anchors.verticalCenter: parent.verticalCenter
        x: 8
        visible: root.checkable && root.checked
        text: "✓"
        color: root.theme.accent
    }
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        x: 28
        width: parent.width - x - 8
        elide: Text.ElideRight
        textFormat: Text.PlainText
        color: root.theme.text
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.triggered()
    }
}
