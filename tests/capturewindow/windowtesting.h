// Helpers of the capture window tests: waiting with the event loop running
// and answering message boxes the way a user would.
#pragma once

#include "support/testwaits.h"
#include "support/soundlistener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include <ostream>

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace orvalo::test {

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
