import QtQuick
import QtTest
import org.deepin.ds.dock 1.0
import GaugeletTest 1.0
import "../../../gaugelet/package/Units.js" as Units

// The monitor's main.qml as the dock hosts it, bound to the real plugin reading a fixture
// machine whose figures the tests move between refreshes.
Item {
    id: stage
    width: 900
    height: 300

    FixtureMachine {
        id: machine
    }

    TestCase {
        id: testCase
        name: "GaugeletMain"
        when: windowShown

        readonly property string pluginId: "org.deepin.ds.dock.gaugelet"
        // Longer than one metrics period (2 s), so a refresh always falls inside it.
        readonly property int refreshTimeout: 6000
        property Item item
        property QtObject applet

        function findChild(parentItem, name) {
            if (!parentItem)
                return null;
            if (parentItem.objectName === name)
                return parentItem;
            for (let i = 0; i < parentItem.children.length; ++i) {
                const found = findChild(parentItem.children[i], name);
                if (found)
                    return found;
            }
            return null;
        }

        function figureText(figureName) {
            return findChild(findChild(item, figureName), "figureValue").text;
        }

        function loadApplet() {
            item = previewHost.loadApplet(pluginId, stage);
            verify(item, previewHost.errorString);
            applet = previewHost.applet(pluginId);
            verify(applet);
        }

        // The popup item leaves the applet's tree while it is open, so it is found first.
        function openPopup() {
            const popup = findChild(item, "popup");
            verify(popup);
            applet.showExpandedPanel();
            tryVerify(() => popup.popupVisible);
            return popup;
        }

        function init() {
            machine.reset();
            previewHost.position = Dock.Bottom;
            previewHost.colorTheme = Dock.Light;
            loadApplet();
        }

        function cleanup() {
            applet.resetSettings();
            previewHost.unloadApplet(pluginId);
            item = null;
            applet = null;
        }

        function test_pill_figures_follow_the_machine() {
            compare(applet.currentAnimationType, 0);
            verify(findChild(item, "figureView").visible);
            // Half of the next jiffies busy, and a quarter of the memory available.
            machine.writeCpu(100 + 300, 900 + 300);
            machine.writeMemory(8 * 1024 * 1024, 2 * 1024 * 1024);
            tryCompare(applet, "cpuUsage", 50, refreshTimeout);
            compare(figureText("cpuFigure"), "50%");
            tryCompare(applet, "memUsage", 75, refreshTimeout);
            compare(figureText("memFigure"), "75%");

            machine.writeCpu(400 + 100, 1200 + 300);
            tryCompare(applet, "cpuUsage", 25, refreshTimeout);
            compare(figureText("cpuFigure"), "25%");
        }

        function test_detailed_figures_show_gpu_and_rates() {
            applet.setCurrentAnimationType(2);
            verify(findChild(item, "gpuFigure").visible);
            verify(findChild(item, "downFigure").visible);
            compare(figureText("downFigure"), Units.rate(applet.networkDown));
            compare(figureText("upFigure"), Units.rate(applet.networkUp));
            compare(figureText("gpuFigure"), Units.percent(applet.gpuUsage));
        }

        function test_sprite_frame_follows_the_applet() {
            // Inverted speed keeps the sprite active at its fastest rate on an idle machine.
            applet.setSpeedInverted(true);
            applet.setCurrentAnimationType(1);
            const sprite = findChild(item, "spriteImage");
            verify(sprite);
            tryVerify(() => String(applet.currentAnimationFrame) !== "");
            tryVerify(() => findChild(item, "spriteView").visible);
            const seen = {};
            for (let i = 0; i < 4; ++i) {
                const frame = String(applet.currentAnimationFrame);
                compare(String(sprite.source), Units.fileUrl(frame));
                compare(sprite.status, Image.Ready, "the frame file loads");
                seen[frame] = true;
                tryVerify(() => String(applet.currentAnimationFrame) !== frame, 2000);
            }
            verify(Object.keys(seen).length >= 2, "the sprite moved through its frames");

            applet.setAnimationEnabled(false);
            verify(!findChild(item, "spriteView").visible);
            verify(findChild(item, "figureView").visible);
        }

        function test_history_graph_has_one_point_per_entry() {
            const popup = openPopup();
            const graph = findChild(popup, "historyGraph");
            verify(graph);
            machine.writeCpu(100 + 50, 900 + 150);
            tryVerify(() => applet.cpuUsageHistory.length >= 2, refreshTimeout);
            compare(graph.points.length, applet.cpuUsageHistory.length);
            const before = applet.cpuUsageHistory.length;
            machine.writeCpu(150 + 100, 1050 + 100);
            tryVerify(() => applet.cpuUsageHistory.length > before, refreshTimeout);
            compare(graph.points.length, applet.cpuUsageHistory.length);
        }

        function test_panel_texts() {
            const popup = openPopup();
            // The fixture has no thermal zone and no GPU.
            compare(applet.cpuTemp, -1);
            compare(findChild(popup, "cpuTempText").text, "—");
            verify(findChild(popup, "noGpuText").visible);
            compare(findChild(popup, "cpuModelText").text, applet.cpuModel);
            verify(applet.cpuModel !== "");
            // 3725 s of uptime.
            compare(findChild(popup, "uptimeText").text, "Up 1 h 2 min");
        }

        function test_left_click_toggles_the_panel() {
            const popup = findChild(item, "popup");
            const pill = findChild(item, "pillMouseArea");
            mouseClick(pill);
            tryVerify(() => popup.popupVisible);
            applet.hideExpandedPanel();
            tryVerify(() => !popup.popupVisible);
        }

        function test_menu_hide_dismisses_the_pill() {
            const menu = findChild(item, "menu");
            const hide = findChild(menu, "menuHide");
            verify(hide);
            mouseClick(findChild(item, "pillMouseArea"), 10, 10, Qt.RightButton);
            tryVerify(() => hide.visible);
            const dismissedSpy = createTemporaryQmlObject("import QtTest; SignalSpy {}", stage);
            dismissedSpy.target = applet;
            dismissedSpy.signalName = "dismissedChanged";
            mouseClick(hide);
            compare(dismissedSpy.count, 1);
            verify(applet.dismissed);
            verify(!item.visible);
            compare(item.implicitWidth, 0);
        }

        function test_picker_selects_the_animation() {
            const popup = openPopup();
            mouseClick(findChild(popup, "settingsButton"));
            const ids = applet.animationIds;
            verify(ids.length >= 2, "the package ships several animations");
            const other = ids.find(id => id !== applet.currentAnimationId);
            const tile = findChild(popup, "animationTile_" + other);
            verify(tile);
            tryVerify(() => tile.visible);
            mouseClick(tile);
            compare(applet.currentAnimationId, other);
        }

        function test_screenshots_data() {
            return [ { tag: "light", theme: Dock.Light }, { tag: "dark", theme: Dock.Dark } ];
        }
        // The views dock-preview cannot open, saved for review: the settings page and the menu.
        function test_screenshots(data) {
            previewHost.colorTheme = data.theme;
            const popup = openPopup();
            mouseClick(findChild(popup, "settingsButton"));
            const view = findChild(popup, "popupView");
            tryVerify(() => findChild(view, "settingsPage").visible);
            // Layouts settle over a few frames after the page switch.
            wait(300);
            grabImage(view).save(machine.screenshotPath("settings-" + data.tag + "-C.png"));
            applet.hideExpandedPanel();
            tryVerify(() => !popup.popupVisible);

            const menu = findChild(item, "menu");
            const content = findChild(menu, "menuContent");
            mouseClick(findChild(item, "pillMouseArea"), 10, 10, Qt.RightButton);
            tryVerify(() => content.visible && content.width > 0);
            wait(300);
            grabImage(content).save(machine.screenshotPath("menu-" + data.tag + "-C.png"));
        }

        // Each control of the settings page writes its setting through the applet.
        function test_settings_write_through_data() {
            const slide = (value) => (control) => { control.value = value; control.moved(); };
            const flip = (control) => { control.toggle(); control.toggled(); };
            return [
                { tag: "display type", control: "displayTypeBox",
                  act: (control) => control.activated(2), property: "currentAnimationType",
                  value: 2 },
                { tag: "width", control: "pillWidthSlider", act: slide(320),
                  property: "pillWidth", value: 320 },
                { tag: "radius", control: "borderRadiusSlider", act: slide(3),
                  property: "borderRadius", value: 3 },
                { tag: "translucent", control: "transparencySwitch", act: flip,
                  property: "enableTransparency", value: true },
                { tag: "translucency", control: "transparencySlider", act: slide(35),
                  property: "transparencyStrength", value: 35 },
                { tag: "animation", control: "animationSwitch", act: flip,
                  property: "animationEnabled", value: false },
                { tag: "speed inverted", control: "speedInvertedSwitch", act: flip,
                  property: "speedInverted", value: true },
                { tag: "idle threshold", control: "idleThresholdSlider", act: slide(40),
                  property: "idleThreshold", value: 40 },
                { tag: "picture", control: "customBackgroundSwitch", act: flip,
                  property: "customBackgroundEnabled", value: true },
                { tag: "picture path", control: "imagePicker",
                  act: (control) => control.chosen("/pictures/sky.png"),
                  property: "backgroundImagePath", value: "/pictures/sky.png" },
                { tag: "blur", control: "blurSwitch", act: flip,
                  property: "backgroundBlurEnabled", value: true },
                { tag: "blur radius", control: "blurRadiusSlider", act: slide(9),
                  property: "backgroundBlurRadius", value: 9 },
                { tag: "offset x", control: "offsetXSlider", act: slide(-20),
                  property: "backgroundOffsetX", value: -20 },
                { tag: "offset y", control: "offsetYSlider", act: slide(15),
                  property: "backgroundOffsetY", value: 15 },
                { tag: "command", control: "systemMonitorField",
                  act: (control) => { control.text = "htop"; control.editingFinished(); },
                  property: "systemMonitorCommand", value: "htop", keptByReset: true },
                { tag: "show again", control: "showPluginInDockSwitch", act: flip,
                  property: "showPluginInDock", value: false }
            ];
        }

        function test_settings_write_through(data) {
            const popup = openPopup();
            mouseClick(findChild(popup, "settingsButton"));
            const control = findChild(popup, data.control);
            verify(control, data.control);
            verify(applet[data.property] !== data.value, "the setting starts elsewhere");
            data.act(control);
            compare(applet[data.property], data.value);

            findChild(popup, "resetButton").clicked();
            if (data.keptByReset)
                compare(applet[data.property], data.value);
            else
                verify(applet[data.property] !== data.value, "reset restores the default");
        }

        function test_vertical_dock_layout_data() {
            return [
                { tag: "left, figures", position: Dock.Left, type: 0,
                  visible: "verticalCpuFigure", hidden: "figureView" },
                { tag: "right, detailed", position: Dock.Right, type: 2,
                  visible: "verticalCpuFigure", hidden: "figureView" },
                { tag: "left, sprite", position: Dock.Left, type: 1,
                  visible: "spriteView", hidden: "verticalCpuFigure" }
            ];
        }

        function test_vertical_dock_layout(data) {
            previewHost.unloadApplet(pluginId);
            previewHost.position = data.position;
            loadApplet();
            applet.setCurrentAnimationType(data.type);
            tryVerify(() => findChild(item, data.visible).visible);
            verify(!findChild(item, data.hidden).visible);
            const pill = findChild(item, "pill");
            compare(pill.width, pill.height);
            verify(pill.width <= previewHost.dockSize);
        }
    }
}
