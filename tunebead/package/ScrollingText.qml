import QtQuick

// One line of text that scrolls back and forth while it does not fit and `running` is set.
Item {
    id: root

    property alias text: label.text
    property alias color: label.color
    property alias font: label.font
    property bool running: true
    property int horizontalAlignment: Text.AlignLeft

    readonly property bool overflowing: label.implicitWidth > width

    implicitHeight: label.implicitHeight
    clip: true

    Text {
        id: label
        objectName: root.objectName ? root.objectName + "Label" : ""
        anchors.verticalCenter: parent.verticalCenter
        width: root.overflowing ? implicitWidth : root.width
        horizontalAlignment: root.overflowing ? Text.AlignLeft : root.horizontalAlignment
        textFormat: Text.PlainText
        x: 0
    }

    SequentialAnimation {
        id: scroll
        running: root.running && root.overflowing && root.visible
        loops: Animation.Infinite
        onRunningChanged: if (!running) label.x = 0

        PauseAnimation { duration: 1500 }
        NumberAnimation {
            target: label
            property: "x"
            to: root.width - label.implicitWidth
            duration: Math.max(1000, (label.implicitWidth - root.width) * 30)
            easing.type: Easing.InOutQuad
        }
        PauseAnimation { duration: 1500 }
        NumberAnimation {
            target: label
            property: "x"
            to: 0
            duration: Math.max(1000, (label.implicitWidth - root.width) * 30)
            easing.type: Easing.InOutQuad
        }
    }
}
