import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Every setting of the monitor, written through the applet's setters.
Control {
    id: page

    property var applet
    property Theme theme: Theme {}
    property var animationPreviews: ({})

    signal backRequested()

    readonly property var displayTypeNames: [qsTr("Compact figures"), qsTr("Sprite animation"),
                                             qsTr("Detailed figures")]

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
        color: page.theme.panelBackground
        radius: 10
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: parent.padding
        spacing: metrics.height * 0.5

        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: "backButton"
                text: qsTr("Back")
                flat: true
                onClicked: page.backRequested()
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("Settings")
                color: page.theme.text
                font.bold: true
                font.pixelSize: metrics.font.pixelSize * 1.25
            }
        }

        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: fields.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: fields
                width: flick.width - metrics.height * 0.75
                spacing: metrics.height * 0.4

                SectionTitle {
                    theme: page.theme
                    text: qsTr("Pill")
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Display")
                    ComboBox {
                        objectName: "displayTypeBox"
                        implicitWidth: metrics.height * 10
                        model: page.displayTypeNames
                        currentIndex: Math.max(0, Math.min(2, page.applet.currentAnimationType))
                        onActivated: (index) => page.applet.setCurrentAnimationType(index)
                    }
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Width")
                    ValueSlider {
                        theme: page.theme
                        objectName: "pillWidthSlider"
                        from: 150
                        to: 400
                        value: page.applet.pillWidth
                        onMoved: page.applet.setPillWidth(Math.round(value))
                    }
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Corner radius")
                    ValueSlider {
                        theme: page.theme
                        objectName: "borderRadiusSlider"
                        from: 0
                        to: 32
                        value: page.applet.borderRadius
                        onMoved: page.applet.setBorderRadius(Math.round(value))
                    }
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Translucent")
                    Switch {
                        objectName: "transparencySwitch"
                        checked: page.applet.enableTransparency
                        onToggled: page.applet.setEnableTransparency(checked)
                    }
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Translucency")
                    enabled: page.applet.enableTransparency
                    ValueSlider {
                        theme: page.theme
                        objectName: "transparencySlider"
                        from: 0
                        to: 100
                        value: page.applet.transparencyStrength
                        onMoved: page.applet.setTransparencyStrength(Math.round(value))
                    }
                }

                SectionTitle {
                    theme: page.theme
                    text: qsTr("Animation")
                }
                AnimationPicker {
                    objectName: "animationPicker"
                    theme: page.theme
                    animationIds: page.applet.animationIds
                    currentId: page.applet.currentAnimationId
                    previews: page.animationPreviews
                    tileSize: metrics.height * 3.5
                    onSelected: (id) => page.applet.selectAnimation(id)
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Play the animation")
                    Switch {
                        objectName: "animationSwitch"
                        checked: page.applet.animationEnabled
                        onToggled: page.applet.setAnimationEnabled(checked)
                    }
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Run faster when idle")
                    hint: qsTr("Inverts the speed: a quiet machine runs fastest")
                    Switch {
                        objectName: "speedInvertedSwitch"
                        checked: page.applet.speedInverted
                        onToggled: page.applet.setSpeedInverted(checked)
                    }
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Rest below CPU load")
                    hint: qsTr("Shows the resting picture at or below this load")
                    ValueSlider {
                        theme: page.theme
                        objectName: "idleThresholdSlider"
                        from: 0
                        to: 100
                        suffix: "%"
                        value: page.applet.idleThreshold
                        onMoved: page.applet.setIdleThreshold(Math.round(value))
                    }
                }

                SectionTitle {
                    theme: page.theme
                    text: qsTr("Background picture")
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Use a picture")
                    Switch {
                        objectName: "customBackgroundSwitch"
                        checked: page.applet.customBackgroundEnabled
                        onToggled: page.applet.setCustomBackgroundEnabled(checked)
                    }
                }
                ImagePicker {
                    objectName: "imagePicker"
                    enabled: page.applet.customBackgroundEnabled
                    theme: page.theme
                    path: page.applet.backgroundImagePath
                    onChosen: (path) => page.applet.setBackgroundImagePath(path)
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Blur")
                    enabled: page.applet.customBackgroundEnabled
                    Switch {
                        objectName: "blurSwitch"
                        checked: page.applet.backgroundBlurEnabled
                        onToggled: page.applet.setBackgroundBlurEnabled(checked)
                    }
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Blur radius")
                    enabled: page.applet.customBackgroundEnabled && page.applet.backgroundBlurEnabled
                    ValueSlider {
                        theme: page.theme
                        objectName: "blurRadiusSlider"
                        from: 0
                        to: 64
                        value: page.applet.backgroundBlurRadius
                        onMoved: page.applet.setBackgroundBlurRadius(Math.round(value))
                    }
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Horizontal offset")
                    enabled: page.applet.customBackgroundEnabled
                    ValueSlider {
                        theme: page.theme
                        objectName: "offsetXSlider"
                        from: -50
                        to: 50
                        value: page.applet.backgroundOffsetX
                        onMoved: page.applet.setBackgroundOffsetX(Math.round(value))
                    }
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Vertical offset")
                    enabled: page.applet.customBackgroundEnabled
                    ValueSlider {
                        theme: page.theme
                        objectName: "offsetYSlider"
                        from: -50
                        to: 50
                        value: page.applet.backgroundOffsetY
                        onMoved: page.applet.setBackgroundOffsetY(Math.round(value))
                    }
                }

                SectionTitle {
                    theme: page.theme
                    text: qsTr("System monitor")
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Command")
                    TextField {
                        objectName: "systemMonitorField"
                        implicitWidth: metrics.height * 10
                        text: page.applet.systemMonitorCommand
                        placeholderText: qsTr("such as deepin-system-monitor")
                        selectByMouse: true
                        onEditingFinished: {
                            if (text.trim() !== page.applet.systemMonitorCommand)
                                page.applet.setSystemMonitorCommand(text.trim());
                        }
                    }
                }
                SettingRow {
                    theme: page.theme
                    label: qsTr("Show again when it runs")
                    hint: qsTr("A hidden pill comes back when the system monitor starts")
                    Switch {
                        objectName: "showPluginInDockSwitch"
                        checked: page.applet.showPluginInDock
                        onToggled: page.applet.setConfigValue("showPluginInDock", checked)
                    }
                }

                Button {
                    objectName: "resetButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: metrics.height * 0.5
                    text: qsTr("Reset all settings")
                    onClicked: page.applet.resetSettings()
                }
            }
        }
    }
}
