// The V4L2 boundary: what a video device node is called and offers, and its
// controls (brightness, contrast, ...). Plain ioctls on the node; FFmpeg's
// v4l2 input streams from the same device on its own descriptor.
#pragma once

#include "core/error.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvalo {

// A video node that can capture, with the driver's card name.
struct V4l2Node {
    QString path; // "/dev/video0"
    QString card; // "Integrated Camera: Integrated C"
    QString bus;  // "usb-0000:00:14.0-1"; empty when the node could not be asked
};

// What a view wants of a camera.
struct V4l2ModeGoal {
    int width = 640;
    int height = 480;
    // The largest size up to width × height (a camera window); else the size
    // nearest to it (a surveillance pane).
    bool atMost = false;
    // The frame rate a mode must reach to be taken over a larger or nearer
    // one that does not.
    double minRate = 15;
};

// The capture nodes /dev/video0 ... /dev/video63 in number order.
QList<V4l2Node> listV4l2CaptureNodes();

// One integer, boolean or menu control of a device.
struct V4l2Control {
    unsigned id = 0;
    QString name;
    enum Kind { Integer, Boolean, Menu } kind = Integer;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    QList<QPair<int, QString>> menuItems; // Menu: index and name
    // False while the camera ignores it (white balance temperature while
    // white balance is automatic, say).
    bool active = true;
};

// The device's integer, boolean and menu controls that can be set; with
// `withInactive` also those the camera ignores now (`active` false).
QList<V4l2Control> v4l2Controls(const QString& path, Error* error, bool withInactive = false);
// Sets one control. When the device refuses, `error` says why in the
// user's words (see v4l2ControlRefusal).
bool setV4l2Control(const QString& path, unsigned id, int value, Error* error);
// Why a device refused a control's value, from the errno of the refusal:
// "数值超出摄像头允许的范围", ...
QString v4l2ControlRefusal(int errorNumber);

// One frame size and pixel format the device offers, with its frame rates.
struct V4l2Format {
    QString pixelFormat; // FFmpeg's name: "yuyv422", "mjpeg", ...
    QString description;
    int width = 0;
    int height = 0;
    QList<double> rates; // frames per second, highest first
    // The mode the device is in now (its current format and size), and its
    // current frame rate (0 when it does not say).
    bool inUse = false;
    double rateInUse = 0;
};

QList<V4l2Format> v4l2Formats(const QString& path, Error* error);

} // namespace orvalo
