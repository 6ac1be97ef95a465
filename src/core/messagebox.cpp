#include "core/messagebox.h"

#include "core/textutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

namespace orvalo {

namespace {

struct ButtonChoice {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape;
};

ButtonChoice buttonsForStyle(int style)
{
    switch (style & 0xF) {
    case 1: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case 2: return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::NoButton};
    case 3: return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    case 4: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    case 5: return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel};
    default: return {QMessageBox::Ok, QMessageBox::Ok};
    }
}

QMessageBox::Icon iconForStyle(int style)
{
    switch (style & 0xF0) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int answerFor(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return AnswerOk;
    case QMessageBox::Cancel: return AnswerCancel;
    case QMessageBox::Abort: return AnswerAbort;
    case QMessageBox::Retry: return AnswerRetry;
    case QMessageBox::Ignore: return AnswerIgnore;
    case QMessageBox::Yes: return AnswerYes;
    case QMessageBox::No: return AnswerNo;
    default: return AnswerCancel;
    }
}

int showOnUiThread(QWidget* owner, const QString& text, const QString& caption, int style)
{
    const ButtonChoice choice = buttonsForStyle(style);
    QMessageBox box(iconForStyle(style), caption, messageText(text), choice.buttons, owner);
    box.setObjectName(QStringLiteral("SkinnedMessageBox"));
    if (choice.escape != QMessageBox::NoButton)
        box.setEscapeButton(choice.escape);
    // The buttons speak the language of the program's messages.
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } captions[] = {{QMessageBox::Ok, "确定"},          {QMessageBox::Cancel, "取消"},
                    {QMessageBox::Abort, "中止(&A)"},   {QMessageBox::Retry, "重试(&R)"},
                    {QMessageBox::Ignore, "忽略(&I)"}, {QMessageBox::Yes, "是(&Y)"},
                    {QMessageBox::No, "否(&N)"}};
    for (const auto& caption : captions) {
        if (QAbstractButton* button = box.button(caption.button))
            button->setText(QString::fromUtf8(caption.text));
    }
    // The skin engine catches the box as it is shown (every dialog of the
    // program is skinned in that one place).
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked)
        return answerFor(choice.escape);
    return answerFor(box.standardButton(clicked));
}

} // namespace

int SkinnedMessageBox(QWidget* owner, const QString& text, const QString& caption, int style)
{
    if (!qApp || QThread::currentThread() == qApp->thread())
        return showOnUiThread(owner, text, caption, style);
    int answer = AnswerCancel;
    QPointer<QWidget> guardedOwner(owner);
    QMetaObject::invokeMethod(
        qApp,
        [&] { answer = showOnUiThread(guardedOwner.data(), text, caption, style); },
        Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace orvalo
