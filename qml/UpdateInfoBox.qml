import QtQuick 2.12
import QtQuick.Controls 2.5

import "focusorder.js" as FocusOrder

Rectangle {
    id: root

    // Empty until the description gives them: a line shows only what the server said.
    property string strVersionText: ""
    property string strReleasedDate: ""
    property string strUpdateInfo: ""
    property color titleColor: globalStyle.getVariant("标题颜色", "#8372FF")
    property string buttonRightText: qsTr("Update")
    property string buttonmiddleText: ""
    property string buttonleftText: qsTr("Close")
    property int topHeight: 30
    // Every line follows the direction of the language in use: right-aligned in a language
    // written right to left, whatever the direction of the words in it.
    readonly property int lineAlignment: Qt.application.layoutDirection === Qt.RightToLeft
                                         ? Text.AlignRight : Text.AlignLeft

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
    // The dialog's name for a screen reader, and its window's title.
    Accessible.name: qsTr("Software updata")

    // JavaScript reads a bare "yyyy-MM-dd" as midnight UTC, which is the day before anywhere west
    // of Greenwich; a date without a time is the same calendar day everywhere. A date with a time
    // goes through the Date constructor as it always has.
    function releaseDateText(value) {
        var text = String(value)
        var dateOnly = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text)
        if (!dateOnly)
            return Qt.formatDateTime(new Date(text), "yyyy-MM-dd")
        var year = Number(dateOnly[1])
        var month = Number(dateOnly[2]) - 1
        var day = Number(dateOnly[3])
        var date = new Date(year, month, day)
        // A day the month does not have would roll over into the next month: not a date at all.
        if (date.getFullYear() !== year || date.getMonth() !== month || date.getDate() !== day)
            return ""
        return Qt.formatDateTime(date, "yyyy-MM-dd")
    }

    function isolated(text) {
        return "\u2066" + text + "\u2069"
    }

    Connections {
        target: eventManager

        function onEmitQmlEvent(eventName, value) {
            switch (eventName) {
            case "UpdateInfoBox_setVersion":
                root.strVersionText = value
                break
            case "UpdateInfoBox_setReleasedDate":
                root.strReleasedDate = root.releaseDateText(value)
                break
            case "UpdateInfoBox_setUpdateInfo":
                root.strUpdateInfo = value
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
            text: qsTr("Software updata")
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: root.titleColor
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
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
            id: subtitle

            anchors.left: parent.left
            anchors.leftMargin: 50
            anchors.top: parent.top
            anchors.topMargin: 60 - divider.height - root.topHeight
            width: 540
            height: 18
            text: qsTr("A new version is available.")
            font.pixelSize: 20
            color: globalStyle.getVariant("副标题颜色", "#E3E3E3")
            horizontalAlignment: root.lineAlignment
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            id: versionLine

            objectName: "versionLine"
            anchors.left: parent.left
            anchors.leftMargin: 50
            anchors.top: parent.top
            anchors.topMargin: 57
            width: 540
            height: 12
            // The version and the date are isolated left-to-right runs: in a right-to-left line the
            // bidirectional algorithm would otherwise show 2024-03-18 as 18-03-2024.
            text: qsTr("Version") + " : " + root.isolated(root.strVersionText)
                  + (root.strReleasedDate === "" ? "" : "       " + qsTr("Released Date") + " : "
                                                       + root.isolated(root.strReleasedDate))
            font.pixelSize: 12
            color: globalStyle.getVariant("文本内容颜色", "#E3E3E3")
            horizontalAlignment: root.lineAlignment
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Rectangle {
            id: notesBox

            anchors.left: parent.left
            anchors.leftMargin: 50
            anchors.top: parent.top
            anchors.topMargin: 99
            width: 560
            height: 200
            clip: true
            color: globalStyle.getVariant("文本框背景颜色", "#3B3C3D")
            gradient: Gradient {
                orientation: globalStyle.getVariant("文本框背景颜色_orientation", "vertical") === "vertical"
                             ? Gradient.Vertical : Gradient.Horizontal
                GradientStop { position: 0.0; color: globalStyle.getVariant("文本框背景颜色_gradientColor1", "transparent") }
                GradientStop { position: 1.0; color: globalStyle.getVariant("文本框背景颜色_gradientColor2", "transparent") }
            }
            radius: globalStyle.getVariant("文本框边框圆角", 4)
            border.width: 1
            border.color: globalStyle.getVariant("文本框边框颜色", "#8372FF")

            Flickable {
                id: notesView

                objectName: "notesView"
                anchors.fill: parent
                contentHeight: notesText.contentHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                TextEdit {
                    id: notesText

                    objectName: "notesText"

                    anchors.fill: parent
                    anchors.leftMargin: 20
                    anchors.rightMargin: 16
                    readOnly: true
                    textFormat: TextEdit.PlainText
                    text: root.strUpdateInfo
                    color: globalStyle.getVariant("文本内容颜色", "#E3E3E3")
                    font.pixelSize: 12
                    wrapMode: TextEdit.Wrap
                    horizontalAlignment: root.lineAlignment

                    // The notes take the keyboard between the title and the buttons. The arrow
                    // keys, Home, End, Ctrl+Home and Ctrl+End move a caret through them, as in any
                    // text a person reads with the keyboard, Page Up and Page Down by a view; the
                    // view follows the caret, and a screen reader reads where it is.
                    property bool focusFromKeyboard: false

                    selectByKeyboard: true
                    // A read-only text draws no caret of its own. This one shows while the
                    // keyboard is in the notes; a click leaves them as they always looked.
                    cursorDelegate: Rectangle {
                        objectName: "notesCaret"
                        width: 1
                        color: notesText.color
                        visible: notesText.activeFocus && notesText.focusFromKeyboard
                    }

                    function moveByPage(forward) {
                        var step = Math.max(font.pixelSize, notesView.height - font.pixelSize)
                        var y = cursorRectangle.y + cursorRectangle.height / 2 + (forward ? step : -step)
                        cursorPosition = positionAt(cursorRectangle.x, Math.max(0, Math.min(contentHeight, y)))
                    }

                    onCursorRectangleChanged: {
                        var top = cursorRectangle.y
                        var bottom = cursorRectangle.y + cursorRectangle.height
                        if (top < notesView.contentY)
                            notesView.contentY = Math.max(0, top)
                        else if (bottom > notesView.contentY + notesView.height)
                            notesView.contentY = Math.min(Math.max(0, notesView.contentHeight - notesView.height),
                                                          bottom - notesView.height)
                    }
                    onActiveFocusChanged: {
                        if (!activeFocus)
                            focusFromKeyboard = false
                    }
                    Keys.onPressed: {
                        if (FocusOrder.isTabKey(event))
                            FocusOrder.moveFocus(notesText, FocusOrder.isForward(event))
                        else if (event.key === Qt.Key_PageUp)
                            moveByPage(false)
                        else if (event.key === Qt.Key_PageDown)
                            moveByPage(true)
                        else
                            return
                        event.accepted = true
                    }

                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("Release notes")
                    Accessible.readOnly: true
                    Accessible.multiLine: true
                    Accessible.focusable: true

                    // A press of the mouse puts the focus in the notes as it always has, without
                    // the ring.
                    TapHandler {
                        onPressedChanged: {
                            if (pressed)
                                notesText.focusFromKeyboard = false
                        }
                    }
                }

                ScrollBar.vertical: ScrollBar {
                    id: scrollBar

                    objectName: "notesScrollBar"
                    // A reader moves through the notes with their caret; the bar only shows where
                    // the view is.
                    Accessible.ignored: true
                    anchors.right: parent.right
                    anchors.rightMargin: -2
                    width: 8
                    visible: contentItem !== null && notesView.height - contentItem.height >= 10

                    contentItem: Rectangle {
                        visible: height !== 0
                        color: globalStyle.getVariant("滚动条手柄颜色", "#8372FF")
                        gradient: Gradient {
                            orientation: globalStyle.getVariant("滚动条手柄颜色_orientation", "vertical") === "vertical"
                                         ? Gradient.Vertical : Gradient.Horizontal
                            GradientStop { position: 0.0; color: globalStyle.getVariant("滚动条手柄颜色_gradientColor1", "transparent") }
                            GradientStop { position: 1.0; color: globalStyle.getVariant("滚动条手柄颜色_gradientColor2", "transparent") }
                        }
                    }

                    background: Rectangle {
                        color: "transparent"

                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: 2
                            color: globalStyle.getVariant("滚动条背景颜色", "transparent")
                            gradient: Gradient {
                                orientation: globalStyle.getVariant("滚动条背景颜色_orientation", "vertical") === "vertical"
                                             ? Gradient.Vertical : Gradient.Horizontal
                                GradientStop { position: 0.0; color: globalStyle.getVariant("滚动条背景颜色_gradientColor1", "transparent") }
                                GradientStop { position: 1.0; color: globalStyle.getVariant("滚动条背景颜色_gradientColor2", "transparent") }
                            }
                        }
                    }
                }
            }

            // The same ring as a focused button's, while the keyboard is in the notes.
            Rectangle {
                objectName: "notesFocusRing"
                anchors.fill: parent
                anchors.margins: 2
                visible: notesText.activeFocus && notesText.focusFromKeyboard
                color: "transparent"
                border.width: 2
                border.color: globalStyle.getVariant("焦点框颜色", "#FFFFFF")
                radius: Math.max(0, notesBox.radius - 2)
            }
        }

        TextButton {
            id: buttonRight

            objectName: "buttonRight"
            width: 120
            height: 30
            anchors.right: parent.right
            anchors.rightMargin: 50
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
            anchors.leftMargin: 50
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 30
            textSize: 12
            buttonText: root.buttonleftText
            visible: buttonText !== ""
        }
    }
}
