pragma ComponentBehavior: Bound
import QtQuick

// The spectrum bars: heights from the engine's frames, a peak mark above each bar. Frames are
// taken only while `active`, so a paused pill renders nothing.
Item {
    id: root

    property var engine: null
    property int barCount: 5
    property bool active: false
    // Sensitivity in percent; 70 shows the engine's levels as they are.
    property int sensitivity: 70
    property color barColor: "white"
    property bool showPeaks: true
    property real spacing: Math.max(1, width / Math.max(1, barCount) * 0.3)
    property real restLevel: 0.08

    property var levels: []
    property var peaks: []

    readonly property real gain: Math.max(0.1, sensitivity / 70)
    readonly property real barWidth: Math.max(1, (width - spacing * (barCount - 1)) / Math.max(1, barCount))

    function levelAt(index) {
        const value = index < levels.length ? levels[index] * gain : 0
        return Math.max(restLevel, Math.min(1, value))
    }
    function peakAt(index) {
        return index < peaks.length ? Math.min(1, peaks[index]) : 0
    }
    function takeFrame(bars) {
        levels = bars
        peaks = showPeaks && engine ? engine.peakData : []
    }

    onActiveChanged: if (!active) { levels = []; peaks = [] }

    Connections {
        target: root.engine
        enabled: root.active && root.visible
        function onDataUpdated(bars) { root.takeFrame(bars) }
    }

    Repeater {
        objectName: "visualizerBarRepeater"
        model: root.barCount

        Item {
            required property int index
            x: index * (root.barWidth + root.spacing)
            width: root.barWidth
            height: root.height

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: Math.max(1, parent.height * root.levelAt(parent.index))
                radius: Math.min(width / 2, 2)
                color: root.barColor
            }
            Rectangle {
                visible: root.showPeaks && root.active && root.peakAt(parent.index) > 0
                y: Math.min(parent.height - height,
                            (1 - root.peakAt(parent.index) * root.levelAt(parent.index)) * parent.height - height - 1)
                width: parent.width
                height: Math.max(1, Math.min(3, parent.width * 0.4))
                radius: height / 2
                color: root.barColor
                opacity: 0.6
            }
        }
    }
}
