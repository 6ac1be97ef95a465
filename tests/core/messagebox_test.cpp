// Message boxes: styles, captions, answers, and calls from a worker thread.
#include "core/messagebox.h"
#include "skin/skinengine.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>

using namespace orvalo;

namespace {

// Presses `button` on the next message box that appears.
void answerNextBox(QMessageBox::StandardButton button, QString* seenCaption = nullptr,
                   QString* seenText = nullptr)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            if (seenCaption)
                *seenCaption = box->windowTitle();
            if (seenText)
                *seenText = box->text();
            if (QAbstractButton* b = box->button(button))
                b->click();
            poll->deleteLater();
            return;
        }
    });
    poll->start(20);
}

struct AnswerCase {
    int style;
    QMessageBox::StandardButton press;
    int expected;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << "style " << c.style; }

class MessageBoxAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MessageBoxAnswers, ReturnThePlatformNumbers)
{
    answerNextBox(GetParam().press);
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
    QString caption, text;
    answerNextBox(QMessageBox::Ok, &caption, &text);
    int windowsWhileShown = 0;
    QTimer::singleShot(5, [&] { windowsWhileShown = engine.windowCount(); });
    SkinnedMessageBox(nullptr, QStringLiteral("第一行\r\n\r\n第二行"), QStringLiteral("温馨提示："), 0);
    EXPECT_EQ(caption, QStringLiteral("温馨提示："));
    EXPECT_EQ(text, QStringLiteral("第一行\n\n第二行"));
    EXPECT_EQ(windowsWhileShown, 1);
    EXPECT_EQ(engine.windowCount(), 0); // forgotten once closed
}

TEST(MessageBox, WorkerThreadGetsTheAnswerFromTheUiThread)
{
    answerNextBox(QMessageBox::Yes);
    auto answer = std::async(std::launch::async, [] {
        return SkinnedMessageBox(nullptr, "from a worker", "c", kStyleYesNoQuestion);
    });
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QApplication::processEvents();
    EXPECT_EQ(answer.get(), AnswerYes);
}

} // namespace
