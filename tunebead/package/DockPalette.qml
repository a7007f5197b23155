import QtQuick

// The dock's colour theme as named colours; every view takes one of these.
QtObject {
    id: root

    property bool dark: false

    readonly property var schemes: ({
        "light": {
            "window": "#f4f4f6", "surface": "#ffffff", "text": "#1b1b1f",
            "subtext": "#5c5c66", "separator": "#22000000", "accent": "#0081ff",
            "control": "#e6e6ea", "pillBase": "#ececf0"
        },
        "dark": {
            "window": "#232327", "surface": "#2e2e33", "text": "#f2f2f5",
            "subtext": "#a6a6b0", "separator": "#33ffffff", "accent": "#3a9bff",
            "control": "#3a3a40", "pillBase": "#2a2a2f"
        }
    })
    readonly property var scheme: schemes[dark ? "dark" : "light"]

    readonly property color window: scheme.window
    readonly property color surface: scheme.surface
    readonly property color text: scheme.text
    readonly property color subtext: scheme.subtext
    readonly property color separator: scheme.separator
    readonly property color accent: scheme.accent
    readonly property color control: scheme.control
    readonly property color pillBase: scheme.pillBase

    // Relative luminance (sRGB weights), enough to pick readable text over a colour.
    function luminance(c) {
        return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b
    }
    function readableOn(background) {
        return luminance(background) > 0.6 ? "#16161a" : "#f7f7fa"
    }
    function blend(top, bottom, alpha) {
        return Qt.rgba(top.r * alpha + bottom.r * (1 - alpha),
                       top.g * alpha + bottom.g * (1 - alpha),
                       top.b * alpha + bottom.b * (1 - alpha), 1)
    }
}
