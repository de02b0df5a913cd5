import QtQuick 2.12
import QtGraphicalEffects 1.12
import QtQuick.Controls 2.5

Rectangle {
    id: root

    property string titleText: ""
    property color titleColor: globalStyle.getVariant("标题颜色", "#8372FF")
    property string contextText: ""
    property color contextColor: globalStyle.getVariant("内容颜色", "#E3E3E3")
    property string contextText1: ""
    property color contextColor1: globalStyle.getVariant("内容颜色", "#E3E3E3")
    property string buttonRightText: ""
    property string buttonmiddleText: ""
    property string buttonleftText: ""
    property int topHeight: 30
    // Every line follows the direction of the language in use: right-aligned in a language
    // written right to left, whatever the direction of the words in it.
    readonly property int lineAlignment: Qt.application.layoutDirection === Qt.RightToLeft
                                         ? Text.AlignRight : Text.AlignLeft
    property int contextTopMargin: 20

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
            case "MessageBox_setTitleText":
                root.titleText = value
                break
            case "MessageBox_setContextText":
                root.contextText = value
                break
            case "MessageBox_setContext2Text":
                root.contextText1 = value
                break
            case "MessageBox_setButtonRightText":
                root.buttonRightText = value
                break
            case "MessageBox_setButtonmiddleText":
                root.buttonmiddleText = value
                break
            case "MessageBox_setButtonleftText":
                root.buttonleftText = value
                break
            case "MessageBox_setContextTopMargin":
                root.contextTopMargin = value
                break
            case "MessageBox_setTopHeight":
                root.topHeight = value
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

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 230
            anchors.right: parent.right
            anchors.rightMargin: 230
            anchors.top: parent.top
            anchors.topMargin: 7
            height: 17
            text: root.titleText
            font.pixelSize: 12
            color: root.titleColor
            horizontalAlignment: root.lineAlignment
            textFormat: Text.PlainText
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
            id: mainLine

            anchors.top: parent.top
            anchors.topMargin: root.contextTopMargin
            anchors.left: parent.left
            anchors.leftMargin: 30
            anchors.right: parent.right
            anchors.rightMargin: 30
            height: 25
            text: root.contextText + " "
            color: root.contextColor
            horizontalAlignment: root.lineAlignment
            verticalAlignment: Text.AlignTop
            wrapMode: Text.Wrap
            font.pixelSize: 20
            textFormat: Text.PlainText
        }

        Text {
            id: secondLine

            anchors.top: mainLine.bottom
            anchors.topMargin: 13
            anchors.left: parent.left
            anchors.leftMargin: 30
            anchors.right: parent.right
            anchors.rightMargin: 30
            height: 50
            text: root.contextText1 + " "
            color: root.contextColor1
            wrapMode: Text.Wrap
            font.pixelSize: 12
            font.weight: Font.Medium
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
            anchors.left: parent.left
            anchors.leftMargin: 30
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 30
            textSize: 12
            buttonText: root.buttonleftText
            visible: buttonText !== ""
        }
    }
}
