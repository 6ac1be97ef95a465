#include "app/functionwindows.h"

#include <QDialog>

namespace orvalo {

FunctionWindows::~FunctionWindows()
{
    // The owned windows are children of MainWindow and outlive this
    // member by a moment; their destruction must not call back into it.
    for (const QMetaObject::Connection& connection : m_closedConnections)
        QObject::disconnect(connection);
    // A window without owner (the conversion window) is nobody's child: it
    // goes here, so that its work ends before the program does.
    for (const QPointer<QWidget>& window : m_open)
        if (window && !window->parentWidget())
            delete window.data();
}

void FunctionWindows::setClosedHandler(std::function<void(FunctionWindow)> handler)
{
    m_closed = std::move(handler);
}

void FunctionWindows::setFactory(FunctionWindow which, Factory factory)
{
    m_factories[slot(which)] = std::move(factory);
}

bool FunctionWindows::isModal(FunctionWindow which)
{
    return which == FunctionWindow::Playback || which == FunctionWindow::Settings ||
           which == FunctionWindow::Convert;
}

bool FunctionWindows::isOwnedByMainWindow(FunctionWindow which)
{
    return which != FunctionWindow::Convert;
}

QWidget* FunctionWindows::openWindow(FunctionWindow which) const
{
    return m_open[slot(which)];
}

bool FunctionWindows::open(FunctionWindow which)
{
    if (int(which) < 1 || int(which) > 5)
        return false;
    if (QWidget* existing = m_open[slot(which)]) {
        if (existing->isMinimized())
            existing->showNormal();
        else
            existing->show();
        existing->raise();
        existing->activateWindow();
        return true;
    }
    const Factory& factory = m_factories[slot(which)];
    if (!factory)
        return false;
    QWidget* owner = isOwnedByMainWindow(which) ? m_main : nullptr;
    QWidget* window = factory(owner);
    if (!window)
        return false;
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (isModal(which)) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (!dialog) {
            delete window;
            return false;
        }
        // Shown modal and left to the event loop: open() returns at once,
        // and the closed handler runs when the dialog is gone.
        dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    } else {
        window->setWindowFlag(Qt::Window);
    }
    m_open[slot(which)] = window;
    QObject::disconnect(m_closedConnections[slot(which)]);
    m_closedConnections[slot(which)] = QObject::connect(window, &QObject::destroyed, [this, which] {
        if (m_closed)
            m_closed(which);
    });
    window->show();
    return true;
}

} // namespace orvalo
