#include "core/nestedwaits.h"

#include "core/appstate.h"

#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace orvalo {

bool NestedWaits::closing() const
{
    return m_closing || appState().quitting.load();
}

bool NestedWaits::run(const std::function<void()>& loop)
{
    if (closing())
        return false;
    ++m_depth;
    loop();
    return leave();
}

bool NestedWaits::pause(int milliseconds)
{
    if (closing())
        return false;
    ++m_depth;
    QEventLoop loop;
    QTimer::singleShot(std::max(milliseconds, 0), &loop, &QEventLoop::quit);
    m_pauses.append(&loop);
    loop.exec();
    m_pauses.removeOne(&loop);
    return leave();
}

// The end of every wait: whether the handler may go on, and the deferred
// deletion once the last wait of a closed window is over.
bool NestedWaits::leave()
{
    --m_depth;
    if (!closing())
        return true;
    if (m_depth == 0 && m_deleteAfterWaits) {
        m_deleteAfterWaits = false;
        m_window->deleteLater(); // runs after the calling handler has returned to its loop
    }
    return false;
}

void NestedWaits::windowClosing()
{
    m_closing = true;
    for (QEventLoop* loop : m_pauses)
        loop->quit();
    // Dialogs and message boxes of the window end with it.
    for (QDialog* dialog : m_window->findChildren<QDialog*>())
        if (dialog->isVisible())
            dialog->reject();
    if (m_depth > 0 && m_window->testAttribute(Qt::WA_DeleteOnClose)) {
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_deleteAfterWaits = true;
    }
}

} // namespace orvalo
