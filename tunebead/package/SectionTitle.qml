import QtQuick
import QtQuick.Layouts

// The heading of one group of settings.
Text {
    property DockPalette theme: DockPalette {}

    Layout.fillWidth: true
    Layout.topMargin: 6
    font.bold: true
    color: theme.accent
}
