import QtQuick
import QtTest
import "../../../tunebead/package"

// The package's components alone, each with a recording stand-in for the applet: the action
// tables, the current lyric line, the time and folder helpers.
Item {
    id: top
    width: 400
    height: 300

    QtObject {
        id: recorder
        property var calls: []
        property real volume: 0.5
        function record(call) { calls = calls.concat([call]) }
        function playPause() { record("playPause") }
        function next() { record("next") }
        function previous() { record("previous") }
        function raisePlayer() { record("raisePlayer") }
        function setVolume(value) { record("setVolume " + value.toFixed(2)) }
        function seek(offset) { record("seek " + offset) }
    }

    PillActions { id: actions; applet: recorder }
    LyricsModel { id: lyrics }
    SeekBar { id: seekBar }
    FolderChooser { id: chooser }

    SignalSpy { id: popupSpy; target: actions; signalName: "popupToggleRequested" }
    SignalSpy { id: menuSpy; target: actions; signalName: "menuToggleRequested" }

    TestCase {
        name: "PillActions"

        function init() {
            recorder.calls = []
            recorder.volume = 0.5
            popupSpy.clear()
            menuSpy.clear()
        }

        function test_click_data() {
            return [
                { tag: "play_pause", call: "playPause" },
                { tag: "next", call: "next" },
                { tag: "previous", call: "previous" },
                { tag: "raise_player", call: "raisePlayer" },
                { tag: "toggle_popup", popups: 1 },
                { tag: "toggle_menu", menus: 1 },
                { tag: "none" }
            ]
        }
        function test_click(data) {
            verify(actions.run(data.tag))
            compare(recorder.calls, data.call ? [data.call] : [])
            compare(popupSpy.count, data.popups || 0)
            compare(menuSpy.count, data.menus || 0)
        }

        function test_unknownActionDoesNothing() {
            verify(!actions.run("explode"))
            verify(!actions.run(""))
            compare(recorder.calls, [])
        }

        function test_wheel_data() {
            return [
                { tag: "track away", action: "track", steps: 1, call: "next" },
                { tag: "track towards", action: "track", steps: -1, call: "previous" },
                { tag: "track inverted", action: "track", steps: 1, inverted: true, call: "previous" },
                { tag: "volume away", action: "volume", steps: 1, call: "setVolume 0.55" },
                { tag: "volume two notches", action: "volume", steps: -2, call: "setVolume 0.40" },
                { tag: "volume inverted", action: "volume", steps: 1, inverted: true, call: "setVolume 0.45" },
                { tag: "seek away", action: "seek", steps: 1, call: "seek 5000000" },
                { tag: "seek inverted", action: "seek", steps: 2, inverted: true, call: "seek -10000000" }
            ]
        }
        function test_wheel(data) {
            verify(actions.turnWheel(data.action, data.steps, data.inverted === true))
            compare(recorder.calls, [data.call])
        }

        function test_volumeStaysInRange_data() {
            return [
                { tag: "full", volume: 0.98, steps: 3, call: "setVolume 1.00" },
                { tag: "silent", volume: 0.02, steps: -3, call: "setVolume 0.00" }
            ]
        }
        function test_volumeStaysInRange(data) {
            recorder.volume = data.volume
            actions.turnWheel("volume", data.steps, false)
            compare(recorder.calls, [data.call])
        }

        function test_unknownWheelActionDoesNothing() {
            verify(!actions.turnWheel("spin", 1, false))
            verify(!actions.turnWheel("track", 0, false))
            compare(recorder.calls, [])
        }
    }

    TestCase {
        name: "LyricsModel"

        function test_currentLine_data() {
            return [
                { tag: "before the first", at: 500, index: -1, line: "" },
                { tag: "on the first", at: 1000, index: 0, line: "one" },
                { tag: "between", at: 2500, index: 2, line: "two again" },
                { tag: "after the last", at: 99000, index: 3, line: "three" }
            ]
        }
        function test_currentLine(data) {
            lyrics.lines = [{ "time": 1000, "text": "one" }, { "time": 2000, "text": "two" },
                            { "time": 2000, "text": "two again" }, { "time": 3000, "text": "three" }]
            lyrics.positionMs = data.at
            compare(lyrics.currentIndex, data.index)
            compare(lyrics.currentLine, data.line)
        }
    }

    TestCase {
        name: "Helpers"

        function test_formatTime_data() {
            return [
                { tag: "zero", us: 0, text: "0:00" },
                { tag: "seconds", us: 9500000, text: "0:09" },
                { tag: "minutes", us: 215000000, text: "3:35" },
                { tag: "hours", us: 3725000000, text: "1:02:05" },
                { tag: "negative", us: -5000000, text: "0:00" }
            ]
        }
        function test_formatTime(data) {
            compare(seekBar.formatTime(data.us), data.text)
        }

        function test_folderSuggestions() {
            compare(chooser.ancestors("/home/u/Music/"), ["/home/u/Music", "/home/u", "/home"])
            compare(chooser.ancestors("relative/path"), [])
            compare(chooser.localPath("file:///home/u/My%20Music/a.flac"), "/home/u/My Music/a.flac")
            compare(chooser.localPath("https://example.org/a.png"), "")
            chooser.hints = ["file:///srv/music/album/song.flac", "/srv/music/album/cover.png"]
            compare(chooser.suggestions(), ["/srv/music/album", "/srv/music", "/srv"])
        }
    }
}
