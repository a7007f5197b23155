import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Units.js" as Units

// The popup's detail view: every figure of the applet, the CPU history and the day's traffic.
Control {
    id: panel

    property var applet
    property Theme theme: Theme {}

    signal settingsRequested()

    readonly property bool hasGpu: applet.gpuUsage > 0 || Units.hasTemperature(applet.gpuTemp)
    readonly property real memUsed: Math.max(0, applet.memTotal - applet.memAvailable)
    readonly property string uptimeText: applet.uptimeSeconds === undefined
                                         ? applet.uptime : uptimeInWords(applet.uptimeSeconds)

    function uptimeInWords(seconds) {
        const parts = Units.uptimeParts(seconds);
        if (parts.days > 0)
            return qsTr("%1 d %2 h %3 min").arg(parts.days).arg(parts.hours).arg(parts.minutes);
        if (parts.hours > 0)
            return qsTr("%1 h %2 min").arg(parts.hours).arg(parts.minutes);
        return qsTr("%1 min").arg(parts.minutes);
    }

    implicitWidth: metrics.height * 26
    padding: metrics.height * 0.75

    palette.window: theme.panelBackground
    palette.windowText: theme.text
    palette.base: theme.card
    palette.alternateBase: theme.panelBackground
    palette.text: theme.text
    palette.button: theme.card
    palette.buttonText: theme.text
    palette.highlight: theme.accent
    palette.highlightedText: "#ffffff"
    palette.mid: theme.track
    palette.light: theme.card
    palette.midlight: theme.card
    palette.dark: theme.secondaryText

    FontMetrics {
        id: metrics
    }

    implicitHeight: layout.implicitHeight + topPadding + bottomPadding

    background: Rectangle {
        color: panel.theme.panelBackground
        radius: 10
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: parent.padding
        spacing: metrics.height * 0.5

        RowLayout {
            Layout.fillWidth: true

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0

                Text {
                    Layout.fillWidth: true
                    text: qsTr("Hardware Monitor")
                    color: panel.theme.text
                    font.bold: true
                    font.pixelSize: metrics.font.pixelSize * 1.25
                }
                Text {
                    objectName: "uptimeText"
                    visible: panel.uptimeText !== ""
                    text: qsTr("Up %1").arg(panel.uptimeText)
                    color: panel.theme.secondaryText
                }
            }
            Button {
                objectName: "settingsButton"
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                text: qsTr("Settings")
                flat: true
                onClicked: panel.settingsRequested()
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: metrics.height * 0.5
            rowSpacing: metrics.height * 0.5

            Card {
                objectName: "cpuCard"
                Layout.columnSpan: 2
                Layout.fillWidth: true
                theme: panel.theme
                title: qsTr("CPU")
                headline: Units.percent(panel.applet.cpuUsage)
                headlineColor: panel.theme.cpu

                Text {
                    objectName: "cpuModelText"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: panel.applet.cpuModel
                    color: panel.theme.secondaryText
                    elide: Text.ElideRight
                }
                InfoRow {
                    theme: panel.theme
                    label: qsTr("Frequency")
                    value: panel.applet.cpuFreq !== "" ? panel.applet.cpuFreq : "—"
                    valueObjectName: "cpuFreqText"
                }
                InfoRow {
                    theme: panel.theme
                    label: qsTr("Temperature")
                    value: Units.temperature(panel.applet.cpuTemp)
                    valueObjectName: "cpuTempText"
                }
                HistoryGraph {
                    objectName: "historyGraph"
                    Layout.fillWidth: true
                    Layout.preferredHeight: metrics.height * 5
                    history: panel.applet.cpuUsageHistory
                    lineColor: panel.theme.cpu
                    gridColor: panel.theme.grid
                    textColor: panel.theme.text
                    pixelSize: metrics.font.pixelSize * 0.9
                }
            }

            Card {
                objectName: "memoryCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                theme: panel.theme
                title: qsTr("Memory")
                headline: Units.percent(panel.applet.memUsage)
                headlineColor: panel.theme.memory

                Text {
                    objectName: "memText"
                    Layout.fillWidth: true
                    text: qsTr("%1 of %2 GiB").arg(Units.gibibytes(panel.memUsed))
                                                  .arg(Units.gibibytes(panel.applet.memTotal))
                    color: panel.theme.secondaryText
                    elide: Text.ElideRight
                }
                MeterBar {
                    objectName: "memBar"
                    value: panel.applet.memUsage
                    fillColor: panel.theme.memory
                    trackColor: panel.theme.track
                }
            }

            Card {
                objectName: "gpuCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                theme: panel.theme
                title: qsTr("GPU")
                headline: panel.hasGpu ? Units.percent(panel.applet.gpuUsage) : ""
                headlineColor: panel.theme.gpu

                Text {
                    objectName: "noGpuText"
                    visible: !panel.hasGpu
                    text: qsTr("No GPU")
                    color: panel.theme.secondaryText
                }
                InfoRow {
                    visible: panel.hasGpu
                    theme: panel.theme
                    label: qsTr("Temperature")
                    value: Units.temperature(panel.applet.gpuTemp)
                    valueObjectName: "gpuTempText"
                }
                MeterBar {
                    visible: panel.hasGpu
                    value: panel.applet.gpuUsage
                    fillColor: panel.theme.gpu
                    trackColor: panel.theme.track
                }
            }

            Card {
                objectName: "diskCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                theme: panel.theme
                title: qsTr("Disk")
                headline: Units.percent(panel.applet.diskUsage)
                headlineColor: panel.theme.disk

                MeterBar {
                    objectName: "diskBar"
                    value: panel.applet.diskUsage
                    fillColor: panel.theme.disk
                    trackColor: panel.theme.track
                }
                InfoRow {
                    theme: panel.theme
                    label: qsTr("Read")
                    value: Units.rate(panel.applet.diskRead)
                    valueObjectName: "diskReadText"
                }
                InfoRow {
                    theme: panel.theme
                    label: qsTr("Write")
                    value: Units.rate(panel.applet.diskWrite)
                    valueObjectName: "diskWriteText"
                }
            }

            Card {
                objectName: "networkCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                theme: panel.theme
                title: qsTr("Network")

                InfoRow {
                    theme: panel.theme
                    label: qsTr("Down")
                    value: Units.rate(panel.applet.networkDown)
                    valueObjectName: "networkDownText"
                }
                InfoRow {
                    theme: panel.theme
                    label: qsTr("Up")
                    value: Units.rate(panel.applet.networkUp)
                    valueObjectName: "networkUpText"
                }
                InfoRow {
                    theme: panel.theme
                    label: qsTr("IP")
                    value: panel.applet.networkIp !== "" ? panel.applet.networkIp
                                                         : qsTr("Not connected")
                    valueObjectName: "networkIpText"
                }
            }

            Card {
                objectName: "trafficCard"
                Layout.columnSpan: 2
                Layout.fillWidth: true
                theme: panel.theme
                title: qsTr("Today's traffic")
                headline: Units.megabytes(panel.applet.todayTrafficMB)
                headlineColor: panel.theme.network
            }
        }
    }
}
