// A small program that records two test lines into frame stores until it
// is killed: `surveillance_recorder HOME`. Prints "recording" once both
// lines record. The kill test runs it.
#include "windowtesting.h"

#include <QApplication>
#include <QRadioButton>

#include <cstdio>

int main(int argc, char** argv)
{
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
    auto* window = new SurveillanceWindow;
    test::addLine(*window, 1);
    test::addLine(*window, 2);
    for (int line = 1; line <= 2; ++line) {
        if (!test::waitForPicture(*window, line))
            return 3;
        window->ui().radios[std::size_t(line - 1)]->click();
        window->ToggleRecording();
        if (window->RecordSeconds(line) != 1)
            return 4;
    }
    std::printf("recording\n");
    std::fflush(stdout);
    return app.exec();
}
