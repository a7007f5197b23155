import QtQuick
import org.deepin.ds 1.0
import org.deepin.ds.dock 1.0

// The media pill in the dock, with its tooltip, menu and expanded player. The applet is reached
// here only, through the attached Applet, and handed down to every view.
AppletItem {
    id: root
    objectName: "tunebead"

    // Untyped on purpose: the attached Applet is declared as a plain QObject.
    readonly property var applet: Applet
    readonly property bool vertical: Panel.position % 2 === 1
    readonly property real dockSize: Panel.rootObject ? Panel.rootObject.dockSize : 48
    readonly property bool shown: root.applet.hasActivePlayer
    readonly property int dockPosition: Panel.position

    function togglePopup() {
        if (popup.popupVisible)
            root.applet.hideExpandedPlayer()
        else
            root.applet.showExpandedPlayer()
    }
    function openSettings() {
        popupView.showSettings()
        if (!popup.popupVisible)
            root.applet.showExpandedPlayer()
    }
    function rememberDockPosition() {
        if (root.applet.dockPosition !== dockPosition)
            root.applet.setDockPosition(dockPosition)
    }

    implicitWidth: shown ? pill.implicitWidth : 0
    implicitHeight: shown ? pill.implicitHeight : 0

    onDockPositionChanged: rememberDockPosition()
    Component.onCompleted: rememberDockPosition()

    DockPalette {
        id: theme
        dark: Panel.colorTheme === Dock.Dark
    }

    LyricsModel {
        id: lyrics
        lyricsManager: root.applet.lyricsManager
        positionMs: root.applet.position / 1000
        track: root.applet.title + "\n" + root.applet.artist + "\n" + root.applet.album
    }

    // The lyrics manager takes its network settings from the interface, not from the store.
    Binding {
        target: root.applet.lyricsManager
        property: "enableNetworkLyrics"
        value: root.applet.enableNetworkLyrics
    }
    Binding {
        target: root.applet.lyricsManager
        property: "lyricsServerUrl"
        value: root.applet.lyricsServerUrl
    }

    PillActions {
        id: actions
        objectName: "pillActions"
        applet: root.applet
        onPopupToggleRequested: root.togglePopup()
        onMenuToggleRequested: menu.open()
    }

    Pill {
        id: pill
        objectName: "pill"
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
        visible: root.shown
        applet: root.applet
        lyrics: lyrics
        theme: theme
        vertical: root.vertical
        dockSize: root.dockSize

        onLeftClicked: actions.run(root.applet.actionLeftClick)
        onRightClicked: actions.run(root.applet.actionRightClick)
        onDoubleClicked: actions.run(root.applet.actionDoubleClick)
        onWheelTurned: steps => {
            if (root.applet.enableScrollControls)
                actions.turnWheel(root.applet.scrollAction, steps, root.applet.invertScrollDirection)
        }
        onHoveredChanged: {
            if (hovered && !popup.popupVisible) {
                toolTipDelay.restart()
            } else {
                toolTipDelay.stop()
                toolTip.close()
            }
        }
    }

    Timer {
        id: toolTipDelay
        interval: 500
        onTriggered: toolTip.open()
    }

    PanelToolTip {
        id: toolTip
        objectName: "pillToolTip"
        text: root.applet.artist !== "" ? root.applet.title + " — " + root.applet.artist
                                   : (root.applet.title !== "" ? root.applet.title : root.applet.activePlayerName)
        toolTipX: 0
        toolTipY: 0
    }

    PanelMenu {
        id: menu
        objectName: "pillMenu"
        implicitWidth: playerMenu.implicitWidth
        implicitHeight: playerMenu.implicitHeight
        menuX: 0
        menuY: 0

        PlayerMenu {
            id: playerMenu
            objectName: "playerMenu"
            anchors.fill: parent
            applet: root.applet
            theme: theme
            onCloseRequested: menu.close()
            onSettingsRequested: root.openSettings()
        }
    }

    PanelPopup {
        id: popup
        objectName: "expandedPopup"
        implicitWidth: popupView.implicitWidth
        implicitHeight: popupView.implicitHeight
        popupX: 0
        popupY: 0
        onPopupVisibleChanged: {
            if (popupVisible)
                return
            popupView.showPlayer()
            root.applet.hideExpandedPlayer()
        }

        PopupView {
            id: popupView
            objectName: "popupView"
            anchors.fill: parent
            applet: root.applet
            lyrics: lyrics
            theme: theme
            onPointerLeft: if (root.applet.popupHideOnLeave) popup.close()
        }
    }

    Connections {
        target: root.applet
        function onExpandedPlayerRequested() {
            toolTip.close()
            if (!popup.popupVisible)
                popup.open()
        }
        function onExpandedPlayerDismissed() {
            if (popup.popupVisible)
                popup.close()
        }
    }
}
