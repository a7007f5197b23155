import QtQuick
import org.deepin.ds 1.0
import org.deepin.ds.dock 1.0
import "animationpreviews.js" as AnimationPreviews
import "Units.js" as Units

// The hardware monitor in the dock: the pill, its popup with details and settings, its menu.
AppletItem {
    id: root

    readonly property bool vertical: Panel.position % 2 === 1
    readonly property int dockSize: Panel.rootObject ? Panel.rootObject.dockSize : 48
    readonly property bool dismissed: Applet.dismissed

    function previewUrls() {
        const urls = {};
        for (const id in AnimationPreviews.firstFrames)
            urls[id] = Qt.resolvedUrl(AnimationPreviews.firstFrames[id]);
        return urls;
    }

    function openPopup(page) {
        popupView.currentIndex = page;
        if (!popup.popupVisible)
            popup.open();
    }

    function togglePopup() {
        if (popup.popupVisible) {
            popup.close();
            return;
        }
        openPopup(popupView.detailsPage);
    }

    objectName: "gaugelet"
    visible: !dismissed
    implicitWidth: dismissed ? 0 : pill.implicitWidth
    implicitHeight: dismissed ? 0 : (vertical ? pill.implicitHeight : dockSize)

    Theme {
        id: theme
        dark: Panel.colorTheme === Dock.Dark
    }

    Pill {
        id: pill
        objectName: "pill"
        anchors.centerIn: parent
        theme: theme
        vertical: root.vertical
        dockSize: root.dockSize
        hovered: pointer.containsMouse
        displayType: Applet.currentAnimationType
        animationEnabled: Applet.animationEnabled
        frame: Applet.currentAnimationFrame
        cpuUsage: Applet.cpuUsage
        memUsage: Applet.memUsage
        gpuUsage: Applet.gpuUsage
        networkDown: Applet.networkDown
        networkUp: Applet.networkUp
        pillWidth: Applet.pillWidth
        borderRadius: Applet.borderRadius
        customBackgroundEnabled: Applet.customBackgroundEnabled
        backgroundImagePath: Applet.backgroundImagePath
        backgroundBlurEnabled: Applet.backgroundBlurEnabled
        backgroundBlurRadius: Applet.backgroundBlurRadius
        backgroundOffsetX: Applet.backgroundOffsetX
        backgroundOffsetY: Applet.backgroundOffsetY
        enableTransparency: Applet.enableTransparency
        transparencyStrength: Applet.transparencyStrength
    }

    MouseArea {
        id: pointer
        objectName: "pillMouseArea"
        anchors.fill: pill
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        onClicked: (mouse) => {
            toolTip.close();
            if (mouse.button === Qt.RightButton)
                menu.open();
            else
                root.togglePopup();
        }
        onContainsMouseChanged: {
            if (containsMouse && !popup.popupVisible)
                toolTip.open();
            else
                toolTip.close();
        }
    }

    PanelToolTip {
        id: toolTip
        text: qsTr("CPU %1 · Memory %2").arg(Units.percent(Applet.cpuUsage))
                                          .arg(Units.percent(Applet.memUsage))
    }

    PanelPopup {
        id: popup
        objectName: "popup"
        width: popupView.implicitWidth
        height: popupView.implicitHeight

        PopupView {
            id: popupView
            objectName: "popupView"
            anchors.fill: parent
            applet: Applet
            theme: theme
            animationPreviews: root.previewUrls()
        }
    }

    PanelMenu {
        id: menu
        objectName: "menu"
        width: menuContent.implicitWidth
        height: menuContent.implicitHeight

        MonitorMenu {
            id: menuContent
            objectName: "menuContent"
            anchors.fill: parent
            theme: theme
            onOpenSystemMonitorRequested: {
                menu.close();
                Applet.openSystemMonitor();
            }
            onRefreshRequested: {
                menu.close();
                Applet.refreshState();
            }
            onHideRequested: {
                menu.close();
                popup.close();
                Applet.exit();
            }
            onSettingsRequested: {
                menu.close();
                root.openPopup(popupView.settingsPage);
            }
        }
    }

    Connections {
        target: Applet
        function onExpandedPanelRequested() {
            root.openPopup(popupView.detailsPage);
        }
        function onExpandedPanelDismissed() {
            popup.close();
        }
    }
}
