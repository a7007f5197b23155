import QtQuick
import QtQuick.Layouts

// One setting: its name on the left, its control (the children given) on the right.
RowLayout {
    id: row

    property Theme theme: Theme {}
    property string label
    property string hint

    Layout.fillWidth: true
    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0

        Text {
            Layout.fillWidth: true
            text: row.label
            color: row.theme.text
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            visible: row.hint !== ""
            text: row.hint
            color: row.theme.secondaryText
            font.pixelSize: Math.round(metrics.font.pixelSize * 0.85)
            wrapMode: Text.Wrap
        }
    }

    FontMetrics {
        id: metrics
    }
}
