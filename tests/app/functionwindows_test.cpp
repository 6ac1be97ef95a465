// How MainWindow opens its function windows: modality, owner, and a second
// opening of a window that is already open.
#include "app/functionwindows.h"
#include "support/testwaits.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orvalo;

namespace {

struct Opened {
    QWidget* owner = nullptr;
    bool modalWhileShown = false;
    Qt::WindowModality modality = Qt::NonModal;
    int created = 0;
};

// A factory that records how its window was opened. Modal windows are
// dialogs closed by a timer once they run.
FunctionWindows::Factory recordingFactory(Opened& opened, bool dialog)
{
    return [&opened, dialog](QWidget* owner) -> QWidget* {
        ++opened.created;
        opened.owner = owner;
        QWidget* window = dialog ? new QDialog(owner) : new QWidget(owner, Qt::Window);
        if (dialog) {
            QTimer::singleShot(50, window, [window, &opened] {
                opened.modalWhileShown =
                    window->isModal() || window->windowModality() != Qt::NonModal;
                opened.modality = window->windowModality();
                window->close();
            });
        }
        return window;
    };
}

TEST(FunctionWindows, ModalityAndOwnerFollowTheTable)
{
    QWidget main;
    FunctionWindows windows(&main);
    const struct {
        FunctionWindow which;
        bool modal;
        bool owned;
    } table[] = {{FunctionWindow::Capture, false, true},
                 {FunctionWindow::Surveillance, false, true},
                 {FunctionWindow::Playback, true, true},
                 {FunctionWindow::Settings, true, true},
                 {FunctionWindow::Convert, true, false}};
    for (const auto& row : table) {
        EXPECT_EQ(FunctionWindows::isModal(row.which), row.modal);
        EXPECT_EQ(FunctionWindows::isOwnedByMainWindow(row.which), row.owned);
        Opened opened;
        windows.setFactory(row.which, recordingFactory(opened, row.modal));
        EXPECT_TRUE(windows.open(row.which));
        EXPECT_EQ(opened.owner, row.owned ? &main : nullptr);
        if (row.modal) {
            // open() came back at once with the dialog shown modal; it closes
            // from the event loop and is gone then.
            ASSERT_NE(windows.openWindow(row.which), nullptr);
            EXPECT_TRUE(windows.openWindow(row.which)->isVisible());
            ASSERT_TRUE(test::waitUntil([&] { return !windows.openWindow(row.which); }, 30000));
            EXPECT_TRUE(opened.modalWhileShown);
        } else {
            ASSERT_NE(windows.openWindow(row.which), nullptr);
            EXPECT_TRUE(windows.openWindow(row.which)->isVisible());
            windows.openWindow(row.which)->close();
        }
    }
}

TEST(FunctionWindows, SecondOpeningBringsTheOpenWindowBack)
{
    QWidget main;
    FunctionWindows windows(&main);
    Opened opened;
    windows.setFactory(FunctionWindow::Capture, recordingFactory(opened, false));
    ASSERT_TRUE(windows.open(FunctionWindow::Capture));
    QWidget* first = windows.openWindow(FunctionWindow::Capture);
    first->showMinimized();
    ASSERT_TRUE(windows.open(FunctionWindow::Capture));
    EXPECT_EQ(opened.created, 1);
    EXPECT_EQ(windows.openWindow(FunctionWindow::Capture), first);
    EXPECT_FALSE(first->isMinimized());
    // Once closed (and deleted), the next opening builds a new window.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(windows.open(FunctionWindow::Capture));
    EXPECT_EQ(opened.created, 2);
    windows.openWindow(FunctionWindow::Capture)->close();
}

TEST(FunctionWindows, WindowsNotBuiltYetOpenNothing)
{
    QWidget main;
    FunctionWindows windows(&main);
    EXPECT_FALSE(windows.open(FunctionWindow::Playback));
    EXPECT_FALSE(windows.open(FunctionWindow(0)));
    EXPECT_FALSE(windows.open(FunctionWindow(9)));
}

} // namespace
