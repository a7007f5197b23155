import QtQuick
import "Units.js" as Units

// The dock item: the running sprite or the figures on a rounded backdrop. In a vertical dock
// it is a square holding the sprite or the CPU figure alone.
Item {
    id: pill

    // Display types as stored in currentAnimationType.
    readonly property int compactFigures: 0
    readonly property int runningSprite: 1
    readonly property int detailedFigures: 2

    property Theme theme: Theme {}
    property bool vertical: false
    property int dockSize: 48
    property int displayType: compactFigures
    property bool animationEnabled: true
    property url frame
    property real cpuUsage: 0
    property real memUsage: 0
    property real gpuUsage: 0
    property real networkDown: 0
    property real networkUp: 0
    property int pillWidth: 200
    property int borderRadius: 14
    property bool customBackgroundEnabled: false
    property string backgroundImagePath
    property bool backgroundBlurEnabled: false
    property int backgroundBlurRadius: 0
    property int backgroundOffsetX: 0
    property int backgroundOffsetY: 0
    property bool enableTransparency: false
    property int transparencyStrength: 60
    property bool hovered: false

    readonly property bool showsSprite: displayType === runningSprite && animationEnabled
                                        && String(frame) !== ""
    readonly property int thickness: Math.round(dockSize * (vertical ? 0.8 : 0.72))
    readonly property real padding: Math.round(thickness * (vertical ? 0.1 : 0.2))
    readonly property real backdropOpacity: enableTransparency
                                            ? 1 - 0.9 * Math.max(0, Math.min(100, transparencyStrength)) / 100
                                            : 1

    implicitWidth: vertical ? thickness : pillWidth
    implicitHeight: thickness

    PillBackground {
        id: backdrop
        objectName: "pillBackground"
        anchors.fill: parent
        opacity: pill.backdropOpacity
        color: pill.hovered ? Qt.tint(pill.theme.pillBackground, pill.theme.hover)
                            : pill.theme.pillBackground
        radius: Math.min(pill.borderRadius, height / 2)
        scrim: pill.theme.pictureScrim
        imagePath: pill.customBackgroundEnabled ? pill.backgroundImagePath : ""
        blurEnabled: pill.backgroundBlurEnabled
        blurRadius: pill.backgroundBlurRadius
        offsetX: pill.backgroundOffsetX
        offsetY: pill.backgroundOffsetY
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: Math.round(pill.padding * 0.6)
        scale: Math.min(1, (pill.width - 2 * pill.padding) / Math.max(1, implicitWidth))

        SpriteView {
            id: sprite
            objectName: "spriteView"
            visible: pill.showsSprite
            anchors.verticalCenter: parent.verticalCenter
            height: Math.round(pill.thickness * 0.75)
            width: height
            frame: pill.frame
        }

        Figure {
            objectName: "spriteCpuFigure"
            visible: pill.showsSprite && !pill.vertical
            anchors.verticalCenter: parent.verticalCenter
            value: Units.percent(pill.cpuUsage)
            valueColor: pill.theme.text
            labelColor: pill.theme.secondaryText
            pixelSize: Math.round(pill.thickness * 0.38)
        }

        Figure {
            objectName: "verticalCpuFigure"
            visible: pill.vertical && !pill.showsSprite
            anchors.verticalCenter: parent.verticalCenter
            value: Units.percent(pill.cpuUsage)
            valueColor: pill.theme.text
            labelColor: pill.theme.secondaryText
            pixelSize: Math.round(pill.thickness * 0.3)
        }

        FigureView {
            id: figures
            objectName: "figureView"
            visible: !pill.vertical && !pill.showsSprite
            anchors.verticalCenter: parent.verticalCenter
            detailed: pill.displayType === pill.detailedFigures
            cpuUsage: pill.cpuUsage
            memUsage: pill.memUsage
            gpuUsage: pill.gpuUsage
            networkDown: pill.networkDown
            networkUp: pill.networkUp
            textColor: pill.theme.text
            labelColor: pill.theme.secondaryText
            pixelSize: Math.round(pill.thickness * (detailed ? 0.3 : 0.36))
        }
    }
}
