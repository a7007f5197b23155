import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The popup's content in the dock's colours: the expanded player, with the settings as a
// second page.
Pane {
    id: root

    property var applet: null
    property var lyrics: null
    property DockPalette theme: DockPalette {}
    property alias page: stack.currentIndex

    // The pointer went out of the popup (and stayed out a moment).
    signal pointerLeft()

    readonly property real unit: Math.max(12, metrics.height)
    readonly property int playerPage: 0
    readonly property int settingsPage: 1

    function showSettings() { stack.currentIndex = settingsPage }
    function showPlayer() { stack.currentIndex = playerPage }

    implicitWidth: unit * 23
    implicitHeight: unit * 34
    padding: unit * 0.75

    palette.window: theme.window
    palette.windowText: theme.text
    palette.base: theme.surface
    palette.alternateBase: theme.control
    palette.text: theme.text
    palette.button: theme.control
    palette.buttonText: theme.text
    palette.highlight: theme.accent
    palette.highlightedText: "white"
    palette.light: Qt.lighter(theme.control, 1.2)
    palette.midlight: Qt.lighter(theme.control, 1.1)
    palette.mid: Qt.darker(theme.control, 1.2)
    palette.dark: Qt.darker(theme.control, 1.5)
    palette.shadow: theme.separator

    background: Rectangle {
        color: root.theme.window
        radius: root.unit * 0.6
        border.color: root.theme.separator
    }

    FontMetrics { id: metrics }

    HoverHandler {
        id: hover
        onHoveredChanged: if (hovered) leaveDelay.stop(); else leaveDelay.restart()
    }
    Timer {
        id: leaveDelay
        interval: 400
        onTriggered: if (!hover.hovered) root.pointerLeft()
    }

    StackLayout {
        id: stack
        objectName: "popupStack"
        anchors.fill: parent

        ExpandedPlayer {
            objectName: "expandedPlayer"
            applet: root.applet
            lyrics: root.lyrics
            theme: root.theme
            unit: root.unit
            onSettingsRequested: root.showSettings()
        }
        SettingsPage {
            objectName: "settingsPage"
            applet: root.applet
            theme: root.theme
            unit: root.unit
            onBackRequested: root.showPlayer()
        }
    }
}
