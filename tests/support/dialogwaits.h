// Acting on modal dialogs the way a user would: a poller, running from the
// event loop while the test waits, finds the dialog once it shows and
// answers it.
#pragma once

#include "support/testwaits.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace orvalo::test {

// A pending action on a dialog; it stops looking when this goes away, so a
// test that ends early leaves nothing to act on a later test's dialogs.
class DialogAction {
public:
    ~DialogAction() { delete m_poll.data(); }
    bool done() const { return m_done; }

private:
    template <typename T>
    friend std::shared_ptr<DialogAction> whenShownMatching(std::function<bool(T*)>,
                                                           std::function<void(T*)>);
    QPointer<QTimer> m_poll;
    bool m_done = false;
};

// Runs `act` once on the first visible top-level widget of type T that
// `match` accepts, polled every 20 ms from the event loop, nested loops
// included, for as long as the handle lives.
template <typename T>
std::shared_ptr<DialogAction> whenShownMatching(std::function<bool(T*)> match,
                                                std::function<void(T*)> act)
{
    auto action = std::make_shared<DialogAction>();
    DialogAction* state = action.get(); // outlives the timer, which it deletes
    auto* poll = new QTimer(qApp);
    action->m_poll = poll;
    QObject::connect(poll, &QTimer::timeout, poll, [state, match, act, poll] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            T* found = qobject_cast<T*>(w);
            if (!found || !found->isVisible() || !match(found))
                continue;
            poll->stop();
            state->m_done = true;
            act(found);
            return;
        }
    });
    poll->start(20);
    return action;
}

// The same for a widget named `name` (any name when empty).
template <typename T>
std::shared_ptr<DialogAction> whenShown(const QString& name, std::function<void(T*)> act)
{
    return whenShownMatching<T>([name](T* w) { return name.isEmpty() || w->objectName() == name; },
                                std::move(act));
}

// What a message box said when it was answered; the pending answer goes
// with it.
struct AnsweredBox {
    bool answered = false;
    QString caption;
    QString text;
    std::shared_ptr<DialogAction> action;
};

// Presses `button` on the next message box whose text holds `part` (any
// box when empty).
inline std::shared_ptr<AnsweredBox> answerBox(QMessageBox::StandardButton button = QMessageBox::Ok,
                                              const QString& part = QString())
{
    auto seen = std::make_shared<AnsweredBox>();
    AnsweredBox* state = seen.get();
    const auto match = [part](QMessageBox* box) { return box->text().contains(part); };
    seen->action = whenShownMatching<QMessageBox>(match, [state, button](QMessageBox* box) {
        state->caption = box->windowTitle();
        state->text = box->text();
        state->answered = true;
        if (QAbstractButton* b = box->button(button))
            b->click();
    });
    return seen;
}

// Types `name` into a file dialog and accepts it (an empty name cancels).
// A dialog that refuses the name is cancelled, so that the test goes on.
// The dialog's filters are kept in `filters` when given.
inline std::shared_ptr<DialogAction>
answerFileDialog(const QString& objectName, const QString& name, QStringList* filters = nullptr)
{
    return whenShown<QFileDialog>(objectName, [name, filters](QFileDialog* dialog) {
        if (filters)
            *filters = dialog->nameFilters();
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed, as selectFile() leaves a focused name box alone. A file
        // still selected in the list would win over the typed name.
        for (auto* view : dialog->findChildren<QAbstractItemView*>())
            if (view->selectionModel())
                view->selectionModel()->clearSelection();
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(name);
        else
            dialog->selectFile(name);
        static_cast<QDialog*>(dialog)->accept(); // the file dialog's own checks run
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the file dialog refused " << name.toStdString();
            dialog->reject();
        }
    });
}

// A dialog that is no message box (a device dialog, a file dialog).
inline bool isPlainDialog(QDialog* dialog)
{
    return !qobject_cast<QMessageBox*>(dialog);
}

// The plain dialog open now, if any.
inline QDialog* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible() && isPlainDialog(dialog))
            return dialog;
    }
    return nullptr;
}

// Answers the next plain dialog: with `index` >= 1 its list's entry `index`
// is chosen and the dialog accepted, with 0 it is accepted as it is, with
// -1 it is cancelled.
inline std::shared_ptr<DialogAction> answerDialog(int index)
{
    return whenShownMatching<QDialog>(isPlainDialog, [index](QDialog* dialog) {
        if (index < 0) {
            dialog->reject();
            return;
        }
        if (index > 0)
            if (auto* list = dialog->findChild<QComboBox*>())
                list->setCurrentIndex(index - 1);
        dialog->accept();
    });
}

// Runs `open` (a press whose handler opens a plain dialog) and says whether
// it came back with the dialog open, its answer left to the event loop. A
// dialog shown while the press has not come back (in a loop nested inside
// the handler) is cancelled there, so that the press comes back all the
// same and this says false.
inline QDialog* opensDialogAndReturns(const std::function<void()>& open)
{
    auto returned = std::make_shared<bool>(false);
    auto guard = whenShownMatching<QDialog>(isPlainDialog, [returned](QDialog* dialog) {
        if (!*returned)
            dialog->reject();
    });
    open();
    *returned = true;
    return openDialog();
}

} // namespace orvalo::test
