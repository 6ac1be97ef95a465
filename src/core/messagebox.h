// The program's message boxes: skinned, modal to their owner, answered with
// the platform's button numbers minus one.
#pragma once

#include <QString>

class QWidget;

namespace orvalo {

// Button numbers returned by SkinnedMessageBox.
enum MessageAnswer : int {
    AnswerOk = 0,
    AnswerCancel = 1,
    AnswerAbort = 2,
    AnswerRetry = 3,
    AnswerIgnore = 4,
    AnswerYes = 5,
    AnswerNo = 6,
};

// Message box styles the program uses.
inline constexpr int kStyleOk = 0;
inline constexpr int kStyleYesNoQuestion = 36;

// Shows `text` ("\r\n" breaks lines) with `caption` and waits for the answer.
// `style` is the platform's: the low four bits choose the buttons (0 OK,
// 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel),
// 16/32/48/64 the icon. May be called from any thread: the box is always shown
// by the UI thread and the caller waits for it.
int SkinnedMessageBox(QWidget* owner, const QString& text, const QString& caption, int style);

} // namespace orvalo
