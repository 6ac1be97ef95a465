// MainWindow's launcher strip and tray menu open their windows every time:
// after a window was closed with its close button, and while it is still
// open behind others.
#include "app/mainwindow.h"
#include "core/appstate.h"
#include "skin/skinengine.h"
#include "support/dialogs.h"
#include "support/dialogwaits.h"
#include "support/scratchhome.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

struct LauncherCase {
    const char* name;
    int item;              // launcher item 1 to 4, or 0 for a tray entry
    const char* trayEntry; // the tray menu's text when item is 0
    const char* className;
    bool modal;
};

void PrintTo(const LauncherCase& c, std::ostream* os)
{
    *os << c.name;
}

class LauncherReopenTest : public ::testing::TestWithParam<LauncherCase> {
protected:
    SkinEngine m_engine;
    ScratchHome m_home;
};

QWidget* openTopLevel(const char* className)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            return w;
    return nullptr;
}

// Clicks the item's cell in the strip as a user does (press and release).
void clickLauncherItem(MainWindow& main, int item)
{
    auto* host = main.findChild<QWidget*>(QStringLiteral("图片框2"));
    ASSERT_NE(host, nullptr);
    const QPoint at(40 + (item - 1) * 85, 40); // 80 x 80 cells, 5 pixels apart
    QTest::mouseMove(host, at);
    QTest::mousePress(host, Qt::LeftButton, {}, at);
    QTest::mouseRelease(host, Qt::LeftButton, {}, at);
}

void trigger(MainWindow& main, const LauncherCase& c)
{
    if (c.item != 0) {
        clickLauncherItem(main, c.item);
        return;
    }
    for (QAction* action : main.trayMenu()->actions())
        if (action->text() == QString::fromUtf8(c.trayEntry))
            action->trigger();
}

TEST_P(LauncherReopenTest, ClosedWindowOpensAgainOnTheNextClick)
{
    const LauncherCase& c = GetParam();
    auto answerer = std::make_unique<NoToEveryQuestion>();
    MainWindow main;
    ASSERT_EQ(main.runCreationSequence(), MainWindow::Start::Running);
    answerer.reset();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        if (c.modal) {
            // The dialog is shown modal and left to the event loop: it is
            // found and closed from there, and is gone once deleted.
            auto shown =
                whenShownMatching<QWidget>([&](QWidget* w) { return w->inherits(c.className); },
                                           [](QWidget* w) { w->close(); });
            trigger(main, c);
            EXPECT_TRUE(waitUntil([&] { return shown->done(); }, 30000))
                << "no window on click " << round;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_EQ(openTopLevel(c.className), nullptr);
        } else {
            trigger(main, c);
            QWidget* window = openTopLevel(c.className);
            ASSERT_NE(window, nullptr) << "no window on click " << round;
            // A second click while it is open brings the same window back.
            window->showMinimized();
            trigger(main, c);
            EXPECT_EQ(openTopLevel(c.className), window);
            EXPECT_FALSE(window->isMinimized());
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_EQ(openTopLevel(c.className), nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, LauncherReopenTest,
    ::testing::Values(LauncherCase{"capture", 1, "", "orvalo::CaptureWindow", false},
                      LauncherCase{"surveillance", 2, "", "orvalo::SurveillanceWindow", false},
                      LauncherCase{"playback", 3, "", "orvalo::PlaybackWindow", true},
                      LauncherCase{"settings", 4, "", "orvalo::SettingsWindow", true},
                      LauncherCase{"traySettings", 0, "系统配置", "orvalo::SettingsWindow", true},
                      LauncherCase{"trayConvert", 0, "图片转换", "orvalo::ConvertWindow", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
