// The program's message boxes: skinned, modal to their owner, answered with
// the platform's button numbers minus one.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;
class QObject;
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

// `style` is the platform's: the low four bits choose the buttons (0 OK,
// 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel),
// 16/32/48/64 the icon. "\r\n" in `text` breaks lines.

// Opens the box modal to `owner`'s window and returns at once; the box lives
// on the heap as `owner`'s child and deletes itself once answered, so it also
// goes with its owner. `onAnswer` gets the button number when the box is
// answered or closed (closing counts as its escape button), on the UI thread
// and only while `receiver` lives (the box itself when null); it does not run
// when the box goes with its owner. UI thread.
QMessageBox* openSkinnedMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                   int style, QObject* receiver = nullptr,
                                   std::function<void(int)> onAnswer = {});

// A notice from any thread: posted to the UI thread, which opens it there
// (without an owner once `owner` is gone); the caller never waits. Nothing
// shows when the application is gone.
void postSkinnedMessageBox(QPointer<QWidget> owner, const QString& text, const QString& caption,
                           int style);

// Shows the box and waits for the answer in the box's own modal loop; UI
// thread (new code uses openSkinnedMessageBox). Called from another thread
// by mistake, it posts the box like postSkinnedMessageBox and returns the
// escape button's number at once.
int SkinnedMessageBox(QWidget* owner, const QString& text, const QString& caption, int style);

} // namespace orvalo
