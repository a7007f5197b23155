import QtQuick

// The lines of the playing track, from the local lyrics client or, when it finds none, from the
// network client's LRC text, with the line being sung at `positionMs`.
QtObject {
    id: root

    property var lyricsManager: null
    property real positionMs: 0
    // Changes with every track, so lines of the previous one are dropped.
    property string track: ""

    property var lines: []
    property bool networkLoading: false
    property bool networkFailed: false

    readonly property var localClient: lyricsManager ? lyricsManager.lyricsClient : null
    readonly property var networkClient: lyricsManager ? lyricsManager.networkLyricsClient : null
    readonly property bool loading: (localClient !== null && localClient.isLoading) || networkLoading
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
        if (!localClient)
            return
        const count = localClient.lineCount()
        const result = []
        for (let i = 0; i < count; ++i)
            result.push({ "time": localClient.startTimeAt(i), "text": localClient.lineAt(i) })
        networkFailed = false
        lines = result
    }

    // LRC text: every [mm:ss.xx] tag of a line starts that line's text; other tags are skipped.
    function parseLrc(text) {
        const tag = /\[(\d{1,3}):(\d{1,2})(?:[.:](\d{1,3}))?\]/g
        const result = []
        for (const raw of text.split("\n")) {
            const row = raw.trim()
            const times = []
            let match
            let rest = 0
            tag.lastIndex = 0
            while ((match = tag.exec(row)) !== null && match.index === rest) {
                const fraction = match[3] ? Number("0." + match[3]) * 1000 : 0
                times.push(Number(match[1]) * 60000 + Number(match[2]) * 1000 + Math.round(fraction))
                rest = tag.lastIndex
            }
            const words = row.slice(rest).trim()
            if (words.length === 0)
                continue
            for (const time of times)
                result.push({ "time": time, "text": words, "order": result.length })
        }
        // The engine's sort is not stable: equal times keep file order through "order".
        result.sort((a, b) => a.time - b.time || a.order - b.order)
        return result
    }

    onTrackChanged: readLocal()
    onLyricsManagerChanged: readLocal()

    readonly property Connections localWatch: Connections {
        target: root.localClient
        function onHasLyricsChanged() { root.readLocal() }
    }

    readonly property Connections networkWatch: Connections {
        target: root.networkClient
        function onIsLoadingChanged() { root.networkLoading = root.networkClient.isLoading }
        function onLyricsFetched(lrcContent) {
            if (root.lines.length === 0)
                root.lines = root.parseLrc(lrcContent)
        }
        function onFetchError(error) { root.networkFailed = true }
    }
}
