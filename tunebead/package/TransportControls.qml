import QtQuick
import QtQuick.Layouts

// Shuffle, previous, play/pause, next and loop; each button follows the player's capability.
RowLayout {
    id: root

    property var applet: null
    property DockPalette theme: DockPalette {}

    readonly property bool playing: applet !== null && applet.playbackStatus === "Playing"
    readonly property string loopStatus: applet ? applet.loopStatus : ""
    // The order a click on the loop button walks through.
    readonly property var nextLoopStatus: ({ "None": "Playlist", "Playlist": "Track", "Track": "None" })

    spacing: 8

    IconButton {
        objectName: "shuffleButton"
        theme: root.theme
        iconName: "shuffle"
        checkable: false
        checked: root.applet !== null && root.applet.shuffle
        enabled: root.applet !== null && root.applet.activePlayerBus !== ""
        onClicked: root.applet.setShuffle(!root.applet.shuffle)
    }
    Item { Layout.fillWidth: true }
    IconButton {
        objectName: "previousButton"
        theme: root.theme
        iconName: "previous"
        enabled: root.applet !== null && root.applet.canGoPrevious
        onClicked: root.applet.previous()
    }
    IconButton {
        objectName: "playPauseButton"
        theme: root.theme
        prominent: true
        iconName: root.playing ? "pause" : "play"
        enabled: root.applet !== null && (root.playing ? root.applet.canPause : root.applet.canPlay)
        onClicked: root.applet.playPause()
    }
    IconButton {
        objectName: "nextButton"
        theme: root.theme
        iconName: "next"
        enabled: root.applet !== null && root.applet.canGoNext
        onClicked: root.applet.next()
    }
    Item { Layout.fillWidth: true }
    IconButton {
        objectName: "loopButton"
        theme: root.theme
        iconName: root.loopStatus === "Track" ? "loopTrack" : "loop"
        checked: root.loopStatus === "Track" || root.loopStatus === "Playlist"
        // A player without a loop status does not support looping.
        enabled: root.loopStatus in root.nextLoopStatus
        onClicked: root.applet.setLoopStatus(root.nextLoopStatus[root.loopStatus])
    }
}
