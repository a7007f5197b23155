pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The sprite packages side by side, each shown by its first frame; a click selects one.
Flow {
    id: picker

    property Theme theme: Theme {}
    property var animationIds: []
    property string currentId
    // Id to first-frame URL, for the packages that ship with the applet.
    property var previews: ({})
    property real tileSize: 56

    signal selected(string id)

    Layout.fillWidth: true
    spacing: 8

    Repeater {
        model: picker.animationIds

        Rectangle {
            id: tile

            required property string modelData
            readonly property bool current: modelData === picker.currentId
            readonly property url preview: picker.previews[modelData] !== undefined
                                           ? picker.previews[modelData] : ""

            objectName: "animationTile_" + modelData
            width: picker.tileSize
            height: picker.tileSize + caption.implicitHeight
            radius: 8
            color: current ? Qt.rgba(picker.theme.accent.r, picker.theme.accent.g,
                                     picker.theme.accent.b, 0.18)
                           : (hoverArea.containsMouse ? picker.theme.hover : "transparent")
            border.color: current ? picker.theme.accent : picker.theme.cardBorder
            border.width: current ? 2 : 1

            Image {
                id: thumbnail
                visible: String(tile.preview) !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                y: picker.tileSize * 0.15
                width: picker.tileSize * 0.7
                height: width
                source: tile.preview
                sourceSize.width: width
                sourceSize.height: height
                fillMode: Image.PreserveAspectFit
            }
            Text {
                visible: !thumbnail.visible
                anchors.centerIn: thumbnail
                text: tile.modelData.charAt(0).toUpperCase()
                color: picker.theme.secondaryText
                font.pixelSize: picker.tileSize * 0.4
                font.bold: true
            }
            Text {
                id: caption
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 8
                horizontalAlignment: Text.AlignHCenter
                text: tile.modelData
                color: picker.theme.text
                elide: Text.ElideRight
            }
            MouseArea {
                id: hoverArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: picker.selected(tile.modelData)
            }
        }
    }
}
