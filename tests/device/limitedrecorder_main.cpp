// A recording under a file-size limit, as a full disk would cut it short:
//   limited_recorder PATH LIMIT_BYTES
// Sets the process's file-size limit (SIGXFSZ ignored, so writes fail with
// EFBIG instead of killing it), records a 640 x 480 test pattern with MJPEG
// (large pictures: the limit comes quickly) until the recording ends by
// itself, and prints "ended CODE TEXT" and then "finished CODE". Exit 0
// when it got that far, 1 when the recording did not start, 2 on bad use.
#include "core/background.h"
#include "deviceui/capturedevice.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace orvalo;

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = std::strtoull(argv[2], nullptr, 10);
    const rlimit fsize{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fsize) != 0)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ORVALO_SOURCES", "test:size=640x480:rate=15");
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    CaptureDevice device;
    device.setAviCompressor(VideoCodecChoice::Mjpeg);
    device.SetDeviceIndex(device.DeviceCount());
    int result = 1;
    QObject::connect(&device, &CaptureDevice::captureStarted, [&](const QString&, const Error& e) {
        if (e.failed()) {
            std::printf("start failed %d %s\n", int(e.code), qPrintable(e.text));
            app.exit(1);
        }
    });
    QObject::connect(&device, &CaptureDevice::fileFinished, [&](const QString&, const Error& e) {
        std::printf("finished %d\n", int(e.code));
    });
    QObject::connect(&device, &CaptureDevice::captureEnded, [&](const Error& e) {
        std::printf("ended %d %s\n", int(e.code), qPrintable(e.text));
        result = 0;
        app.exit(0);
    });
    QTimer tryStart;
    QObject::connect(&tryStart, &QTimer::timeout, [&] {
        if (device.StartCapture(false, path, 66, false, false, false, -1))
            tryStart.stop();
    });
    tryStart.start(100);
    QTimer::singleShot(60'000, &app, [&] { app.exit(1); }); // never for ever
    app.exec();
    std::fflush(stdout);
    waitForBackgroundWork();
    return result;
}
