// Nested waits end when their window closes or the program quits, and a
// window closed during one is deleted only after the last has returned.
#include "core/appstate.h"
#include "core/nestedwaits.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace orvalo;

namespace {

class Window : public QWidget {
public:
    Window() { setAttribute(Qt::WA_DeleteOnClose); }
    NestedWaits waits{this};

protected:
    void closeEvent(QCloseEvent* event) override
    {
        waits.windowClosing();
        QWidget::closeEvent(event);
    }
};

class NestedWaitsTest : public ::testing::Test {
protected:
    void TearDown() override { appState().quitting = false; }
};

TEST_F(NestedWaitsTest, PauseRunsItsTimeWhileNothingHappens)
{
    Window window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    EXPECT_TRUE(window.waits.pause(200));
    EXPECT_GT(ticks, 0); // the event loop ran meanwhile
}

// Closing during a pause ends it at once; the window stays until the
// handler's wait has returned, then goes.
TEST_F(NestedWaitsTest, ClosingEndsThePauseAndDefersTheDeletion)
{
    QPointer<Window> window = new Window;
    window->show();
    QTimer::singleShot(50, window, [&] { window->close(); });
    QElapsedTimer clock;
    clock.start();
    const bool goOn = window->waits.pause(60'000);
    EXPECT_FALSE(goOn);
    EXPECT_LT(clock.elapsed(), 30'000); // ended by the close, not the minute
    ASSERT_FALSE(window.isNull());      // still there for the returning handler
    EXPECT_TRUE(window->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    // A wait after the close does not wait at all.
}

// Nested waits: the window goes after the outermost one has returned.
TEST_F(NestedWaitsTest, InnerAndOuterWaitsBothEnd)
{
    QPointer<Window> window = new Window;
    window->show();
    bool innerResult = true;
    QTimer::singleShot(10, window, [&] {
        QTimer::singleShot(50, window, [&] { window->close(); });
        innerResult = window->waits.pause(60'000);
        EXPECT_FALSE(window.isNull());
    });
    EXPECT_FALSE(window->waits.pause(60'000));
    EXPECT_FALSE(innerResult);
    ASSERT_FALSE(window.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// A dialog of the window ends with it, and the handler hears of it.
TEST_F(NestedWaitsTest, ClosingEndsTheWindowsDialog)
{
    QPointer<Window> window = new Window;
    window->show();
    auto* dialog = new QDialog(window);
    QTimer::singleShot(50, window, [&] { window->close(); });
    int result = QDialog::Accepted;
    EXPECT_FALSE(window->waits.run([&] { result = dialog->exec(); }));
    EXPECT_EQ(result, QDialog::Rejected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// Once the program quits, every wait returns at once with false; before
// the fix a retry loop over such waits spun for ever.
TEST_F(NestedWaitsTest, QuittingEndsEveryWait)
{
    Window window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    appState().quitting = true;
    QElapsedTimer clock;
    clock.start();
    int tries = 0;
    while (window.waits.pause(1500))
        ++tries;
    EXPECT_EQ(tries, 0);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(window.waits.run([] {}));
}

} // namespace
