import QtQuick

// The colours of every view, following the dock's light or dark theme.
QtObject {
    property bool dark: false

    readonly property color text: dark ? "#f2f2f2" : "#1c1c1c"
    readonly property color secondaryText: dark ? "#a8a8a8" : "#5f5f5f"
    readonly property color pictureScrim: dark ? Qt.rgba(0, 0, 0, 0.35) : Qt.rgba(1, 1, 1, 0.45)
    readonly property color pillBackground: dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.08)
    readonly property color panelBackground: dark ? "#1f1f22" : "#f6f6f8"
    readonly property color card: dark ? "#2a2a2e" : "#ffffff"
    readonly property color cardBorder: dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.08)
    readonly property color track: dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.08)
    readonly property color grid: dark ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(0, 0, 0, 0.10)
    readonly property color hover: dark ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(0, 0, 0, 0.06)
    readonly property color accent: dark ? "#4c9dff" : "#0a76f5"
    readonly property color cpu: dark ? "#4c9dff" : "#0a76f5"
    readonly property color memory: dark ? "#b28cff" : "#7c4dff"
    readonly property color gpu: dark ? "#4fd18b" : "#1f9d55"
    readonly property color disk: dark ? "#ffb347" : "#e07b00"
    readonly property color network: dark ? "#3fd0e0" : "#0b95a8"
    readonly property color warning: dark ? "#ff6b6b" : "#d93025"
}
