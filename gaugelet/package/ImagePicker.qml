import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Chooses the background picture: type or paste a path, or drop a file from the file manager.
ColumnLayout {
    id: chooser

    property Theme theme: Theme {}
    property string path

    signal chosen(string path)

    function localPath(url) {
        const text = url.toString();
        return text.startsWith("file://") ? decodeURIComponent(text.substring(7)) : text;
    }

    Layout.fillWidth: true

    Rectangle {
        id: dropZone
        objectName: "imageDropZone"
        Layout.fillWidth: true
        Layout.preferredHeight: metrics.height * 4
        radius: 8
        color: drop.containsDrag ? chooser.theme.hover : "transparent"
        border.color: drop.containsDrag ? chooser.theme.accent : chooser.theme.cardBorder

        PillBackground {
            id: preview
            objectName: "imagePreview"
            anchors.fill: parent
            anchors.margins: 4
            radius: 6
            color: "transparent"
            imagePath: chooser.path
        }
        Text {
            anchors.centerIn: parent
            width: parent.width - 16
            visible: !preview.pictureShown
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: chooser.path === "" ? qsTr("Drop a picture here or enter its path below")
                                      : qsTr("This picture cannot be shown")
            color: chooser.theme.secondaryText
        }
        DropArea {
            id: drop
            anchors.fill: parent
            keys: ["text/uri-list"]
            onDropped: (event) => {
                if (event.hasUrls && event.urls.length > 0) {
                    chooser.chosen(chooser.localPath(event.urls[0]));
                    event.acceptProposedAction();
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true

        TextField {
            id: pathField
            objectName: "imagePathField"
            Layout.fillWidth: true
            text: chooser.path
            placeholderText: qsTr("/path/to/picture.png")
            selectByMouse: true
            onEditingFinished: {
                if (text.trim() !== chooser.path)
                    chooser.chosen(chooser.localPath(text.trim()));
            }
        }
        Button {
            objectName: "imageClearButton"
            text: qsTr("Clear")
            enabled: chooser.path !== ""
            onClicked: chooser.chosen("")
        }
    }

    FontMetrics {
        id: metrics
    }
}
