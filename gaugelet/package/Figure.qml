import QtQuick

// One labelled figure whose value keeps the width of its widest text, so the row never jitters.
Row {
    id: figure

    property string label
    property string value
    property string widestValue: "100%"
    property color labelColor
    property color valueColor
    property real pixelSize: 12

    spacing: Math.round(pixelSize * 0.3)

    TextMetrics {
        id: widest
        font.pixelSize: figure.pixelSize
        font.bold: true
        text: figure.widestValue
    }

    Text {
        objectName: "figureLabel"
        visible: text !== ""
        anchors.verticalCenter: parent.verticalCenter
        text: figure.label
        color: figure.labelColor
        font.pixelSize: figure.pixelSize
    }

    Text {
        objectName: "figureValue"
        width: Math.ceil(Math.max(widest.advanceWidth, implicitWidth))
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: figure.value
        color: figure.valueColor
        font.pixelSize: figure.pixelSize
        font.bold: true
    }
}
