import QtQuick 2.12

import "focusorder.js" as FocusOrder

RectangleItem {
    id: button

    property bool isHighlight: false
    // Whether the focus came from the keyboard (Tab or Shift+Tab). The focus ring shows only
    // then, so a dialog used with the mouse looks as it always has.
    property bool focusFromKeyboard: false
    // Space activates on release, as a click does; a release without its press does nothing.
    property bool spaceHeld: false

    function style(key, fallback) {
        return globalStyle.getVariant(key, fallback)
    }

    // The text colour the button rests at: highlighted or normal.
    function restingTextColor() {
        return isHighlight ? style("按钮高亮-文字颜色", "#E3E3E3") : style("按钮普通-文字颜色", "#E3E3E3")
    }

    // A state's text colour, where "transparent" means keep the resting one.
    function stateTextColor(key) {
        var value = style(key, "#E3E3E3")
        return value === "transparent" ? restingTextColor() : value
    }

    objectName: ""
    textSize: globalStyle.getFontSize("TextButton_textSize", 12)
    buttonText: ""

    color: style("按钮普通-背景颜色", "transparent")
    borderWidth: 1
    borderColor: style("按钮普通-边框颜色", "#8372FF")
    color1: style("按钮普通-背景颜色_gradientColor1", "transparent")
    color2: style("按钮普通-背景颜色_gradientColor2", "transparent")
    gradientType: style("按钮普通-背景颜色_orientation", "")

    Component.onCompleted: {
        if (isHighlight) {
            color = style("按钮高亮-背景颜色", "#8372FF")
            borderColor = style("按钮高亮-边框颜色", "transparent")
            label.color = style("按钮高亮-文字颜色", "#E3E3E3")
            radius = style("按钮高亮-边框圆角", 0)
        } else {
            color = style("按钮普通-背景颜色", "transparent")
            borderColor = style("按钮普通-边框颜色", "#8372FF")
            label.color = style("按钮普通-文字颜色", "#E3E3E3")
            radius = style("按钮普通-边框圆角", 0)
        }
    }

    onIsHighlightChanged: label.color = restingTextColor()

    // A click, Enter, Return, Space and a screen reader's press all take this one way.
    function activate() {
        eventManager.sendToWidget(button.objectName, "onClicked")
    }

    onActiveFocusChanged: {
        if (!activeFocus) {
            focusFromKeyboard = false
            spaceHeld = false
            pressedLayer.visible = false
        }
    }

    Keys.onPressed: {
        if (FocusOrder.isTabKey(event)) {
            FocusOrder.moveFocus(button, FocusOrder.isForward(event))
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat)
                activate()
            event.accepted = true
        } else if (event.key === Qt.Key_Space) {
            if (!event.isAutoRepeat) {
                spaceHeld = true
                pressedLayer.visible = true
            }
            event.accepted = true
        }
    }
    Keys.onReleased: {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat && spaceHeld) {
            spaceHeld = false
            pressedLayer.visible = false
            activate()
            event.accepted = true
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: buttonText
    Accessible.focusable: true
    Accessible.onPressAction: activate()

    MouseArea {
        id: mouseArea

        anchors.fill: parent
        hoverEnabled: true

        onEntered: {
            label.color = button.stateTextColor("按钮悬浮-文字颜色")
            button.radius = button.style("按钮悬浮-边框圆角", 0)
            hoverLayer.visible = true
            cursorShape = Qt.PointingHandCursor
        }
        onExited: {
            label.color = button.restingTextColor()
            hoverLayer.visible = false
            pressedLayer.visible = false
        }
        onPressed: {
            button.focusFromKeyboard = false
            pressedLayer.borderColor = button.style("按钮选中-边框颜色", "transparent")
            label.color = button.stateTextColor("按钮选中-文字颜色")
            button.radius = button.style("按钮选中-边框圆角", 0)
            pressedLayer.visible = true
        }
        onReleased: pressedLayer.visible = false
        onClicked: {
            button.activate()
            cursorShape = Qt.ArrowCursor
        }
    }

    RectangleItem {
        id: highlightLayer

        anchors.fill: parent
        visible: button.isHighlight
        clip: true
        borderWidth: 0
        color: button.style("按钮高亮-背景颜色", "transparent")
        borderColor: button.style("按钮高亮-边框颜色", "transparent")
        color1: button.style("按钮高亮-背景颜色_gradientColor1", "transparent")
        color2: button.style("按钮高亮-背景颜色_gradientColor2", "transparent")
        gradientType: button.style("按钮高亮-背景颜色_orientation", "")
        radius: button.style("按钮高亮-边框圆角", 0)
    }

    RectangleItem {
        id: hoverLayer

        anchors.fill: parent
        visible: false
        clip: true
        borderWidth: 0
        color: button.style("按钮悬浮-背景颜色", "transparent")
        borderColor: button.style("按钮悬浮-边框颜色", "transparent")
        color1: button.style("按钮悬浮-背景颜色_gradientColor1", "transparent")
        color2: button.style("按钮悬浮-背景颜色_gradientColor2", "transparent")
        gradientType: button.style("按钮悬浮-背景颜色_orientation", "")
        radius: button.style("按钮悬浮-边框圆角", 0)
    }

    RectangleItem {
        id: pressedLayer

        anchors.fill: parent
        visible: false
        clip: true
        borderWidth: 0
        color: button.style("按钮选中-背景颜色", "#33000000")
        borderColor: button.style("按钮选中-边框颜色", "transparent")
        color1: button.style("按钮选中-背景颜色_gradientColor1", "transparent")
        color2: button.style("按钮选中-背景颜色_gradientColor2", "transparent")
        gradientType: button.style("按钮选中-背景颜色_orientation", "")
        radius: button.style("按钮选中-边框圆角", 0)
    }

    Text {
        id: label

        anchors.fill: parent
        text: button.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        font.pixelSize: button.textSize
        font.bold: true
        color: button.style("按钮普通-文字颜色", "#E3E3E3")
    }

    // Inside the button's edge, which clips; drawn over every layer and the text's margins.
    Rectangle {
        id: focusRing

        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: 3
        visible: button.activeFocus && button.focusFromKeyboard
        color: "transparent"
        border.width: 2
        border.color: button.style("焦点框颜色", "#FFFFFF")
        radius: Math.max(0, button.radius - 3)
    }
}
