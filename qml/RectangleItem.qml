import QtQuick 2.0
import RectangleItem 1.0

RectangleItem {
    property string buttonText: "aaa"
    property int textSize: 12

    clip: true
    color: "transparent"
    borderWidth: 1
    borderColor: "#8372FF"
    width: 120
    height: 30
    radius: 15
    color1: "#5C8BFF"
    color2: "#9A68FF"
    gradientType: ""
}
