pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Picks a folder without a file dialog: a path field, and a list of folders to pick from
// (the folders above the typed path and above the playing track's file).
ColumnLayout {
    id: root

    property string folder: ""
    // Local file paths or file: URLs whose folders are offered (the playing track, its cover).
    property var hints: []
    property DockPalette theme: DockPalette {}

    signal chosen(string path)

    // "/a/b/c" gives "/a/b/c", "/a/b", "/a"; the root itself is not offered.
    function ancestors(path) {
        const result = []
        let current = path.replace(/\/+$/, "")
        while (current.length > 1 && current.startsWith("/")) {
            result.push(current)
            current = current.slice(0, current.lastIndexOf("/"))
        }
        return result
    }
    function localPath(hint) {
        const text = String(hint)
        if (text.startsWith("file://"))
            return decodeURIComponent(text.slice(7))
        return text.startsWith("/") ? text : ""
    }
    function parentOf(path) {
        const cut = path.lastIndexOf("/")
        return cut > 0 ? path.slice(0, cut) : ""
    }
    function suggestions() {
        const seen = {}
        const result = []
        const add = path => { if (path && !seen[path]) { seen[path] = true; result.push(path) } }
        ancestors(field.text.trim()).forEach(add)
        for (let i = 0; i < hints.length; ++i)
            ancestors(parentOf(localPath(hints[i]))).forEach(add)
        return result
    }

    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        TextField {
            id: field
            objectName: "musicDirectoryField"
            Layout.fillWidth: true
            text: root.folder
            placeholderText: qsTr("Default music folders")
            onAccepted: root.chosen(text.trim())
        }
        Button {
            objectName: "musicDirectoryApply"
            text: qsTr("Use")
            onClicked: root.chosen(field.text.trim())
        }
        Button {
            objectName: "musicDirectoryClear"
            text: qsTr("Clear")
            enabled: root.folder !== ""
            onClicked: { field.text = ""; root.chosen("") }
        }
    }
    ListView {
        id: list
        objectName: "folderList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 6 * 26)
        clip: true
        model: root.suggestions()
        delegate: ItemDelegate {
            required property string modelData
            width: list.width
            height: 26
            text: modelData
            highlighted: modelData === root.folder
            onClicked: { field.text = modelData; root.chosen(modelData) }
        }
    }
}
