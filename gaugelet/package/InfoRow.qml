import QtQuick
import QtQuick.Layouts

// A label and its value on one line.
RowLayout {
    id: row

    property Theme theme: Theme {}
    property string label
    property string value
    property alias valueObjectName: valueText.objectName

    Layout.fillWidth: true

    Text {
        text: row.label
        color: row.theme.secondaryText
    }
    Text {
        id: valueText
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignRight
        text: row.value
        color: row.theme.text
        elide: Text.ElideLeft
    }
}
