import QtQuick

// The lines of the playing track as the lyrics client holds them (from a file or, when there is
// none, from the lyrics server), with the line being sung at `positionMs`.
QtObject {
    id: root

    property var lyricsManager: null
    property real positionMs: 0
    // Changes with every track, so lines of the previous one are dropped.
    property string track: ""

    property var lines: []
    property bool networkLoading: false

    readonly property var client: lyricsManager ? lyricsManager.lyricsClient : null
    readonly property var networkClient: lyricsManager ? lyricsManager.networkLyricsClient : null
    readonly property bool loading: (client !== null && client.isLoading) || networkLoading
    readonly property bool found: lines.length > 0
    readonly property int currentIndex: indexAt(positionMs)
    readonly property string currentLine: currentIndex >= 0 ? lines[currentIndex].text : ""

    // Index of the last line starting at or before the position, -1 before the first line.
    function indexAt(ms) {
        let low = 0
        let high = lines.length - 1
        let result = -1
        while (low <= high) {
            const middle = (low + high) >> 1
            if (lines[middle].time <= ms) {
                result = middle
                low = middle + 1
            } else {
                high = middle - 1
            }
        }
        return result
    }

    function readLocal() {
        if (!client)
            return
        const count = client.lineCount()
        const result = []
        for (let i = 0; i < count; ++i)
            result.push({ "time": client.startTimeAt(i), "text": client.lineAt(i) })
        lines = result
    }

    onTrackChanged: readLocal()
    onLyricsManagerChanged: readLocal()

    readonly property Connections clientWatch: Connections {
        target: root.client
        function onHasLyricsChanged() { root.readLocal() }
    }

    readonly property Connections networkWatch: Connections {
        target: root.networkClient
        function onIsLoadingChanged() { root.networkLoading = root.networkClient.isLoading }
    }
}
