import QtQuick 2.12

Rectangle {
    color: "#2E2F30"

    Text {
        text: "Cancel"
        color: "#E3E3E3"
        font.pixelSize: 12
    }
}
