import QtQuick

// The pill in the dock: cover, title (or the lyric line being sung) over the artist, and the
// visualizer bars, on a background tinted with the cover's colour. In a vertical dock it is a
// square: the cover with the bars over it.
Item {
    id: root

    property var applet: null
    property var lyrics: null
    property DockPalette theme: DockPalette {}
    property bool vertical: false
    property real dockSize: 48

    signal leftClicked()
    signal rightClicked()
    signal doubleClicked()
    // steps > 0: the wheel turned away from the user; one step per notch.
    signal wheelTurned(int steps)

    readonly property bool hovered: mouse.containsMouse
    readonly property bool playing: applet !== null && applet.playbackStatus === "Playing"
    readonly property bool idle: !playing
    readonly property real thickness: Math.max(16, Math.round(dockSize * (vertical ? 0.8 : 0.72)))
    readonly property real padding: Math.max(2, Math.round(thickness * 0.12))
    readonly property bool showsLyricLine: applet !== null && applet.showLyrics && lyrics !== null
                                           && lyrics.currentLine !== ""
    readonly property string displayTitle: applet === null ? ""
                                           : (applet.title !== "" ? applet.title : applet.activePlayerName)

    readonly property color tint: applet !== null && applet.dominantColor.valid
                                  ? applet.dominantColor : theme.pillBase
    readonly property real backgroundAlpha: applet !== null && applet.enableTransparency
                                            ? Math.max(0.15, 1 - applet.transparencyStrength / 100) : 1
    readonly property color background: Qt.tint(theme.pillBase, Qt.rgba(tint.r, tint.g, tint.b, 0.55))
    readonly property color foreground: theme.readableOn(theme.blend(background, theme.window, backgroundAlpha))

    implicitWidth: vertical ? thickness : (applet ? applet.pillWidth : 250)
    implicitHeight: thickness

    Rectangle {
        id: backdrop
        objectName: "pillBackground"
        anchors.fill: parent
        radius: root.vertical ? root.thickness * 0.2
                              : Math.min(root.applet ? root.applet.borderRadius : 14, height / 2)
        color: Qt.rgba(root.background.r, root.background.g, root.background.b, root.backgroundAlpha)
    }

    CoverArt {
        id: cover
        objectName: "pillCover"
        visible: !(root.idle && root.applet !== null && root.applet.hideIdleAlbumArt)
        x: root.vertical ? 0 : root.padding
        y: root.vertical ? 0 : root.padding
        width: root.vertical ? root.width : root.height - 2 * root.padding
        height: root.vertical ? root.height : width
        radius: root.vertical ? backdrop.radius : Math.max(2, backdrop.radius * 0.6)
        source: root.applet ? root.applet.artUrl : ""
        placeholderColor: Qt.darker(root.background, 1.2)
        glyphColor: root.foreground
        cornerColor: "transparent"
    }

    Column {
        id: texts
        visible: !root.vertical && !(root.idle && root.applet !== null && root.applet.hideIdleSongInfo)
        anchors.verticalCenter: parent.verticalCenter
        x: cover.visible ? cover.x + cover.width + root.padding * 1.5 : root.padding * 2
        width: bars.visible ? bars.x - x - root.padding : root.width - x - root.padding * 2
        spacing: 0

        ScrollingText {
            objectName: "pillTitle"
            width: parent.width
            text: root.showsLyricLine ? root.lyrics.currentLine : root.displayTitle
            color: root.foreground
            font.pixelSize: Math.max(9, Math.round(root.thickness * 0.3))
            font.bold: !root.showsLyricLine
            running: root.playing
        }
        Text {
            objectName: "pillArtist"
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: root.applet ? root.applet.artist : ""
            visible: text !== ""
            color: root.foreground
            opacity: 0.75
            font.pixelSize: Math.max(8, Math.round(root.thickness * 0.24))
        }
    }

    VisualizerBars {
        id: bars
        objectName: "pillVisualizer"
        visible: root.applet !== null && root.applet.visualizerMode !== 0
                 && !(root.idle && root.applet.hideIdleVisualizer)
        engine: root.applet ? root.applet.visualizerEngine : null
        barCount: root.applet ? root.applet.visualizerBarCount : 5
        sensitivity: root.applet ? root.applet.visualizerSensitivity : 70
        active: root.playing
        barColor: root.foreground
        opacity: root.vertical ? 0.85 : 1
        readonly property real naturalWidth: barCount * Math.max(2, root.thickness * 0.08) * 1.4
        width: root.vertical ? root.width - 2 * root.padding
                             : Math.min(naturalWidth, root.width * 0.35)
        height: root.vertical ? root.height * 0.4 : root.height - 3 * root.padding
        x: root.vertical ? root.padding : root.width - width - root.padding * 2
        y: root.vertical ? root.height - height - root.padding : (root.height - height) / 2
    }

    Timer {
        id: singleClick
        // The platform's double-click time (styleHints is untyped for the linter).
        readonly property var styleHints: Qt.styleHints
        interval: styleHints.mouseDoubleClickInterval
        onTriggered: root.leftClicked()
    }

    MouseArea {
        id: mouse
        objectName: "pillMouseArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        // Without a double-click action a click acts at once; otherwise it waits to see.
        readonly property bool waitsForDoubleClick: root.applet !== null
                                                    && root.applet.actionDoubleClick !== "none"
        property real wheelRemainder: 0

        onClicked: mouseEvent => {
            if (mouseEvent.button === Qt.RightButton)
                root.rightClicked()
            else if (waitsForDoubleClick)
                singleClick.restart()
            else
                root.leftClicked()
        }
        onDoubleClicked: mouseEvent => {
            if (mouseEvent.button !== Qt.LeftButton || !waitsForDoubleClick)
                return
            singleClick.stop()
            root.doubleClicked()
        }
        onWheel: wheelEvent => {
            const delta = wheelEvent.angleDelta.y !== 0 ? wheelEvent.angleDelta.y : -wheelEvent.angleDelta.x
            wheelRemainder += delta
            const steps = Math.trunc(wheelRemainder / 120)
            if (steps !== 0) {
                wheelRemainder -= steps * 120
                root.wheelTurned(steps)
            }
        }
    }
}
