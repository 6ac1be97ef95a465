// Answering the program's dialogs and message boxes the way a user would,
// from the event loop while the test waits.
#pragma once

#include "support/testwaits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

namespace orvalo::test {

// What a box said when it was answered.
struct SeenBox {
    bool answered = false;
    QString caption;
    QString text;
};

// Presses `button` on the next visible message box (polled every 20 ms from
// the event loop). The result fills in when the box has been answered.
inline std::shared_ptr<SeenBox> answerNextBox(QMessageBox::StandardButton button)
{
    auto seen = std::make_shared<SeenBox>();
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            QAbstractButton* b = box->button(button);
            if (!b)
                continue;
            seen->caption = box->windowTitle();
            seen->text = box->text();
            seen->answered = true;
            poll->deleteLater();
            b->click();
            return;
        }
    });
    poll->start(20);
    return seen;
}

// Whether a message box is showing now.
inline bool messageBoxShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            return true;
    return false;
}

// Answers the next modal dialog (not a message box): with `index` >= 1 its
// list's entry `index` is chosen and the dialog accepted, with 0 it is
// accepted as it is, with -1 it is cancelled. The flag is set once done.
inline std::shared_ptr<bool> answerNextDialog(int index)
{
    auto done = std::make_shared<bool>(false);
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, index, done] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || qobject_cast<QMessageBox*>(dialog))
            return;
        poll->deleteLater();
        *done = true;
        if (index < 0) {
            dialog->reject();
            return;
        }
        if (index > 0)
            if (auto* list = dialog->findChild<QComboBox*>())
                list->setCurrentIndex(index - 1);
        dialog->accept();
    });
    poll->start(20);
    return done;
}

// Chooses source `index` (1-based) in the next source dialog and accepts it.
inline std::shared_ptr<bool> answerSourceDialog(int index)
{
    return answerNextDialog(index);
}

// Answers the next modal dialog as answerNextDialog(index) does, runs
// `open` (which opens it and returns at once) and waits until the answer is
// given; true then.
inline bool answerDialogOf(int index, const std::function<void()>& open, int ms = 20000)
{
    auto done = answerNextDialog(index);
    open();
    return waitUntil([&] { return *done; }, ms);
}

// While it lives, answers every question box with No (the low-disk question
// of the start-up, for one).
class NoToEveryQuestion : public QObject {
public:
    NoToEveryQuestion()
    {
        connect(&m_timer, &QTimer::timeout, this, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible() && box->button(QMessageBox::No))
                    box->button(QMessageBox::No)->click();
            }
        });
        m_timer.start(50);
    }

private:
    QTimer m_timer;
};

} // namespace orvalo::test
