import QtQuick
import QtTest
import org.deepin.ds.dock 1.0

Item {
    id: container

    width: 400
    height: 400

    TestCase {
        id: testCase

        readonly property string pluginId: "test.applet.good"

        function load() {
            const item = previewHost.loadApplet(pluginId, container);
            verify(item, previewHost.errorString);
            return item;
        }

        function globalRect(item) {
            const origin = item.mapToGlobal(0, 0);
            return Qt.rect(origin.x, origin.y, item.width, item.height);
        }

        function init() {
            previewHost.position = Dock.Bottom;
            previewHost.colorTheme = Dock.Light;
            previewHost.dockSize = 48;
        }

        function cleanup() {
            previewHost.unloadApplet(pluginId);
        }

        function test_itemSeesAppletAndDock_data() {
            return [
                {tag: "top light", position: Dock.Top, theme: Dock.Light, dockSize: 40},
                {tag: "right dark", position: Dock.Right, theme: Dock.Dark, dockSize: 48},
                {tag: "bottom dark", position: Dock.Bottom, theme: Dock.Dark, dockSize: 56},
                {tag: "left light", position: Dock.Left, theme: Dock.Light, dockSize: 64},
            ];
        }

        function test_itemSeesAppletAndDock(data) {
            previewHost.position = data.position;
            previewHost.colorTheme = data.theme;
            previewHost.dockSize = data.dockSize;
            const item = load();
            const applet = previewHost.applet(pluginId);

            compare(item.seenApplet, applet);
            compare(item.seenApplet.calls, ["load:" + pluginId, "init:" + pluginId]);
            compare(item.seenRootObject, item);
            compare(item.probe.applet, applet);
            compare(item.seenPosition, data.position);
            compare(item.seenVertical, data.position === Dock.Left || data.position === Dock.Right);
            compare(item.seenColumnLayout, item.seenVertical);
            compare(item.seenDark, data.theme === Dock.Dark);
            compare(item.seenDockSize, data.dockSize);
            compare(item.probe.panel.position, data.position);
        }

        function test_itemFollowsDockChanges() {
            const item = load();
            for (const position of [Dock.Top, Dock.Right, Dock.Bottom, Dock.Left]) {
                previewHost.position = position;
                compare(item.seenPosition, position);
                compare(item.implicitHeight > item.implicitWidth, position % 2 === 1);
            }
            previewHost.colorTheme = Dock.Dark;
            verify(item.seenDark);
            previewHost.dockSize = 72;
            compare(item.seenDockSize, 72);
        }

        function test_popupOpenTogglesContentInPopupWindow() {
            const item = load();
            const popup = item.popup;
            const window = item.popupWindow;
            verify(window);
            verify(!popup.popupVisible);
            verify(!item.popupContent.visible);

            popup.open();
            verify(popup.popupVisible);
            verify(window.visible);
            compare(item.popupContent.Window.window, window);
            verify(item.popupContent.visible);
            compare(window.width, 120);
            compare(window.height, 80);

            popup.open();
            verify(!popup.popupVisible);
            verify(!window.visible);
            verify(item.popupContent.Window.window !== window);

            popup.open();
            verify(popup.popupVisible);
            popup.close();
            verify(!popup.popupVisible);
            verify(!window.visible);
        }

        function test_popupOpensOnTheDockSideAwayFromTheEdge_data() {
            return [
                {tag: "top", position: Dock.Top},
                {tag: "right", position: Dock.Right},
                {tag: "bottom", position: Dock.Bottom},
                {tag: "left", position: Dock.Left},
            ];
        }

        function test_popupOpensOnTheDockSideAwayFromTheEdge(data) {
            previewHost.position = data.position;
            const item = load();
            const at = globalRect(item);
            item.popup.open();
            const window = item.popupWindow;
            const sides = {};
            sides[Dock.Top] = window.y >= at.y + at.height;
            sides[Dock.Right] = window.x + window.width <= at.x;
            sides[Dock.Bottom] = window.y + window.height <= at.y;
            sides[Dock.Left] = window.x >= at.x + at.width;
            verify(sides[data.position], JSON.stringify([window.x, window.y, at]));
            item.popup.close();
        }

        function test_popupOffsetsMoveTheWindow() {
            const item = load();
            item.popup.open();
            const window = item.popupWindow;
            const before = Qt.point(window.x, window.y);
            item.popup.popupX = 15;
            item.popup.popupY = -7;
            compare(window.x, before.x + 15);
            compare(window.y, before.y - 7);
            item.popup.close();
        }

        function test_menuAndToolTipShowInTheirOwnWindows() {
            const item = load();
            item.menu.open();
            compare(item.menuContent.Window.window, item.menuWindow);
            verify(item.menuWindow.visible);
            compare(item.menuWindow.width, 60);
            item.toolTip.open();
            verify(item.toolTipWindow.visible);
            verify(item.toolTipWindow.width > 0);
            verify(item.toolTipWindow !== item.menuWindow);
            item.toolTip.close();
            item.menu.close();
            verify(!item.toolTipWindow.visible);
            verify(!item.menuWindow.visible);
        }

        name: "HostModules"
        when: windowShown
    }
}
