pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A list of readable choices bound to one setting; `choices` holds
// { value, label, available } entries (an unavailable one is shown but cannot be picked).
// Plain anchors, not a layout: a wrapping label's height follows its width, which layouts miss.
Item {
    id: root

    property var applet: null
    property string key: ""
    property alias text: label.text
    property var choices: []
    property DockPalette theme: DockPalette {}

    readonly property var current: applet ? applet[key] : undefined

    function indexOfCurrent() {
        for (let i = 0; i < choices.length; ++i) {
            if (choices[i].value === current)
                return i
        }
        return -1
    }

    implicitHeight: Math.max(label.implicitHeight, box.implicitHeight)

    Text {
        id: label
        anchors.left: parent.left
        anchors.right: box.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.Wrap
        color: root.theme.text
    }
    ComboBox {
        id: box
        objectName: root.key + "Choice"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        // As wide as its longest choice needs, leaving the label at least a third of the row.
        implicitContentWidthPolicy: ComboBox.WidestText
        width: Math.min(implicitWidth, root.width * 0.66)
        model: root.choices
        textRole: "label"
        currentIndex: root.indexOfCurrent()
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width : implicitWidth
            text: modelData.label
            enabled: modelData.available !== false
            highlighted: box.highlightedIndex === index
        }
        onActivated: index => {
            root.applet.setConfigValue(root.key, root.choices[index].value)
            currentIndex = Qt.binding(() => root.indexOfCurrent())
        }
    }
}
