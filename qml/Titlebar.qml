import QtQuick 2.12

Item {
    id: titlebar

    property int titleHeight: 30

    clip: true

    // Twice the strip's height, so only the upper half with its rounded corners shows.
    Rectangle {
        x: 0
        y: 0
        width: titlebar.width
        height: titlebar.height * 2
        color: globalStyle.getVariant("标题栏颜色", "#2E2F30")
        gradient: Gradient {
            orientation: globalStyle.getVariant("标题栏颜色_orientation", "vertical") === "vertical"
                         ? Gradient.Vertical : Gradient.Horizontal
            GradientStop { position: 0.0; color: globalStyle.getVariant("标题栏颜色_gradientColor1", "transparent") }
            GradientStop { position: 1.0; color: globalStyle.getVariant("标题栏颜色_gradientColor2", "transparent") }
        }
        radius: globalStyle.getVariant("对话框边框圆角", 4)
        border.color: globalStyle.getVariant("对话框边框颜色", "#8372FF")
    }
}
