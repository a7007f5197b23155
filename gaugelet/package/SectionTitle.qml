import QtQuick
import QtQuick.Layouts

// The heading of a group of settings.
Text {
    property Theme theme: Theme {}

    Layout.fillWidth: true
    Layout.topMargin: font.pixelSize * 0.5
    color: theme.accent
    font.bold: true
}
