// Helpers of the capture window tests: waiting with the event loop running
// and answering message boxes the way a user would.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace orvalo::test {

// Runs the event loop until `done` holds or `ms` pass; the final value.
inline bool waitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

inline void waitFor(int ms)
{
    waitUntil([] { return false; }, ms);
}

// What a box said when it was answered.
struct SeenBox {
    bool answered = false;
    QString caption;
    QString text;
};

// Presses `button` on the next visible message box (polled every 20 ms from
// the event loop, so it also answers boxes shown inside nested loops). The
// result fills in when the box has been answered.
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

} // namespace orvalo::test
