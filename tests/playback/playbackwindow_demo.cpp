// Shows a PlaybackWindow on the default skin over a home folder's Video/
// and Photo/, with its first frame store playing, for a look at the whole
// window (a screenshot of a real X server, or a grab).
// Usage: playbackwindow_demo HOME [seconds-to-stay [grab.png]]
#include "core/appstate.h"
#include "playback/picturebutton.h"
#include "playback/playbackwindow.h"
#include "skin/skinengine.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>

using namespace orvalo;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString home = QString::fromLocal8Bit(argv[1]);
    const int stay = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
    const QString grab = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    appState().runDirectory = home;
    appState().photoFolder = home + "/Photo/";
    appState().videoFolder = home + "/Video/";

    SkinEngine engine;
    QFile skin(QStringLiteral(":/skin/default.jpg"));
    SkinOptions options;
    if (skin.open(QIODevice::ReadOnly))
        options.pictureBytes = skin.readAll();
    options.accent = -1;
    options.pictureMode = Stretched;
    engine.SetSkin(options);

    auto* window = new PlaybackWindow(nullptr);
    window->move(40, 40);
    window->show();
    const PlaybackWindowUi& ui = window->ui();
    QTimer::singleShot(500, window, [&ui] { ui.D2->click(); });
    QTimer::singleShot(1500, window, [&ui] {
        if (ui.L1->count() > 0)
            ui.L1->setCurrentRow(ui.L1->count() - 1);
    });
    QTimer::singleShot(3000, window, [&ui] { ui.超级按钮1->click(); });
    QTimer::singleShot(stay * 1000, &app, [&] {
        if (!grab.isEmpty())
            window->grab().save(grab);
        delete window;
        app.quit();
    });
    return app.exec();
}
