#include "core/messagebox.h"

#include "core/textutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <memory>

namespace orvalo {

namespace {

struct ButtonChoice {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape;
};

ButtonChoice buttonsForStyle(int style)
{
    switch (style & 0xF) {
    case 1:
        return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case 2:
        return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
                QMessageBox::NoButton};
    case 3:
        return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    case 4:
        return {QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    case 5:
        return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel};
    default:
        return {QMessageBox::Ok, QMessageBox::Ok};
    }
}

QMessageBox::Icon iconForStyle(int style)
{
    switch (style & 0xF0) {
    case 16:
        return QMessageBox::Critical;
    case 32:
        return QMessageBox::Question;
    case 48:
        return QMessageBox::Warning;
    case 64:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int answerFor(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return AnswerOk;
    case QMessageBox::Cancel:
        return AnswerCancel;
    case QMessageBox::Abort:
        return AnswerAbort;
    case QMessageBox::Retry:
        return AnswerRetry;
    case QMessageBox::Ignore:
        return AnswerIgnore;
    case QMessageBox::Yes:
        return AnswerYes;
    case QMessageBox::No:
        return AnswerNo;
    default:
        return AnswerCancel;
    }
}

// The box with its buttons and texts, not shown yet.
QMessageBox* makeBox(QWidget* owner, const QString& text, const QString& caption, int style)
{
    const ButtonChoice choice = buttonsForStyle(style);
    auto* box =
        new QMessageBox(iconForStyle(style), caption, messageText(text), choice.buttons, owner);
    box->setObjectName(QStringLiteral("SkinnedMessageBox"));
    if (choice.escape != QMessageBox::NoButton)
        box->setEscapeButton(choice.escape);
    // The buttons speak the language of the program's messages.
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } captions[] = {{QMessageBox::Ok, "确定"},         {QMessageBox::Cancel, "取消"},
                    {QMessageBox::Abort, "中止(&A)"},  {QMessageBox::Retry, "重试(&R)"},
                    {QMessageBox::Ignore, "忽略(&I)"}, {QMessageBox::Yes, "是(&Y)"},
                    {QMessageBox::No, "否(&N)"}};
    for (const auto& caption : captions) {
        if (QAbstractButton* button = box->button(caption.button))
            button->setText(QString::fromUtf8(caption.text));
    }
    return box;
}

int answerOf(QMessageBox* box, int style)
{
    QAbstractButton* clicked = box->clickedButton();
    if (!clicked)
        return answerFor(buttonsForStyle(style).escape);
    return answerFor(box->standardButton(clicked));
}

} // namespace

QMessageBox* openSkinnedMessageBox(QWidget* owner, const QString& text, const QString& caption,
                                   int style, QObject* receiver, std::function<void(int)> onAnswer)
{
    Q_ASSERT(!qApp || QThread::currentThread() == qApp->thread());
    QMessageBox* box = makeBox(owner, text, caption, style);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (onAnswer) {
        QObject::connect(
            box, &QDialog::finished, receiver ? receiver : box,
            [box, style, onAnswer = std::move(onAnswer)] { onAnswer(answerOf(box, style)); });
    }
    // Modal to the whole program, as a box run with exec() was: a box owned
    // by the main window must take the keys even while a modal function
    // window is up (a window-modal box would stay behind that window's
    // modality and never be answered). The skin engine catches the box as
    // it is shown (every dialog of the program is skinned in that one place).
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return box;
}

void postSkinnedMessageBox(QPointer<QWidget> owner, const QString& text, const QString& caption,
                           int style)
{
    if (!qApp)
        return;
    QMetaObject::invokeMethod(
        qApp, [owner, text, caption, style] { openSkinnedMessageBox(owner, text, caption, style); },
        Qt::QueuedConnection);
}

int SkinnedMessageBox(QWidget* owner, const QString& text, const QString& caption, int style)
{
    if (qApp && QThread::currentThread() != qApp->thread()) {
        // Never waits for the UI thread, which might be waiting for this one.
        qWarning("message box from a worker thread: shown without waiting for its answer");
        postSkinnedMessageBox(owner, text, caption, style);
        return answerFor(buttonsForStyle(style).escape);
    }
    std::unique_ptr<QMessageBox> box(makeBox(owner, text, caption, style));
    QPointer<QMessageBox> guard(box.get());
    box->exec();
    if (!guard) { // went with its owner meanwhile
        box.release();
        return answerFor(buttonsForStyle(style).escape);
    }
    return answerOf(box.get(), style);
}

} // namespace orvalo
