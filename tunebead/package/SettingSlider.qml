import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A slider bound to one whole-number setting, written when the handle is let go.
ColumnLayout {
    id: root

    property var applet: null
    property string key: ""
    property alias text: label.text
    property alias from: slider.from
    property alias to: slider.to
    property alias stepSize: slider.stepSize
    property string unitSuffix: ""
    property DockPalette theme: DockPalette {}

    // The value the user chose; read before the binding takes the slider back to the setting.
    property real chosen: 0

    function commit() {
        if (applet && Math.round(chosen) !== applet[key])
            applet.setConfigValue(key, Math.round(chosen))
    }

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Text {
            id: label
            Layout.fillWidth: true
            color: root.theme.text
        }
        Text {
            objectName: root.key + "Value"
            text: Math.round(slider.value) + root.unitSuffix
            color: root.theme.subtext
        }
    }
    Slider {
        id: slider
        objectName: root.key + "Slider"
        Layout.fillWidth: true
        snapMode: Slider.SnapAlways
        onMoved: {
            root.chosen = value
            if (!pressed)
                root.commit()
        }
        onPressedChanged: {
            if (pressed)
                root.chosen = value
            else
                root.commit()
        }

        Binding on value {
            when: !slider.pressed
            value: root.applet ? root.applet[root.key] : 0
        }
    }
}
