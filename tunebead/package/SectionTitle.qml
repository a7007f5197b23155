import QtQuick

// The heading of one group of settings.
Text {
    property DockPalette theme: DockPalette {}

    topPadding: 6
    font.bold: true
    color: theme.accent
}
