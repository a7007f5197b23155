pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The expanded player: a large cover on the accent colour, the track, the position, transport,
// shuffle and loop, volume, the player switcher, the lyrics and a larger visualizer.
ColumnLayout {
    id: root

    property var applet: null
    property var lyrics: null
    property DockPalette theme: DockPalette {}
    property real unit: 16

    signal settingsRequested()

    readonly property bool playing: applet !== null && applet.playbackStatus === "Playing"
    readonly property color accent: applet !== null && applet.dominantColor.valid
                                    ? applet.dominantColor : theme.accent
    readonly property color accentText: theme.readableOn(accent)
    readonly property var players: applet ? applet.playerNames : []
    // "" stands for the automatic choice.
    readonly property var switcherEntries: {
        const entries = [""]
        for (let i = 0; i < players.length; ++i)
            entries.push(players[i])
        return entries
    }

    function playerLabel(busName) {
        if (applet && busName === applet.activePlayerBus && applet.activePlayerName !== "")
            return applet.activePlayerName
        const tail = busName.replace(/^org\.mpris\.MediaPlayer2\./, "").replace(/\.instance\d+$/, "")
        return tail.charAt(0).toUpperCase() + tail.slice(1)
    }

    spacing: root.unit * 0.5

    Rectangle {
        objectName: "expandedHeader"
        Layout.fillWidth: true
        Layout.preferredHeight: root.unit * 8
        radius: root.unit * 0.6
        color: root.accent

        CoverArt {
            id: cover
            objectName: "expandedCover"
            x: root.unit * 0.6
            anchors.verticalCenter: parent.verticalCenter
            width: parent.height - root.unit * 1.2
            height: width
            radius: root.unit * 0.4
            source: root.applet ? root.applet.artUrl : ""
            placeholderColor: Qt.darker(root.accent, 1.25)
            glyphColor: root.accentText
        }
        ColumnLayout {
            anchors.left: cover.right
            anchors.leftMargin: root.unit * 0.7
            anchors.right: settingsButton.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: root.unit * 0.15

            ScrollingText {
                objectName: "expandedTitle"
                Layout.fillWidth: true
                text: root.applet ? (root.applet.title !== "" ? root.applet.title : root.applet.activePlayerName) : ""
                color: root.accentText
                font.bold: true
                font.pixelSize: root.unit * 1.05
                running: root.playing
            }
            Text {
                objectName: "expandedArtist"
                Layout.fillWidth: true
                text: root.applet ? root.applet.artist : ""
                elide: Text.ElideRight
                textFormat: Text.PlainText
                color: root.accentText
                opacity: 0.9
            }
            Text {
                objectName: "expandedAlbum"
                Layout.fillWidth: true
                text: root.applet ? root.applet.album : ""
                elide: Text.ElideRight
                textFormat: Text.PlainText
                color: root.accentText
                opacity: 0.7
                font.pixelSize: root.unit * 0.75
            }
        }
        IconButton {
            id: settingsButton
            objectName: "settingsButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: root.unit * 0.3
            width: root.unit * 1.8
            height: width
            theme: root.theme
            iconName: "settings"
            onClicked: root.settingsRequested()
        }
    }

    SeekBar {
        Layout.fillWidth: true
        applet: root.applet
        theme: root.theme
    }

    TransportControls {
        Layout.fillWidth: true
        applet: root.applet
        theme: root.theme
    }

    RowLayout {
        Layout.fillWidth: true
        IconGlyph {
            Layout.preferredWidth: root.unit
            Layout.preferredHeight: root.unit
            name: "volume"
            color: root.theme.subtext
        }
        Slider {
            id: volume
            objectName: "volumeSlider"
            Layout.fillWidth: true
            from: 0
            to: 1
            enabled: root.applet !== null && root.applet.activePlayerBus !== ""
            onMoved: root.applet.setVolume(value)

            Binding on value {
                when: !volume.pressed
                value: root.applet ? root.applet.volume : 0
            }
        }
        ComboBox {
            objectName: "playerSwitcher"
            Layout.preferredWidth: root.unit * 7.5
            visible: root.players.length > 1
            model: root.switcherEntries
            displayText: root.applet ? root.applet.activePlayerName : ""
            delegate: ItemDelegate {
                required property string modelData
                width: ListView.view ? ListView.view.width : implicitWidth
                text: modelData === "" ? qsTr("Automatic") : root.playerLabel(modelData)
            }
            onActivated: index => root.applet.selectPlayer(root.switcherEntries[index])
        }
    }

    LyricsView {
        objectName: "expandedLyrics"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: root.unit * 6
        visible: root.applet !== null && root.applet.showLyrics
        lyrics: root.lyrics
        theme: root.theme
        highlightColor: root.theme.dark ? Qt.lighter(root.accent, 1.4) : Qt.darker(root.accent, 1.2)
    }

    VisualizerBars {
        objectName: "expandedVisualizer"
        Layout.fillWidth: true
        Layout.preferredHeight: root.unit * 3
        visible: root.applet !== null && root.applet.visualizerMode !== 0
        engine: root.applet ? root.applet.visualizerEngine : null
        barCount: root.applet ? root.applet.visualizerBarCount : 5
        sensitivity: root.applet ? root.applet.visualizerSensitivity : 70
        active: root.playing && visible
        barColor: root.accent
        restLevel: 0.04
    }
}
