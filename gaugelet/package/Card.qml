import QtQuick
import QtQuick.Layouts

// A titled section of the expanded panel, with its headline figure at the right.
Rectangle {
    id: card

    property Theme theme: Theme {}
    property string title
    property string headline
    property color headlineColor: theme.text
    property real spacing: 6
    default property alias content: body.data

    implicitHeight: layout.implicitHeight + 2 * padding.height
    radius: 8
    color: theme.card
    border.color: theme.cardBorder

    TextMetrics {
        id: padding
        text: "M"
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: padding.height
        spacing: card.spacing

        RowLayout {
            Layout.fillWidth: true

            Text {
                Layout.fillWidth: true
                text: card.title
                color: card.theme.text
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                objectName: "cardHeadline"
                text: card.headline
                color: card.headlineColor
                font.bold: true
            }
        }

        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: card.spacing
        }
    }
}
