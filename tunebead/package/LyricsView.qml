pragma ComponentBehavior: Bound
import QtQuick

// Synced lyrics of the expanded player: the lines scroll with the position and the current
// one stands out; a loading state and "No lyrics found" take their place otherwise.
Item {
    id: root

    property var lyrics: null
    property DockPalette theme: DockPalette {}
    property color highlightColor: theme.accent

    readonly property bool loading: lyrics !== null && lyrics.loading && !lyrics.found
    readonly property bool empty: lyrics === null || (!lyrics.loading && !lyrics.found)

    ListView {
        id: list
        objectName: "lyricsList"
        anchors.fill: parent
        clip: true
        visible: root.lyrics !== null && root.lyrics.found
        model: root.lyrics ? root.lyrics.lines : []
        currentIndex: root.lyrics ? root.lyrics.currentIndex : -1
        highlightFollowsCurrentItem: true
        highlightRangeMode: ListView.ApplyRange
        preferredHighlightBegin: height / 2 - 16
        preferredHighlightEnd: height / 2 + 16
        highlightMoveDuration: 400
        interactive: true
        spacing: 6

        delegate: Text {
            required property var modelData
            required property int index
            readonly property bool current: index === list.currentIndex
            width: list.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: modelData.text
            color: current ? root.highlightColor : root.theme.subtext
            font.bold: current
            font.pixelSize: current ? 16 : 14
        }
    }

    Text {
        objectName: "lyricsStatus"
        anchors.centerIn: parent
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: root.loading || root.empty
        color: root.theme.subtext
        text: root.loading ? qsTr("Loading lyrics…") : qsTr("No lyrics found")
    }
}
