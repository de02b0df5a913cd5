import QtQuick 2.12
import QtGraphicalEffects 1.12
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

Rectangle {
    id: root

    property real progressValue: 0.0
    property string contextText: " " + qsTr("Downloading...") + "       " + percentOf(progressValue) + "% "
    property color contextColor: globalStyle.getVariant("内容颜色", "#E3E3E3")
    property string timeLeftText: ""
    property string buttonRightText: qsTr("Cancel")
    property string buttonmiddleText: ""
    property string buttonleftText: ""
    property int topHeight: 30
    // Every line follows the direction of the language in use: right-aligned in a language
    // written right to left, whatever the direction of the words in it.
    readonly property int lineAlignment: Qt.application.layoutDirection === Qt.RightToLeft
                                         ? Text.AlignRight : Text.AlignLeft
    property int contextTopMargin: 30

    // The whole percent reached, taken as a number: text conversion would read 3e-7 as 3. The
    // fraction comes in single precision, a few millionths of a percent off, so 29 of 100 bytes
    // arrives just under 0.29; the nudge is far smaller than any percent a person can see.
    function percentOf(fraction) {
        var percent = Math.floor(fraction * 100 + 1e-4)
        return isNaN(percent) ? 0 : Math.max(0, Math.min(100, percent))
    }

    anchors.fill: quickRoot
    color: globalStyle.getVariant("对话框背景颜色", "#2E2F30")
    gradient: Gradient {
        orientation: globalStyle.getVariant("对话框背景颜色_orientation", "vertical") === "vertical"
                     ? Gradient.Vertical : Gradient.Horizontal
        GradientStop { position: 0.0; color: globalStyle.getVariant("对话框背景颜色_gradientColor1", "transparent") }
        GradientStop { position: 1.0; color: globalStyle.getVariant("对话框背景颜色_gradientColor2", "transparent") }
    }
    radius: globalStyle.getVariant("对话框边框圆角", 4)
    border.width: 1
    border.color: globalStyle.getVariant("对话框边框颜色", "#8372FF")
    clip: true

    Connections {
        target: eventManager

        function onEmitQmlEvent(eventName, value) {
            switch (eventName) {
            case "ProgressBox_setProgressValue":
                root.progressValue = value
                break
            case "ProgressBox_setTimeRemaining":
                root.timeLeftText = value
                break
            case "ProgressBox_setContextText":
                root.contextText = value
                break
            case "ProgressBox_setButtonmiddleText":
                root.buttonmiddleText = value
                break
            }
        }
    }

    Item {
        id: titleStrip

        x: 0
        y: 0
        width: root.width
        height: root.topHeight

        Titlebar {
            anchors.fill: parent
            titleHeight: root.topHeight
        }
    }

    Rectangle {
        id: divider

        anchors.top: titleStrip.bottom
        anchors.left: parent.left
        anchors.leftMargin: 2
        anchors.right: parent.right
        anchors.rightMargin: 2
        height: 1
        color: globalStyle.getVariant("分割线颜色", "#0F0F10")
        gradient: Gradient {
            orientation: globalStyle.getVariant("分割线颜色_orientation", "vertical") === "vertical"
                         ? Gradient.Vertical : Gradient.Horizontal
            GradientStop { position: 0.0; color: globalStyle.getVariant("分割线颜色_gradientColor1", "transparent") }
            GradientStop { position: 1.0; color: globalStyle.getVariant("分割线颜色_gradientColor2", "transparent") }
        }
    }

    Item {
        id: body

        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // Takes every press, so the dialog is dragged by its title strip only.
        MouseArea {
            anchors.fill: parent
        }

        Text {
            id: progressText

            objectName: "progressText"
            anchors.top: parent.top
            anchors.topMargin: root.contextTopMargin
            anchors.left: parent.left
            anchors.leftMargin: 30
            anchors.right: parent.right
            anchors.rightMargin: 30
            height: 15
            text: root.contextText
            color: root.contextColor
            horizontalAlignment: root.lineAlignment
            verticalAlignment: Text.AlignTop
            wrapMode: Text.Wrap
            font.pixelSize: 20
            textFormat: Text.PlainText
        }

        Rectangle {
            id: barBox

            objectName: "progressBar"
            anchors.top: progressText.bottom
            anchors.topMargin: 15
            anchors.left: parent.left
            anchors.leftMargin: 30
            anchors.right: parent.right
            anchors.rightMargin: 30
            height: 15
            color: "transparent"

            Slider {
                anchors.fill: parent
                minimumValue: 0
                maximumValue: 1
                value: root.progressValue
                wheelEnabled: false

                style: SliderStyle {
                    handle: Rectangle {
                        width: 0
                        height: 0
                        color: "transparent"
                    }
                    groove: Rectangle {
                        implicitHeight: 4
                        color: globalStyle.getVariant("进度条背景颜色", "#454649")
                        gradient: Gradient {
                            orientation: globalStyle.getVariant("进度条背景颜色_orientation", "vertical") === "vertical"
                                         ? Gradient.Vertical : Gradient.Horizontal
                            GradientStop { position: 0.0; color: globalStyle.getVariant("进度条背景颜色_gradientColor1", "transparent") }
                            GradientStop { position: 1.0; color: globalStyle.getVariant("进度条背景颜色_gradientColor2", "transparent") }
                        }
                        border.width: 1
                        border.color: globalStyle.getVariant("进度条边框颜色", "transparent")
                        radius: globalStyle.getVariant("进度条边框圆角", 3)

                        Rectangle {
                            implicitHeight: 4
                            implicitWidth: styleData.handlePosition
                            color: globalStyle.getVariant("进度条填充块颜色", "#8372FF")
                            gradient: Gradient {
                                orientation: globalStyle.getVariant("进度条填充块颜色_orientation", "vertical") === "vertical"
                                             ? Gradient.Vertical : Gradient.Horizontal
                                GradientStop { position: 0.0; color: globalStyle.getVariant("进度条填充块颜色_gradientColor1", "transparent") }
                                GradientStop { position: 1.0; color: globalStyle.getVariant("进度条填充块颜色_gradientColor2", "transparent") }
                            }
                            radius: globalStyle.getVariant("进度条填充块圆角", 3)
                        }
                    }
                }
            }

            // The bar shows progress only; it must not be dragged or clicked.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onWheel: wheel.accepted = true
            }
        }

        Text {
            id: timeLeft

            anchors.top: barBox.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.leftMargin: 30
            anchors.right: parent.right
            anchors.rightMargin: 30
            height: 10
            text: " " + qsTr("Time left ") + " : " + root.timeLeftText
            color: root.contextColor
            wrapMode: Text.Wrap
            font.pixelSize: 12
            horizontalAlignment: root.lineAlignment
            textFormat: Text.PlainText
        }

        TextButton {
            id: buttonRight

            objectName: "buttonRight"
            width: 120
            height: 30
            anchors.right: parent.right
            anchors.rightMargin: 30
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 30
            textSize: 12
            buttonText: root.buttonRightText
            visible: buttonText !== ""
            isHighlight: true
        }

        TextButton {
            id: buttonMiddle

            objectName: "buttonMiddle"
            width: 120
            height: 30
            anchors.right: buttonRight.left
            anchors.rightMargin: 20
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 30
            textSize: 12
            buttonText: root.buttonmiddleText
            visible: buttonText !== ""
        }

        TextButton {
            id: buttonLeft

            objectName: "buttonLeft"
            width: 120
            height: 30
            anchors.right: buttonMiddle.left
            anchors.rightMargin: 60
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 30
            textSize: 12
            buttonText: root.buttonleftText
            visible: buttonText !== ""
        }
    }
}
