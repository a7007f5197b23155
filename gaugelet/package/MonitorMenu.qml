import QtQuick

// The dock menu's content: open the system monitor, refresh, hide, settings.
Rectangle {
    id: menu

    property Theme theme: Theme {}

    signal openSystemMonitorRequested()
    signal refreshRequested()
    signal hideRequested()
    signal settingsRequested()

    implicitWidth: entries.implicitWidth + 2 * entries.x
    implicitHeight: entries.implicitHeight + 2 * entries.y
    radius: 8
    color: theme.panelBackground
    border.color: theme.cardBorder

    Column {
        id: entries
        x: 4
        y: 4
        width: Math.max(openEntry.implicitWidth, refreshEntry.implicitWidth,
                        hideEntry.implicitWidth, settingsEntry.implicitWidth)

        MenuEntry {
            id: openEntry
            objectName: "menuOpenSystemMonitor"
            width: parent.width
            theme: menu.theme
            text: qsTr("Open System Monitor")
            onTriggered: menu.openSystemMonitorRequested()
        }
        MenuEntry {
            id: refreshEntry
            objectName: "menuRefresh"
            width: parent.width
            theme: menu.theme
            text: qsTr("Refresh Now")
            onTriggered: menu.refreshRequested()
        }
        MenuEntry {
            id: hideEntry
            objectName: "menuHide"
            width: parent.width
            theme: menu.theme
            text: qsTr("Hide")
            onTriggered: menu.hideRequested()
        }
        MenuEntry {
            id: settingsEntry
            objectName: "menuSettings"
            width: parent.width
            theme: menu.theme
            text: qsTr("Settings")
            onTriggered: menu.settingsRequested()
        }
    }
}
