import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Every media setting with a fitting control, and "Reset All Settings".
ColumnLayout {
    id: root

    property var applet: null
    property DockPalette theme: DockPalette {}
    property real unit: 16

    signal backRequested()

    readonly property bool cavaAvailable: applet !== null && applet.cavaAvailable
    readonly property var clickChoices: [
        { "value": "play_pause", "label": qsTr("Play or pause") },
        { "value": "next", "label": qsTr("Next track") },
        { "value": "previous", "label": qsTr("Previous track") },
        { "value": "toggle_popup", "label": qsTr("Open or close the player") },
        { "value": "toggle_menu", "label": qsTr("Open or close the menu") },
        { "value": "raise_player", "label": qsTr("Show the player's window") },
        { "value": "none", "label": qsTr("Do nothing") }
    ]
    readonly property var scrollChoices: [
        { "value": "track", "label": qsTr("Change track") },
        { "value": "volume", "label": qsTr("Change volume") },
        { "value": "seek", "label": qsTr("Seek") }
    ]
    readonly property var visualizerChoices: [
        { "value": 0, "label": qsTr("Off") },
        { "value": 1, "label": qsTr("Bouncing bars") },
        { "value": 2, "label": qsTr("Turbine") },
        { "value": 3, "label": qsTr("Live audio (cava)"), "available": cavaAvailable }
    ]
    readonly property var folderHints: {
        const client = applet && applet.lyricsManager ? applet.lyricsManager.lyricsClient : null
        const hints = []
        if (client && client.musicFilePath !== "")
            hints.push(client.musicFilePath)
        if (applet && applet.artUrl !== "")
            hints.push(applet.artUrl)
        return hints
    }
    // "", "checking", "ok" or "failed".
    property string serverCheck: ""

    function verifyServer() {
        serverCheck = "checking"
        applet.verifyServerConnection(serverField.text.trim(), ok => { root.serverCheck = ok ? "ok" : "failed" })
    }

    spacing: root.unit * 0.4

    RowLayout {
        Layout.fillWidth: true
        IconButton {
            objectName: "settingsBackButton"
            theme: root.theme
            iconName: "back"
            onClicked: root.backRequested()
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Settings")
            color: root.theme.text
            font.bold: true
            font.pixelSize: root.unit * 1.1
        }
    }

    ScrollView {
        id: scroller
        objectName: "settingsScroll"
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        clip: true

        // A column, not a layout: rows with wrapping labels grow with their width.
        Column {
            width: scroller.availableWidth
            spacing: root.unit * 0.5

            SectionTitle { width: parent.width; theme: root.theme; text: qsTr("Pill") }
            SettingSwitch { width: parent.width; applet: root.applet; theme: root.theme; key: "alwaysShowPill"; text: qsTr("Keep showing the last track when the player quits") }
            SettingSlider { width: parent.width; applet: root.applet; theme: root.theme; key: "pillWidth"; text: qsTr("Width"); from: 120; to: 480; stepSize: 10; unitSuffix: " px" }
            SettingSlider { width: parent.width; applet: root.applet; theme: root.theme; key: "borderRadius"; text: qsTr("Corner radius"); from: 0; to: 30; stepSize: 1; unitSuffix: " px" }
            SettingSwitch { width: parent.width; applet: root.applet; theme: root.theme; key: "enableTransparency"; text: qsTr("Translucent background") }
            SettingSlider { width: parent.width; applet: root.applet; theme: root.theme; key: "transparencyStrength"; text: qsTr("Translucency"); from: 0; to: 100; stepSize: 5; unitSuffix: " %"; enabled: root.applet !== null && root.applet.enableTransparency }
            SettingSwitch { width: parent.width; applet: root.applet; theme: root.theme; key: "hideIdleAlbumArt"; text: qsTr("Hide the cover while nothing plays") }
            SettingSwitch { width: parent.width; applet: root.applet; theme: root.theme; key: "hideIdleSongInfo"; text: qsTr("Hide the title while nothing plays") }
            SettingSwitch { width: parent.width; applet: root.applet; theme: root.theme; key: "hideIdleVisualizer"; text: qsTr("Hide the visualizer while nothing plays") }

            SectionTitle { width: parent.width; theme: root.theme; text: qsTr("Mouse") }
            SettingChoice { width: parent.width; applet: root.applet; theme: root.theme; key: "actionLeftClick"; text: qsTr("Left click"); choices: root.clickChoices }
            SettingChoice { width: parent.width; applet: root.applet; theme: root.theme; key: "actionRightClick"; text: qsTr("Right click"); choices: root.clickChoices }
            SettingChoice { width: parent.width; applet: root.applet; theme: root.theme; key: "actionDoubleClick"; text: qsTr("Double click"); choices: root.clickChoices }
            SettingSwitch { width: parent.width; applet: root.applet; theme: root.theme; key: "enableScrollControls"; text: qsTr("Control the player with the wheel") }
            SettingChoice { width: parent.width; applet: root.applet; theme: root.theme; key: "scrollAction"; text: qsTr("Wheel"); choices: root.scrollChoices; enabled: root.applet !== null && root.applet.enableScrollControls }
            SettingSwitch { width: parent.width; applet: root.applet; theme: root.theme; key: "invertScrollDirection"; text: qsTr("Reverse the wheel direction"); enabled: root.applet !== null && root.applet.enableScrollControls }
            SettingSwitch { width: parent.width; applet: root.applet; theme: root.theme; key: "popupHideOnLeave"; text: qsTr("Close the player when the pointer leaves it") }

            SectionTitle { width: parent.width; theme: root.theme; text: qsTr("Visualizer") }
            SettingChoice { width: parent.width; applet: root.applet; theme: root.theme; key: "visualizerMode"; text: qsTr("Style"); choices: root.visualizerChoices }
            Text {
                objectName: "cavaHint"
                width: parent.width
                visible: !root.cavaAvailable
                wrapMode: Text.Wrap
                color: root.theme.subtext
                font.pixelSize: root.unit * 0.75
                text: qsTr("Live audio needs the program cava, which is not installed.")
            }
            SettingSlider { width: parent.width; applet: root.applet; theme: root.theme; key: "visualizerBarCount"; text: qsTr("Bars"); from: 4; to: 64; stepSize: 1 }
            SettingSlider { width: parent.width; applet: root.applet; theme: root.theme; key: "visualizerSensitivity"; text: qsTr("Sensitivity"); from: 10; to: 100; stepSize: 5; unitSuffix: " %" }

            SectionTitle { width: parent.width; theme: root.theme; text: qsTr("Lyrics") }
            SettingSwitch { width: parent.width; applet: root.applet; theme: root.theme; key: "showLyrics"; text: qsTr("Show lyrics") }
            Text { width: parent.width; text: qsTr("Music folder"); color: root.theme.text }
            FolderChooser {
                width: parent.width
                theme: root.theme
                folder: root.applet ? root.applet.musicDirectory : ""
                hints: root.folderHints
                onChosen: path => root.applet.setConfigValue("musicDirectory", path)
            }
            SettingSwitch { width: parent.width; applet: root.applet; theme: root.theme; key: "enableNetworkLyrics"; text: qsTr("Look up lyrics on a server") }
            Text { width: parent.width; text: qsTr("Lyrics server"); color: root.theme.text }
            RowLayout {
                width: parent.width
                TextField {
                    id: serverField
                    objectName: "lyricsServerField"
                    Layout.fillWidth: true
                    text: root.applet ? root.applet.lyricsServerUrl : ""
                    placeholderText: qsTr("Server address, such as https://…")
                    onEditingFinished: if (root.applet && text.trim() !== root.applet.lyricsServerUrl)
                                           root.applet.setConfigValue("lyricsServerUrl", text.trim())
                }
                Button {
                    objectName: "verifyServerButton"
                    text: qsTr("Verify")
                    enabled: serverField.text.trim() !== "" && root.serverCheck !== "checking"
                    onClicked: root.verifyServer()
                }
            }
            Text {
                objectName: "verifyResult"
                width: parent.width
                visible: root.serverCheck !== ""
                color: root.serverCheck === "failed" ? "#d9534f" : root.theme.subtext
                text: ({ "checking": qsTr("Checking…"), "ok": qsTr("The server answers."),
                         "failed": qsTr("The server cannot be reached."), "": "" })[root.serverCheck]
            }

            Button {
                objectName: "resetAllButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Reset All Settings")
                onClicked: root.applet.resetAllSettings()
            }
        }
    }
}
