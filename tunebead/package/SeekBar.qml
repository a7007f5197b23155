import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The position slider with elapsed and remaining time; moving it sets the player's position.
ColumnLayout {
    id: root

    property var applet: null
    property DockPalette theme: DockPalette {}

    readonly property real duration: applet ? applet.duration : 0
    readonly property real position: applet ? applet.position : 0

    // Microseconds as m:ss, or h:mm:ss from one hour on.
    function formatTime(microseconds) {
        const total = Math.max(0, Math.floor(microseconds / 1000000))
        const hours = Math.floor(total / 3600)
        const minutes = Math.floor(total / 60) % 60
        const seconds = String(total % 60).padStart(2, "0")
        return hours > 0 ? hours + ":" + String(minutes).padStart(2, "0") + ":" + seconds
                         : minutes + ":" + seconds
    }
    // The value the user chose; read before the binding takes the slider back to the position.
    property real chosen: 0

    function commit() {
        if (applet)
            applet.setPosition(Math.round(chosen))
    }

    spacing: 0

    Slider {
        id: slider
        objectName: "seekSlider"
        Layout.fillWidth: true
        from: 0
        to: Math.max(1, root.duration)
        enabled: root.applet !== null && root.applet.canSeek && root.duration > 0
        onMoved: {
            root.chosen = value
            if (!pressed)
                root.commit()
        }
        onPressedChanged: if (!pressed) root.commit()

        Binding on value {
            when: !slider.pressed
            value: root.position
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Text {
            objectName: "elapsedTime"
            text: root.formatTime(root.position)
            color: root.theme.subtext
            font.pixelSize: 11
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "remainingTime"
            text: "-" + root.formatTime(root.duration - root.position)
            color: root.theme.subtext
            font.pixelSize: 11
        }
    }
}
