import QtQuick 2.12

Rectangle {
    id: root

    property string contextText: qsTr("Checking for updatable version")
    property color contextColor: globalStyle.getVariant("内容颜色", "#E3E3E3")
    property string titleText: ""
    property color titleColor: globalStyle.getVariant("标题颜色", "#8372FF")
    property string buttonRightText: qsTr("Cancel")
    property string buttonmiddleText: ""
    property string buttonleftText: ""
    property int topHeight: 30
    // Every line follows the direction of the language in use: right-aligned in a language
    // written right to left, whatever the direction of the words in it.
    readonly property int lineAlignment: Qt.application.layoutDirection === Qt.RightToLeft
                                         ? Text.AlignRight : Text.AlignLeft
    property int contextTopMargin: 30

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
    // The box shows work under way for as long as it is open: a reader hears it as busy.
    readonly property bool busy: true
    // The dialog's name for a screen reader, and its window's title: the title, or else what the
    // box does (the main line may read as a command in some languages).
    Accessible.name: titleText !== "" ? titleText : qsTr("Checking for updates")

    Component.onCompleted: {
        if (globalStyle.getVariant("是否开启旋转动画", true) === true)
            spinTimer.start()
    }

    // One turn in 18 steps of 20 degrees, 1.8 seconds.
    Timer {
        id: spinTimer

        interval: 100
        repeat: true
        onTriggered: {
            iconBox.angleNum += 20
            if (iconBox.angleNum >= 360)
                iconBox.angleNum = 0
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
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: text === ""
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

        Rectangle {
            id: iconBox

            property int angleNum: 0

            anchors.top: parent.top
            anchors.topMargin: root.contextTopMargin
            anchors.left: parent.left
            anchors.leftMargin: 30
            anchors.right: parent.right
            anchors.rightMargin: 460
            height: 30
            color: "transparent"

            Image {
                id: busyIcon

                objectName: "busyIcon"
                anchors.fill: parent
                source: globalStyle.getVariant("等待图标文件路径", "qrc:/img/loading@2x.png")
                rotation: iconBox.angleNum

                // The spinner, read as a busy indicator.
                readonly property bool busy: true
                Accessible.role: Accessible.Animation
                Accessible.name: root.Accessible.name
            }
        }

        Text {
            id: mainLine

            anchors.top: parent.top
            anchors.topMargin: root.contextTopMargin
            anchors.left: parent.left
            anchors.leftMargin: 70
            anchors.right: parent.right
            anchors.rightMargin: 30
            height: 25
            text: root.contextText
            color: root.contextColor
            horizontalAlignment: root.lineAlignment
            verticalAlignment: Text.AlignTop
            wrapMode: Text.Wrap
            font.pixelSize: 20
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: root.contextText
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
