import QtQuick
import "Units.js" as Units

// The pill's figures: CPU and memory (compact), or CPU, memory, GPU and the network rates
// (detailed) in two rows.
Item {
    id: view

    property bool detailed: false
    property real cpuUsage: 0
    property real memUsage: 0
    property real gpuUsage: 0
    property real networkDown: 0
    property real networkUp: 0
    property color textColor
    property color labelColor
    property real pixelSize: 12

    readonly property string cpuText: Units.percent(cpuUsage)
    readonly property string memText: Units.percent(memUsage)
    readonly property string gpuText: Units.percent(gpuUsage)
    readonly property string downText: Units.rate(networkDown)
    readonly property string upText: Units.rate(networkUp)

    implicitWidth: Math.max(loadRow.implicitWidth, detailed ? rateRow.implicitWidth : 0)
    implicitHeight: detailed ? loadRow.implicitHeight + rateRow.implicitHeight
                             : loadRow.implicitHeight

    Column {
        anchors.centerIn: parent

        Row {
            id: loadRow
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Math.round(view.pixelSize * 0.8)

            Figure {
                objectName: "cpuFigure"
                label: qsTr("CPU")
                value: view.cpuText
                labelColor: view.labelColor
                valueColor: view.textColor
                pixelSize: view.pixelSize
            }
            Figure {
                objectName: "memFigure"
                label: qsTr("MEM")
                value: view.memText
                labelColor: view.labelColor
                valueColor: view.textColor
                pixelSize: view.pixelSize
            }
            Figure {
                objectName: "gpuFigure"
                visible: view.detailed
                label: qsTr("GPU")
                value: view.gpuText
                labelColor: view.labelColor
                valueColor: view.textColor
                pixelSize: view.pixelSize
            }
        }

        Row {
            id: rateRow
            visible: view.detailed
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Math.round(view.pixelSize * 0.8)

            Figure {
                objectName: "downFigure"
                label: "↓"
                value: view.downText
                widestValue: "888.8 KB/s"
                labelColor: view.labelColor
                valueColor: view.textColor
                pixelSize: view.pixelSize
            }
            Figure {
                objectName: "upFigure"
                label: "↑"
                value: view.upText
                widestValue: "888.8 KB/s"
                labelColor: view.labelColor
                valueColor: view.textColor
                pixelSize: view.pixelSize
            }
        }
    }
}
