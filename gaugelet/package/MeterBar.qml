import QtQuick
import QtQuick.Layouts
import "Units.js" as Units

// A horizontal bar filled to a percentage.
Rectangle {
    id: meter

    property real value: 0
    property color fillColor
    property color trackColor

    Layout.fillWidth: true
    implicitHeight: 6
    radius: height / 2
    color: trackColor

    Rectangle {
        objectName: "meterFill"
        width: parent.width * Units.clampPercent(meter.value) / 100
        height: parent.height
        radius: parent.radius
        color: meter.fillColor
    }
}
