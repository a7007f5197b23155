pragma ComponentBehavior: Bound
import QtQuick

// The pill's menu: the players to follow ("Automatic" or one of them), open or quit the
// player, hide the pill, settings.
Rectangle {
    id: root

    property var applet: null
    property DockPalette theme: DockPalette {}

    signal settingsRequested()
    signal closeRequested()

    readonly property var players: applet ? applet.playerNames : []
    // The stored choice has no change signal: read it when the menu shows, set it on a choice.
    property string selectedBus: ""
    readonly property bool automatic: selectedBus === ""
    readonly property bool hasPlayer: applet !== null && applet.activePlayerBus !== ""

    // Name to show for a bus name: the identity for the active player, else the bus name's tail.
    function playerLabel(busName) {
        if (applet && busName === applet.activePlayerBus && applet.activePlayerName !== "")
            return applet.activePlayerName
        const tail = busName.replace(/^org\.mpris\.MediaPlayer2\./, "").replace(/\.instance\d+$/, "")
        return tail.charAt(0).toUpperCase() + tail.slice(1)
    }
    function readSelection() {
        selectedBus = applet ? String(applet.getConfigValue("selectedPlayerBus", "")) : ""
    }
    function choose(busName) {
        selectedBus = busName
        applet.selectPlayer(busName)
        root.closeRequested()
    }

    Component.onCompleted: readSelection()
    onVisibleChanged: if (visible) readSelection()

    implicitWidth: Math.max(200, entries.implicitWidth + 12)
    implicitHeight: entries.implicitHeight + 12
    color: theme.surface
    radius: 8
    border.color: theme.separator

    Column {
        id: entries
        x: 6
        y: 6
        width: root.width - 12

        Text {
            x: 8
            text: qsTr("Players")
            color: root.theme.subtext
            font.pixelSize: 11
            bottomPadding: 2
        }
        MenuEntry {
            objectName: "menuAutomatic"
            width: parent.width
            theme: root.theme
            text: qsTr("Automatic")
            checkable: true
            checked: root.automatic
            onTriggered: root.choose("")
        }
        Repeater {
            objectName: "menuPlayers"
            model: root.players
            MenuEntry {
                required property string modelData
                objectName: "menuPlayer_" + modelData
                width: entries.width
                theme: root.theme
                text: root.playerLabel(modelData)
                checkable: true
                checked: !root.automatic && root.applet !== null && root.applet.activePlayerBus === modelData
                onTriggered: root.choose(modelData)
            }
        }
        Rectangle { width: parent.width; height: 1; color: root.theme.separator }
        MenuEntry {
            objectName: "menuOpenPlayer"
            width: parent.width
            theme: root.theme
            enabled: root.hasPlayer
            text: qsTr("Open Player")
            onTriggered: { root.applet.openApp(); root.closeRequested() }
        }
        MenuEntry {
            objectName: "menuQuitPlayer"
            width: parent.width
            theme: root.theme
            enabled: root.hasPlayer
            text: qsTr("Quit Player")
            onTriggered: { root.applet.closeApp(); root.closeRequested() }
        }
        MenuEntry {
            objectName: "menuHide"
            width: parent.width
            theme: root.theme
            text: qsTr("Hide")
            onTriggered: { root.applet.dismiss(); root.closeRequested() }
        }
        Rectangle { width: parent.width; height: 1; color: root.theme.separator }
        MenuEntry {
            objectName: "menuSettings"
            width: parent.width
            theme: root.theme
            text: qsTr("Settings")
            onTriggered: { root.closeRequested(); root.settingsRequested() }
        }
    }
}
