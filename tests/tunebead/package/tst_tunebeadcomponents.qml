import QtQuick
import QtTest
import "../../../tunebead/package"

// The package's components alone, each with a recording stand-in for the applet: the action
// tables, the lyrics model, the time and folder helpers.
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

        function test_parse_data() {
            return [
                { tag: "centiseconds", text: "[00:05.20]Hello\n[00:07.00]World",
                  lines: [[5200, "Hello"], [7000, "World"]] },
                { tag: "milliseconds", text: "[01:02.500]Late", lines: [[62500, "Late"]] },
                { tag: "no fraction", text: "[00:03]Plain", lines: [[3000, "Plain"]] },
                { tag: "several tags", text: "[00:09.00][00:01.00]Chorus",
                  lines: [[1000, "Chorus"], [9000, "Chorus"]] },
                { tag: "tags and blanks skipped", text: "[ar:Someone]\n\n[00:02.00]\n[00:04.00] Words \r\n",
                  lines: [[4000, "Words"]] },
                { tag: "plain text", text: "no tags at all", lines: [] }
            ]
        }
        function test_parse(data) {
            const parsed = lyrics.parseLrc(data.text)
            compare(parsed.map(line => [line.time, line.text]), data.lines)
        }

        function test_currentLine_data() {
            return [
                { tag: "before the first", at: 500, index: -1, line: "" },
                { tag: "on the first", at: 1000, index: 0, line: "one" },
                { tag: "between", at: 2500, index: 2, line: "two again" },
                { tag: "after the last", at: 99000, index: 3, line: "three" }
            ]
        }
        function test_currentLine(data) {
            lyrics.lines = lyrics.parseLrc("[00:01.00]one\n[00:02.00]two\n[00:02.00]two again\n[00:03.00]three")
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
