import QtQuick
import QtTest
import org.deepin.ds.dock 1.0
import TunebeadTest 1.0

// The media pill's QML with the real plugin, in the preview host's modules, following the
// scriptable test player on the test's private bus.
Item {
    id: top
    width: 900
    height: 700

    readonly property string pluginId: "org.deepin.ds.dock.tunebead"
    readonly property string trackId: "/org/tunebead/track/1"

    PlayerControl { id: player }
    // Frames the window prepares, counted on the GUI thread whichever render loop runs.
    Item {
        id: frames
        property int count: 0
        Connections {
            target: top.Window.window
            function onAfterAnimating() { ++frames.count }
        }
    }
    HomeFixture { id: home }

    TestCase {
        id: test
        name: "TunebeadUi"
        when: windowShown

        property var item: null
        property var applet: null

        function child(name) {
            const found = findChild(item, name)
            verify(found, "no item named " + name)
            return found
        }
        function track(extra) {
            const base = { "title": "Daybreak", "artist": "The Testers", "album": "Fixtures",
                           "length": 200000000 }
            for (const key in extra)
                base[key] = extra[key]
            return base
        }
        // Starts the player with a track, loads the applet and waits until the pill shows it.
        function bringUp(status, extra, position) {
            verify(player.start("ui", status || "Playing"))
            verify(player.setTrack(track(extra || {})))
            verify(player.setProperties({ "Position": position || 0 }, false))
            item = previewHost.loadApplet(top.pluginId, top)
            verify(item, previewHost.errorString)
            applet = previewHost.applet(top.pluginId)
            tryCompare(applet, "title", "Daybreak", 5000)
            tryCompare(child("pill"), "visible", true)
            verify(player.clearCommands())
        }
        function setting(key, value) {
            applet.setConfigValue(key, value)
            tryCompare(applet, key, value)
        }
        function tryCommand(command) {
            tryVerify(() => player.commands().indexOf(command) >= 0, 3000,
                      "the player never received " + command + "; it got: " + player.commands())
        }
        function pillCentre() {
            const pill = child("pill")
            return { "item": pill, "x": pill.width / 2, "y": pill.height / 2 }
        }

        function cleanup() {
            if (applet)
                applet.resetAllSettings()
            previewHost.unloadApplet(top.pluginId)
            previewHost.position = Dock.Bottom
            item = null
            applet = null
            player.quit()
            home.remove("Music/Daybreak.lrc")
        }

        function test_titleAndArtist() {
            bringUp("Playing")
            compare(child("pillTitle").text, "Daybreak")
            compare(child("pillArtist").text, "The Testers")
            compare(child("pillToolTip").text, "Daybreak — The Testers")
        }

        function test_lyricLineReplacesTitle() {
            verify(home.writeText("Music/Daybreak.lrc",
                                  "[00:01.00]First light\n[00:10.00]Second light\n[01:00.00]Noon\n"))
            bringUp("Playing", {}, 12000000)
            tryCompare(child("pillTitle"), "text", "Second light", 5000)
            compare(child("pillArtist").text, "The Testers")

            setting("showLyrics", false)
            tryCompare(child("pillTitle"), "text", "Daybreak")
        }

        function test_playPauseButton() {
            bringUp("Playing")
            applet.showExpandedPlayer()
            tryCompare(child("expandedPopup"), "popupVisible", true)
            const button = child("playPauseButton")
            verify(button.enabled)
            mouseClick(button)
            tryCommand("PlayPause")

            verify(player.setProperties({ "CanPause": false }))
            tryCompare(button, "enabled", false)
            verify(player.clearCommands())
            mouseClick(button)
            wait(300)
            compare(player.commands().indexOf("PlayPause"), -1)
        }

        function test_seekSlider() {
            bringUp("Paused")
            applet.showExpandedPlayer()
            tryCompare(child("expandedPopup"), "popupVisible", true)
            const slider = child("seekSlider")
            tryCompare(slider, "enabled", true)
            compare(slider.to, 200000000)

            // Dragged past the end, the handle asks for the track's last microsecond.
            const y = slider.height / 2
            mousePress(slider, slider.width / 2, y)
            mouseMove(slider, slider.width + 40, y)
            mouseRelease(slider, slider.width + 40, y)
            tryCommand("SetPosition " + top.trackId + " 200000000")

            // A click a quarter along asks for about 50 s, in whole microseconds.
            verify(player.clearCommands())
            mouseClick(slider, slider.leftPadding + slider.availableWidth / 4, slider.height / 2)
            tryVerify(() => player.commands().length === 1)
            const parts = player.commands()[0].split(" ")
            compare(parts.slice(0, 2), ["SetPosition", top.trackId])
            const asked = Number(parts[2])
            verify(Number.isInteger(asked) && Math.abs(asked - 50000000) < 4000000, "asked " + asked)

            verify(player.setProperties({ "CanSeek": false }))
            tryCompare(slider, "enabled", false)
        }

        function test_clickActions_data() {
            return [
                { tag: "left play_pause", key: "actionLeftClick", value: "play_pause", command: "PlayPause" },
                { tag: "left next", key: "actionLeftClick", value: "next", command: "Next" },
                { tag: "left previous", key: "actionLeftClick", value: "previous", command: "Previous" },
                { tag: "left raise_player", key: "actionLeftClick", value: "raise_player", command: "Raise" },
                { tag: "left toggle_popup", key: "actionLeftClick", value: "toggle_popup", popup: true },
                { tag: "left toggle_menu", key: "actionLeftClick", value: "toggle_menu", menu: true },
                { tag: "left none", key: "actionLeftClick", value: "none" },
                { tag: "right play_pause", key: "actionRightClick", value: "play_pause", command: "PlayPause" },
                { tag: "right next", key: "actionRightClick", value: "next", command: "Next" },
                { tag: "right toggle_popup", key: "actionRightClick", value: "toggle_popup", popup: true },
                { tag: "right toggle_menu", key: "actionRightClick", value: "toggle_menu", menu: true },
                { tag: "right none", key: "actionRightClick", value: "none" },
                { tag: "double raise_player", key: "actionDoubleClick", value: "raise_player", command: "Raise" },
                { tag: "double previous", key: "actionDoubleClick", value: "previous", command: "Previous" },
                { tag: "double toggle_popup", key: "actionDoubleClick", value: "toggle_popup", popup: true },
                { tag: "double toggle_menu", key: "actionDoubleClick", value: "toggle_menu", menu: true }
            ]
        }
        function test_clickActions(data) {
            bringUp("Playing")
            // Clicks of the other kinds do nothing, so only the row's click can act.
            for (const key of ["actionLeftClick", "actionRightClick", "actionDoubleClick"])
                setting(key, key === data.key ? data.value : "none")
            menuSpy.target = child("pillMenu")
            menuSpy.clear()
            const at = pillCentre()
            if (data.key === "actionDoubleClick")
                mouseDoubleClickSequence(at.item, at.x, at.y)
            else
                mouseClick(at.item, at.x, at.y,
                           data.key === "actionRightClick" ? Qt.RightButton : Qt.LeftButton)

            if (data.command)
                tryCommand(data.command)
            if (data.popup)
                tryCompare(child("expandedPopup"), "popupVisible", true)
            if (data.menu)
                tryCompare(menuSpy, "count", 1)
            if (!data.command && !data.popup && !data.menu) {
                wait(Qt.styleHints.mouseDoubleClickInterval + 200)
                compare(player.commands(), [])
                compare(child("expandedPopup").popupVisible, false)
                compare(menuSpy.count, 0)
            }
            if (data.command) {
                // One click, one command: a double click is not also two single ones.
                wait(Qt.styleHints.mouseDoubleClickInterval + 100)
                compare(player.commands(), [data.command])
            }
        }

        function test_popupTogglesBack() {
            bringUp("Playing")
            setting("actionLeftClick", "toggle_popup")
            setting("actionDoubleClick", "none")
            const at = pillCentre()
            mouseClick(at.item, at.x, at.y)
            tryCompare(child("expandedPopup"), "popupVisible", true)
            mouseClick(at.item, at.x, at.y)
            tryCompare(child("expandedPopup"), "popupVisible", false)
        }

        function test_wheel_data() {
            const up = 120
            const down = -120
            return [
                { tag: "track up", action: "track", delta: up, command: "Next" },
                { tag: "track down", action: "track", delta: down, command: "Previous" },
                { tag: "track up inverted", action: "track", delta: up, invert: true, command: "Previous" },
                { tag: "track down inverted", action: "track", delta: down, invert: true, command: "Next" },
                { tag: "volume up", action: "volume", delta: up, command: "Set org.mpris.MediaPlayer2.Player Volume 0.8" },
                { tag: "volume down inverted", action: "volume", delta: down, invert: true, command: "Set org.mpris.MediaPlayer2.Player Volume 0.8" },
                { tag: "volume down", action: "volume", delta: down, command: "Set org.mpris.MediaPlayer2.Player Volume 0.7" },
                { tag: "seek up", action: "seek", delta: up, command: "Seek 5000000" },
                { tag: "seek down", action: "seek", delta: down, command: "Seek -5000000" },
                { tag: "seek up inverted", action: "seek", delta: up, invert: true, command: "Seek -5000000" },
                { tag: "controls off", action: "track", delta: up, off: true }
            ]
        }
        function test_wheel(data) {
            bringUp("Playing")
            setting("scrollAction", data.action)
            setting("invertScrollDirection", data.invert === true)
            setting("enableScrollControls", data.off !== true)
            const at = pillCentre()
            mouseWheel(at.item, at.x, at.y, 0, data.delta)
            if (data.command) {
                tryCommand(data.command)
                compare(player.commands().length, 1)
            } else {
                wait(300)
                compare(player.commands(), [])
            }
        }

        function test_hideFromMenu() {
            bringUp("Playing")
            const at = pillCentre()
            mouseClick(at.item, at.x, at.y, Qt.RightButton)
            const hide = child("menuHide")
            tryVerify(() => hide.visible && hide.width > 0)
            mouseClick(hide)
            tryCompare(child("pill"), "visible", false)
            compare(applet.hasActivePlayer, false)
            compare(item.implicitWidth, 0)
        }

        function test_hideIdleParts_data() {
            return [
                { tag: "album art", key: "hideIdleAlbumArt", part: "pillCover" },
                { tag: "song info", key: "hideIdleSongInfo", part: "pillTitle" },
                { tag: "visualizer", key: "hideIdleVisualizer", part: "pillVisualizer" }
            ]
        }
        function test_hideIdleParts(data) {
            bringUp("Paused")
            const part = child(data.part)
            tryVerify(() => part.visible, 1000, "shown while paused before the setting")
            setting(data.key, true)
            tryVerify(() => !part.visible, 1000, "hidden while paused")
            verify(player.setStatus("Playing"))
            tryVerify(() => part.visible, 3000, "shown again while playing")
        }

        function test_menuChoosesPlayer() {
            bringUp("Playing")
            const at = pillCentre()
            mouseClick(at.item, at.x, at.y, Qt.RightButton)
            const entries = child("menuPlayers")
            compare(entries.count, 1)
            const entry = entries.itemAt(0)
            compare(entry.objectName, "menuPlayer_" + player.busName)
            tryVerify(() => entry.visible && entry.width > 0)
            compare(entry.text, "Test Player")
            mouseClick(entry)
            tryCompare(applet, "activePlayerBus", player.busName)
            compare(applet.getConfigValue("selectedPlayerBus", ""), player.busName)

            mouseClick(at.item, at.x, at.y, Qt.RightButton)
            const automatic = child("menuAutomatic")
            tryVerify(() => automatic.visible && automatic.width > 0)
            mouseClick(automatic)
            tryVerify(() => applet.getConfigValue("selectedPlayerBus", "x") === "")
        }

        function test_settingsPage() {
            bringUp("Playing")
            applet.showExpandedPlayer()
            tryCompare(child("expandedPopup"), "popupVisible", true)
            mouseClick(child("settingsButton"))
            tryCompare(child("popupStack"), "currentIndex", 1)

            const lyricsSwitch = child("showLyricsSwitch")
            compare(lyricsSwitch.checked, true)
            lyricsSwitch.toggle()
            lyricsSwitch.toggled()
            tryCompare(applet, "showLyrics", false)

            applet.resetAllSettings()
            tryCompare(applet, "showLyrics", true)
            tryCompare(lyricsSwitch, "checked", true)
        }

        function test_verifyUnreachableServer() {
            bringUp("Playing")
            applet.showExpandedPlayer()
            child("popupView").showSettings()
            const field = child("lyricsServerField")
            // Nothing listens on port 1 of the loopback address.
            field.text = "http://127.0.0.1:1/lyrics"
            const button = child("verifyServerButton")
            tryCompare(button, "enabled", true)
            button.clicked()
            tryCompare(child("verifyResult"), "text", "The server cannot be reached.", 10000)
        }

        function test_screenshots_data() {
            return [ { tag: "light", theme: Dock.Light }, { tag: "dark", theme: Dock.Dark } ]
        }
        // The views dock-preview cannot open, saved for review: the settings page and the menu.
        function test_screenshots(data) {
            previewHost.colorTheme = data.theme
            bringUp("Playing")
            applet.showExpandedPlayer()
            tryCompare(child("expandedPopup"), "popupVisible", true)
            const view = child("popupView")
            view.showSettings()
            // Layouts settle over a few frames after the page switch.
            wait(300)
            grabImage(view).save(home.screenshotPath("tunebead-settings-" + data.tag + "-C.png"))
            applet.hideExpandedPlayer()

            const at = pillCentre()
            mouseClick(at.item, at.x, at.y, Qt.RightButton)
            const menu = child("playerMenu")
            tryVerify(() => menu.visible && menu.width > 0)
            wait(300)
            grabImage(menu).save(home.screenshotPath("tunebead-menu-" + data.tag + "-C.png"))
            previewHost.colorTheme = Dock.Light
        }

        // A paused pill draws nothing: no animation, no visualizer tick, so no frame either.
        function test_pausedPillRendersNoFrame() {
            bringUp("Paused")
            // Let the pause settle: the bars fall to rest over a few frames.
            tryVerify(() => { const seen = frames.count; wait(500); return frames.count === seen },
                      5000, "the pill kept rendering while paused")
            frames.count = 0
            wait(1000)
            compare(frames.count, 0)
        }

        function test_verticalDock() {
            previewHost.position = Dock.Left
            bringUp("Playing")
            const pill = child("pill")
            compare(pill.vertical, true)
            compare(pill.width, pill.height)
            compare(child("pillTitle").visible, false)
            const cover = child("pillCover")
            compare(cover.width, pill.width)
            const bars = child("pillVisualizer")
            verify(bars.y >= pill.height * 0.4 && bars.y + bars.height <= pill.height,
                   "the bars stand over the lower part of the cover")

            previewHost.position = Dock.Bottom
            tryVerify(() => pill.width > pill.height)
            compare(child("pillTitle").visible, true)
        }
    }

    SignalSpy {
        id: menuSpy
        signalName: "openChanged"
    }
}
