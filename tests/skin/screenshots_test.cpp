// Screenshots of the program's windows, kept under build/screenshots/ for a
// look: MainWindow, CaptureWindow showing a test picture, SurveillanceWindow
// with one camera line, the playback, settings and conversion windows, and a
// message box, each on the built-in skin, on a
// dark picture of the user's own and on a plain colour. On a real X server
// they are taken from the screen, as the desktop shows them (window-manager
// frame included, if one were drawn); offscreen from the widgets.
#include "app/mainwindow.h"
#include "app/remoteviewpanel.h"
#include "app/settingswindow.h"
#include "capture/capturewindow.h"
#include "convert/convertwindow.h"
#include "core/appstate.h"
#include "core/messagebox.h"
#include "playback/playbackwindow.h"
#include "remote/remoteview.h"
#include "skin/skinengine.h"
#include "skincases.h"
#include "support/dialogs.h"
#include "support/testwaits.h"
#include "surveillance/surveillancewindow.h"
#include "x11frames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace orvalo;
using namespace orvalo::test;

namespace {

QString shotPath(const QString& window, const char* skin)
{
    const QString folder = QStringLiteral(ORVALO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder + '/' + window + '-' + QString::fromUtf8(skin) + ".png";
}

constexpr int kMargin = 6;

// The window as it is on the screen (real X) or as it paints itself.
QImage take(QWidget* window)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // A little of the desktop around it: a frame would show there.
        const QRect area = window->geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin);
        return window->screen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage();
    }
    return window->grab().toImage();
}

// Shows `window` alone, waits until it is on the screen and painted, and
// saves what the screen shows.
void shoot(QWidget* window, const QString& name, const char* skin)
{
    window->show();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    waitFor(300); // paints of the controls, the preview's frames
    const QImage shot = take(window);
    ASSERT_FALSE(shot.isNull());
    const int margin = QGuiApplication::platformName() == QStringLiteral("xcb") ? kMargin : 0;
    EXPECT_EQ(shot.size(), window->size() + QSize(2 * margin, 2 * margin));
    EXPECT_FALSE(hasWindowManagerFrame(window));
    EXPECT_TRUE(shot.save(shotPath(name, skin)));
}

class Screenshots : public ::testing::TestWithParam<SkinCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        AppState& state = appState();
        state.runDirectory = m_home.path();
        state.photoFolder = m_home.filePath("Photo") + '/';
        state.videoFolder = m_home.filePath("Video") + '/';
        QDir(m_home.path()).mkpath("Photo");
        QDir(m_home.path()).mkpath("Video");
        state.defaultIcon = QIcon(QStringLiteral(":/icons/orvalo.ico"));
        QApplication::setWindowIcon(state.defaultIcon);
        qputenv("ORVALO_SOURCES", "test:size=320x240");
    }

    void applySkin(Skin skin) { orvalo::test::applySkin(m_engine, skin); }

    SkinEngine m_engine;
    QTemporaryDir m_home;
};

TEST_P(Screenshots, OfEveryWindowAndAMessageBox)
{
    const SkinCase c = GetParam();
    auto answerer = std::make_unique<NoToEveryQuestion>();
    MainWindow main;
    ASSERT_EQ(main.runCreationSequence(), MainWindow::Start::Running);
    answerer.reset();
    applySkin(c.skin);
    shoot(&main, QStringLiteral("main"), c.name);
    main.hide();

    auto capture = std::make_unique<CaptureWindow>(&main);
    capture->show();
    capture->ui().打开视频->click();
    waitUntil([&] { return capture->ui().拍照->isEnabled(); }, 15000);
    shoot(capture.get(), QStringLiteral("capture"), c.name);
    capture.reset();

    auto surveillance = std::make_unique<SurveillanceWindow>(&main);
    surveillance->show();
    surveillance->ui().摄像头数->click();
    waitUntil([&] { return surveillance->ui().panes[0]->isVisible(); }, 15000);
    shoot(surveillance.get(), QStringLiteral("surveillance"), c.name);
    surveillance.reset();

    // The windows without a camera, each as it opens.
    auto playback = std::make_unique<PlaybackWindow>(&main);
    shoot(playback.get(), QStringLiteral("playback"), c.name);
    playback.reset();
    auto settings = std::make_unique<SettingsWindow>(&main);
    shoot(settings.get(), QStringLiteral("settings"), c.name);
    settings.reset();
    {
        RemoteView view(nullptr);
        auto panel = std::make_unique<RemoteViewPanel>(view, &main);
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        shoot(panel.get(), QStringLiteral("remoteview"), c.name);
    }
    auto convert = std::make_unique<ConvertWindow>(&main);
    shoot(convert.get(), QStringLiteral("convert"), c.name);
    convert.reset();

    bool shot = false;
    QTimer::singleShot(0, [&] {
        const bool faded = waitUntil(
            [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box && std::lround(box->windowOpacity() * 255) == 250;
            },
            5000);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(faded && box);
        shoot(box, QStringLiteral("messagebox"), c.name);
        shot = true;
        box->button(QMessageBox::No)->click();
    });
    SkinnedMessageBox(
        &main,
        QStringLiteral("录像正在进行中，您确认要停止录像？\r\n\r\n停止后可在录像回放中查看。"),
        QStringLiteral("温馨提示："), kStyleYesNoQuestion);
    EXPECT_TRUE(shot);
}

INSTANTIATE_TEST_SUITE_P(Skins, Screenshots, kSkinCases,
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MaximisedWindows, LeaveTheDesktopsPanelsVisible)
{
    SkinEngine engine;
    QWidget window(nullptr, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    engine.SkinWindow(&window);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect workArea = window.screen()->availableGeometry();
    window.showMaximized();
    ASSERT_TRUE(waitUntil([&] { return window.isMaximized(); }, 3000));
    EXPECT_TRUE(waitUntil([&] { return workArea.contains(window.geometry()); }, 3000))
        << "maximised over the panels";
    EXPECT_TRUE(engine.record(&window)->maximised);

    // Sized to exactly the screen by hand: taken as maximised, and kept off
    // the panels (only where a panel reserves room).
    window.showNormal();
    ASSERT_TRUE(waitUntil([&] { return !window.isMaximized(); }, 3000));
    const QRect screen = window.screen()->geometry();
    if (workArea == screen)
        return;
    window.setGeometry(screen);
    EXPECT_TRUE(waitUntil(
        [&] { return engine.record(&window)->maximised && workArea.contains(window.geometry()); },
        3000));
}

} // namespace
