// Message boxes: styles, captions, answers, and calls from a worker thread.
#include "core/messagebox.h"
#include "skin/skinengine.h"
#include "support/dialogs.h"

#include <QApplication>
#include <QMessageBox>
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

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << "style " << c.style; }

class MessageBoxAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MessageBoxAnswers, ReturnThePlatformNumbers)
{
    test::answerNextBox(GetParam().press);
    EXPECT_EQ(SkinnedMessageBox(nullptr, "t", "c", GetParam().style), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Styles, MessageBoxAnswers,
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
    SkinnedMessageBox(nullptr, QStringLiteral("第一行\r\n\r\n第二行"), QStringLiteral("温馨提示："), 0);
    EXPECT_EQ(seen->caption, QStringLiteral("温馨提示："));
    EXPECT_EQ(seen->text, QStringLiteral("第一行\n\n第二行"));
    EXPECT_EQ(windowsWhileShown, 1);
    EXPECT_EQ(engine.windowCount(), 0); // forgotten once closed
}

TEST(MessageBox, WorkerThreadGetsTheAnswerFromTheUiThread)
{
    test::answerNextBox(QMessageBox::Yes);
    auto answer = std::async(std::launch::async, [] {
        return SkinnedMessageBox(nullptr, "from a worker", "c", kStyleYesNoQuestion);
    });
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QApplication::processEvents();
    EXPECT_EQ(answer.get(), AnswerYes);
}

} // namespace
