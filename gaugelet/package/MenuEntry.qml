import QtQuick

// One line of the dock menu.
Rectangle {
    id: entry

    property Theme theme: Theme {}
    property string text

    signal triggered()

    implicitWidth: label.implicitWidth + 2 * label.font.pixelSize * 1.5
    implicitHeight: Math.round(label.implicitHeight * 1.9)
    radius: 6
    color: area.containsMouse ? entry.theme.hover : "transparent"

    Text {
        id: label
        anchors.left: parent.left
        anchors.leftMargin: font.pixelSize
        anchors.verticalCenter: parent.verticalCenter
        text: entry.text
        color: entry.theme.text
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: entry.triggered()
    }
}
