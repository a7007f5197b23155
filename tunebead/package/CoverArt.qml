import QtQuick

// The album cover as a rounded square, or a note on a tinted square while there is none.
Item {
    id: root

    property string source: ""
    property real radius: 4
    property color placeholderColor: "#808080"
    property color glyphColor: "white"
    // Colour behind the cover, used to round its corners (no masking effects are available).
    property color cornerColor: "transparent"

    readonly property bool hasCover: image.status === Image.Ready

    Rectangle {
        objectName: "coverPlaceholder"
        anchors.fill: parent
        radius: root.radius
        color: root.placeholderColor
        visible: !root.hasCover

        IconGlyph {
            anchors.centerIn: parent
            width: parent.width * 0.55
            height: width
            name: "note"
            color: root.glyphColor
        }
    }

    Image {
        id: image
        objectName: "coverImage"
        anchors.fill: parent
        source: root.source
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: Math.ceil(width * 2)
        sourceSize.height: Math.ceil(height * 2)
        visible: root.hasCover
    }

    // A thick rounded border in the background colour hides the image's square corners.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -border.width
        radius: root.radius + border.width
        color: "transparent"
        border.width: Math.max(1, root.radius)
        border.color: root.cornerColor
        visible: root.hasCover && root.radius > 0 && root.cornerColor.a > 0
    }
}
