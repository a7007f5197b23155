import QtQuick
import org.deepin.ds 1.0
import org.deepin.ds.dock 1.0

// Reports what the host modules show it, so the test can compare.
AppletItem {
    id: root

    readonly property var seenApplet: Applet
    readonly property var seenRootObject: Applet.rootObject
    readonly property int seenPosition: Panel.position
    readonly property bool seenVertical: Panel.position % 2 === 1
    readonly property bool seenDark: Panel.colorTheme === Dock.Dark
    readonly property int seenDockSize: Panel.rootObject.dockSize
    readonly property bool seenColumnLayout: Panel.rootObject.useColumnLayout
    readonly property var popupWindow: Panel.popupWindow
    readonly property var toolTipWindow: Panel.toolTipWindow
    readonly property var menuWindow: Panel.menuWindow
    readonly property alias probe: probe
    readonly property alias popup: popup
    readonly property alias popupContent: popupContent
    readonly property alias toolTip: toolTip
    readonly property alias menu: menu
    readonly property alias menuContent: menuContent

    implicitWidth: seenVertical ? seenDockSize : seenDockSize * 2
    implicitHeight: seenVertical ? seenDockSize * 2 : seenDockSize

    Probe {
        id: probe
        anchors.fill: parent
    }

    PanelPopup {
        id: popup
        width: 120
        height: 80

        Rectangle {
            id: popupContent
            objectName: "popupContent"
            anchors.fill: parent
            color: "steelblue"
        }
    }

    PanelToolTip {
        id: toolTip
        text: "tip"
    }

    PanelMenu {
        id: menu
        width: 60
        height: 90

        Rectangle {
            id: menuContent
            anchors.fill: parent
            color: "olive"
        }
    }
}
