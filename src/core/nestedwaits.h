// The nested waits of a window's handlers: a message-pumping pause, a modal
// dialog or message box run inside a handler, so timers, repaints and input
// go on meanwhile.
//
// Every such wait ends when its window closes or the program quits: a
// pause returns at once, a dialog is left to its own loop (which the
// program's exit ends). The handler learns it from the result and must
// then return without touching the window. A window closed during a wait
// is hidden at once and deleted only after the last wait has returned, so
// no handler runs on in a deleted window. UI thread only.
#pragma once

#include <QList>

#include <functional>

class QEventLoop;
class QWidget;

namespace orvalo {

class NestedWaits {
public:
    // `window` deletes itself on close (Qt::WA_DeleteOnClose).
    explicit NestedWaits(QWidget* window) : m_window(window) {}
    NestedWaits(const NestedWaits&) = delete;
    NestedWaits& operator=(const NestedWaits&) = delete;

    // Runs `loop` (a dialog's exec, a message box). False when, once it
    // returns, the window is closing or the program quits.
    bool run(const std::function<void()>& loop);
    // Waits `milliseconds` with the event loop running; false (at once, or
    // as soon as it happens) when the window closes or the program quits.
    bool pause(int milliseconds);

    // Call from the window's closeEvent before the base class: ends the
    // running pauses and, when a wait is under way, keeps the window alive
    // until the last one has returned.
    void windowClosing();
    bool closing() const;
    bool waiting() const { return m_depth > 0; }

private:
    bool leave();

    QWidget* const m_window;
    int m_depth = 0;
    bool m_closing = false;
    bool m_deleteAfterWaits = false;
    QList<QEventLoop*> m_pauses; // innermost last
};

} // namespace orvalo
