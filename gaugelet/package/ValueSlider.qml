import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A whole-number slider with its value written beside it.
RowLayout {
    id: box

    property alias from: slider.from
    property alias to: slider.to
    property alias value: slider.value
    property string suffix
    property Theme theme: Theme {}

    signal moved()

    spacing: 6

    Slider {
        id: slider
        objectName: box.objectName + "Handle"
        implicitWidth: metrics.height * 8
        stepSize: 1
        snapMode: Slider.SnapAlways
        onMoved: box.moved()
    }
    Text {
        Layout.preferredWidth: metrics.advanceWidth("-100%")
        horizontalAlignment: Text.AlignRight
        text: Math.round(slider.value) + box.suffix
        color: box.theme.text
    }

    FontMetrics {
        id: metrics
    }
}
