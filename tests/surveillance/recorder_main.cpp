// A small program that records two test lines into frame stores until it
// is killed: `surveillance_recorder HOME [show]`. Prints "recording" once
// both lines record, and "failed LINE CODE TEXT" when a line stops on a
// failure. The kill test runs it; with "show" the window is shown skinned,
// with line 2 watching, for a look at it on a display. With
// ORVALO_TEST_FILE_LIMIT set, no file may grow beyond that many bytes (as on
// a full disk; SIGXFSZ ignored, so writes fail with EFBIG).
#include "windowtesting.h"

#include "skin/skinengine.h"

#include <QApplication>
#include <QFile>
#include <QRadioButton>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (const QByteArray limit = qgetenv("ORVALO_TEST_FILE_LIMIT"); !limit.isEmpty()) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fsize{limit.toULongLong(), limit.toULongLong()};
        setrlimit(RLIMIT_FSIZE, &fsize);
    }
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    using namespace orvalo;
    const QString home = QString::fromLocal8Bit(argv[1]);
    AppState& state = appState();
    state.runDirectory = home;
    state.settingsPath = home + "/Config.ini";
    state.photoFolder = home + "/Photo/";
    state.videoFolder = home + "/Video/";
    const bool show = argc > 2 && QByteArray(argv[2]) == "show";
    SkinEngine engine;
    if (show) {
        QFile picture(QStringLiteral(":/skin/default.jpg"));
        SkinOptions skin;
        if (picture.open(QIODevice::ReadOnly))
            skin.pictureBytes = picture.readAll();
        skin.accent = -1;
        skin.pictureMode = Stretched;
        engine.SetSkin(skin);
    }
    auto* window = new SurveillanceWindow;
    if (show)
        window->show();
    test::addLine(*window, 1);
    test::addLine(*window, 2);
    for (int line = 1; line <= 2; ++line)
        QObject::connect(&window->recorder(line), &LineRecorder::failed,
                         [](int n, const Error& error, bool) {
                             std::printf("failed %d %d %s\n", n, int(error.code),
                                         qPrintable(error.text));
                             std::fflush(stdout);
                         });
    for (int line = 1; line <= 2; ++line) {
        if (!test::waitForPicture(*window, line))
            return 3;
        window->ui().radios[std::size_t(line - 1)]->click();
        window->ToggleRecording();
        if (window->RecordSeconds(line) != 1)
            return 4;
    }
    if (show)
        window->ui().报警按钮->click(); // line 2, selected last, watches
    std::printf("recording\n");
    std::fflush(stdout);
    return app.exec();
}
