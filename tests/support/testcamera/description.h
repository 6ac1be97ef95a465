// The cameras a test asks for, read from a small text description.
//
//   log /tmp/run/camera.log          where the cameras note what they were told
//   faults /tmp/run/camera.faults    run-time fault switches (see faultboard.h)
//   camera 40                        /dev/video40
//   card USB 2.0 Camera              the driver's card name
//   bus usb-0000:00:14.0-1           the bus info (distinct per camera)
//   mode yuyv 640x480 30 15          format, size, frame rates
//   mode mjpeg 1920x1080 30
//   fault busy-open                  a fault the camera plays from the start
//
// Lines may also be separated by ';' so that a description fits in one
// environment variable. '#' starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testcamera {

enum class FaultKind {
    BusyOpen,   // open() fails with EBUSY
    BusyStream, // VIDIOC_STREAMON fails with EBUSY
    Unplugged,  // the node is gone: open() ENOENT, calls on open descriptors ENODEV
    Corrupt,    // MJPEG frames arrive damaged
    Stall,      // no frame for `seconds`, after `after` more frames
    Refuse,     // setting `control` fails with `error`
    Renumbered, // pulled out and back as /dev/video`node`: the old node is gone
};

struct Fault {
    FaultKind kind = FaultKind::BusyOpen;
    double seconds = 0;        // Stall
    int after = 0;             // Stall: frames delivered before it starts
    std::uint32_t control = 0; // Refuse
    int error = 0;             // Refuse: EINVAL or ERANGE
    int node = 0;              // Renumbered: N of the /dev/videoN it answers as
    bool operator==(const Fault&) const = default;
};

struct Mode {
    std::uint32_t fourcc = 0; // V4L2_PIX_FMT_YUYV, _MJPEG or _H264
    int width = 0;
    int height = 0;
    std::vector<int> rates; // frames per second, as listed
};

struct CameraSpec {
    int number = 0; // N of /dev/videoN
    std::string card;
    std::string bus;
    std::vector<Mode> modes;
    std::vector<Fault> faults;
};

struct Description {
    std::string logPath;
    std::string faultsPath;
    std::vector<CameraSpec> cameras;
};

// Parses a description; on a malformed line returns false and says why.
bool parseDescription(std::string_view text, Description* out, std::string* error);

// One fault from its words ("stall 2 after 5", "refuse brightness ERANGE").
bool parseFault(std::string_view words, Fault* out, std::string* error);

// The description named by the environment variable's value: the text
// itself when it holds a "camera" line, otherwise the path of a file.
bool loadDescription(const char* value, Description* out, std::string* error);

// Splits text into trimmed, non-empty lines without comments.
std::vector<std::string> descriptionLines(std::string_view text);

} // namespace testcamera
