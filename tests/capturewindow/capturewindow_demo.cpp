// Shows a CaptureWindow on the default skin with a test source: the device
// opened, three photos taken into the strip and a recording running, for a
// look at the whole window (a screenshot of a real X server, or a grab).
// Usage: capturewindow_demo [seconds-to-stay [grab.png]]
#include "capture/capturewindow.h"
#include "core/appstate.h"
#include "skin/skinengine.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace orvalo;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int stay = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const QString grab = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (qEnvironmentVariableIsEmpty("ORVALO_SOURCES"))
        qputenv("ORVALO_SOURCES", "test:size=640x480");
    QTemporaryDir dir;
    appState().runDirectory = dir.path();
    appState().photoFolder = dir.path() + "/Photo/";
    appState().videoFolder = dir.path() + "/Video/";
    QDir().mkpath(appState().photoFolder);
    QDir().mkpath(appState().videoFolder);

    SkinEngine engine;
    QFile skin(QStringLiteral(":/skin/default.jpg"));
    SkinOptions options;
    if (skin.open(QIODevice::ReadOnly))
        options.pictureBytes = skin.readAll();
    options.accent = -1;
    options.pictureMode = Stretched;
    engine.SetSkin(options);
    engine.SetControlOptions(true, 0);

    auto* window = new CaptureWindow(nullptr);
    window->move(40, 40);
    window->show();
    const CaptureWindowUi& ui = window->ui();
    ui.打开视频->click();
    QTimer::singleShot(3000, window, [&ui] {
        ui.拍照音->setChecked(false);
        ui.拍照连拍->click();
        ui.拍照->click();
    });
    QTimer::singleShot(6000, window, [&ui] {
        ui.是否限时->click();
        ui.启动开始录像->click();
    });
    QTimer::singleShot(stay * 1000, &app, [&] {
        if (!grab.isEmpty())
            window->grab().save(grab);
        delete window;
        app.quit();
    });
    return app.exec();
}
