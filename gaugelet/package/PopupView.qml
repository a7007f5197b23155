import QtQuick
import QtQuick.Layouts

// The popup's two pages: the details and the settings.
StackLayout {
    id: stack

    readonly property int detailsPage: 0
    readonly property int settingsPage: 1

    property var applet
    property Theme theme: Theme {}
    property var animationPreviews: ({})

    implicitWidth: details.implicitWidth
    implicitHeight: details.implicitHeight
    currentIndex: detailsPage

    ExpandedPanel {
        id: details
        objectName: "expandedPanel"
        applet: stack.applet
        theme: stack.theme
        onSettingsRequested: stack.currentIndex = stack.settingsPage
    }
    SettingsPage {
        objectName: "settingsPage"
        applet: stack.applet
        theme: stack.theme
        animationPreviews: stack.animationPreviews
        onBackRequested: stack.currentIndex = stack.detailsPage
    }
}
