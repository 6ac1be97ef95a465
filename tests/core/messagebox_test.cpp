// Message boxes: styles, captions, answers, and calls from a worker thread.
#include "core/messagebox.h"
#include "skin/skinengine.h"
#include "support/dialogs.h"
#include "support/testwaits.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>

using namespace orvalo;

namespace {

struct AnswerCase {
    int style;
    QMessageBox::StandardButton press;
    int expected;
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << "style " << c.style;
}

class MessageBoxAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MessageBoxAnswers, ReturnThePlatformNumbers)
{
    test::answerNextBox(GetParam().press);
    EXPECT_EQ(SkinnedMessageBox(nullptr, "t", "c", GetParam().style), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, MessageBoxAnswers,
    ::testing::Values(AnswerCase{kStyleOk, QMessageBox::Ok, AnswerOk},
                      AnswerCase{kStyleYesNoQuestion, QMessageBox::Yes, AnswerYes},
                      AnswerCase{kStyleYesNoQuestion, QMessageBox::No, AnswerNo},
                      AnswerCase{1, QMessageBox::Cancel, AnswerCancel}),
    [](const auto& info) {
        return "style" + std::to_string(info.param.style) + "answer" +
               std::to_string(info.param.expected);
    });

TEST(MessageBox, ShowsCaptionAndLineBreaksAndIsSkinned)
{
    SkinEngine engine;
    const auto seen = test::answerNextBox(QMessageBox::Ok);
    int windowsWhileShown = 0;
    QTimer::singleShot(5, [&] { windowsWhileShown = engine.windowCount(); });
    SkinnedMessageBox(nullptr, QStringLiteral("第一行\r\n\r\n第二行"), QStringLiteral("温馨提示："),
                      0);
    EXPECT_EQ(seen->caption, QStringLiteral("温馨提示："));
    EXPECT_EQ(seen->text, QStringLiteral("第一行\n\n第二行"));
    EXPECT_EQ(windowsWhileShown, 1);
    EXPECT_EQ(engine.windowCount(), 0); // forgotten once closed
}

// A worker never waits for the UI thread: its notice is posted and shown
// later, so a UI thread that is joining the worker meanwhile (without
// handling events) cannot deadlock with it.
struct WorkerCase {
    const char* name;
    bool posted; // postSkinnedMessageBox, else a stray SkinnedMessageBox
};

void PrintTo(const WorkerCase& c, std::ostream* os)
{
    *os << c.name;
}

class WorkerBoxes : public ::testing::TestWithParam<WorkerCase> {};

TEST_P(WorkerBoxes, AreShownLaterWithoutTheWorkerWaiting)
{
    const bool posted = GetParam().posted;
    auto worker = std::async(std::launch::async, [posted] {
        if (posted)
            postSkinnedMessageBox(nullptr, QStringLiteral("来自后台"), "c", kStyleOk);
        else
            SkinnedMessageBox(nullptr, QStringLiteral("来自后台"), "c", kStyleOk);
    });
    // Joined while this thread handles no events.
    const bool joined = worker.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const auto seen = test::answerNextBox(QMessageBox::Ok);
    if (!joined) // let the old waiting path go, so the test ends
        while (worker.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QApplication::processEvents();
    ASSERT_TRUE(joined);
    ASSERT_TRUE(test::waitUntil([&] { return seen->answered; }, 30000));
    EXPECT_EQ(seen->text, QStringLiteral("来自后台"));
}

INSTANTIATE_TEST_SUITE_P(Calls, WorkerBoxes,
                         ::testing::Values(WorkerCase{"posted", true},
                                           WorkerCase{"strayCall", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A heap box opened with open(): the call returns at once, the answer comes
// through the event loop, and a box whose owner goes first is gone with it,
// without its answer handler running.
TEST(MessageBox, OpenedBoxAnswersFromTheEventLoop)
{
    QWidget owner;
    owner.show();
    int answer = -1;
    const auto seen = test::answerNextBox(QMessageBox::Yes);
    QPointer<QMessageBox> box = openSkinnedMessageBox(&owner, "q", "c", kStyleYesNoQuestion, &owner,
                                                      [&](int a) { answer = a; });
    EXPECT_EQ(answer, -1);
    ASSERT_TRUE(test::waitUntil([&] { return answer != -1; }, 30000));
    EXPECT_EQ(answer, AnswerYes);
    EXPECT_TRUE(test::waitUntil([&] { return box.isNull(); }, 30000)); // deleted once closed
}

TEST(MessageBox, OpenedBoxGoesWithItsOwner)
{
    auto* owner = new QWidget;
    owner->show();
    bool answered = false;
    QPointer<QMessageBox> box =
        openSkinnedMessageBox(owner, "q", "c", kStyleOk, owner, [&](int) { answered = true; });
    ASSERT_TRUE(test::waitUntil([&] { return box && box->isVisible(); }, 30000));
    delete owner;
    EXPECT_TRUE(box.isNull());
    QApplication::processEvents();
    EXPECT_FALSE(answered);
}

// The waiting form survives an owner deleted while its box is up.
TEST(MessageBox, WaitingBoxSurvivesItsOwnerGoing)
{
    QPointer<QWidget> owner = new QWidget;
    owner->show();
    QTimer::singleShot(50, [&] { delete owner.data(); });
    EXPECT_EQ(SkinnedMessageBox(owner, "q", "c", kStyleYesNoQuestion), AnswerNo);
    EXPECT_TRUE(owner.isNull());
}

} // namespace
