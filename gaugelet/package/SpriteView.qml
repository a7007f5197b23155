import QtQuick
import "Units.js" as Units

// The running sprite: shows the frame the applet's animation publishes.
Item {
    id: sprite

    property url frame

    readonly property url source: Units.fileUrl(frame)

    implicitWidth: height
    implicitHeight: 24

    Image {
        id: image
        objectName: "spriteImage"
        anchors.fill: parent
        source: sprite.visible ? sprite.source : ""
        sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        smooth: true
        asynchronous: false
    }
}
