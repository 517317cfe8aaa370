// The sample application's first form, placed in pixels as the runtime
// places it.
import QtQuick 2.15
import QtQuick.Window 2.15
import QtGraphicalEffects 1.15

Window {
    id: form
    width: 640
    height: 400
    visible: true
    title: "Drovana sample"
    color: "#f4f6f8"

    property int presses: 0

    Rectangle {
        id: header
        x: 0; y: 0; width: 640; height: 64
        color: "#2457a6"
        Text {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "Drovana sample"
            color: "#ffffff"
            font.family: "sans-serif"
            font.pixelSize: 20
            font.bold: true
        }
    }

    DropShadow {
        anchors.fill: card
        source: card
        verticalOffset: 2
        radius: 6
        samples: 13
        color: "#40000000"
    }

    Rectangle {
        id: card
        x: 24; y: 88; width: 592; height: 220
        color: "#ffffff"
        border.color: "#c9d1dc"
        border.width: 1
        radius: 8
    }

    Image {
        x: 48; y: 112; width: 96; height: 96
        source: "logo.png"
    }

    Text {
        x: 168; y: 116
        text: "Hello from the sample application"
        color: "#1d2733"
        font.family: "sans-serif"
        font.pixelSize: 16
    }

    Text {
        x: 168; y: 152
        text: "Pressed " + form.presses + " times"
        color: "#1d2733"
        font.family: "sans-serif"
        font.pixelSize: 14
    }

    Rectangle {
        x: 168; y: 200; width: 140; height: 36
        radius: 4
        color: "#2e8b57"
        Text {
            anchors.centerIn: parent
            text: "Press me"
            color: "#ffffff"
            font.family: "sans-serif"
            font.pixelSize: 14
        }
        MouseArea {
            anchors.fill: parent
            onClicked: form.presses += 1
        }
    }

    Rectangle {
        x: 324; y: 200; width: 100; height: 36
        radius: 4
        color: "#e0e6ee"
        Text {
            anchors.centerIn: parent
            text: "About"
            color: "#1d2733"
            font.family: "sans-serif"
            font.pixelSize: 14
        }
        MouseArea {
            anchors.fill: parent
            onClicked: aboutForm.show()
        }
    }

    Window {
        id: aboutForm
        width: 320
        height: 160
        title: "About"
        color: "#ffffff"
        modality: Qt.ApplicationModal
        transientParent: form
        Text {
            x: 24; y: 32
            text: "The sample application's second form."
            color: "#1d2733"
            font.family: "sans-serif"
            font.pixelSize: 14
        }
        Rectangle {
            x: 110; y: 100; width: 100; height: 36
            radius: 4
            color: "#e0e6ee"
            Text {
                anchors.centerIn: parent
                text: "OK"
                color: "#1d2733"
                font.family: "sans-serif"
                font.pixelSize: 14
            }
            MouseArea {
                anchors.fill: parent
                onClicked: aboutForm.close()
            }
        }
    }
}
