import QtQuick 2.12

Rectangle {
    color: "#2E2F30"
}
