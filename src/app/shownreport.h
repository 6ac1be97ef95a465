// The start benchmark's one look inside: with ORVALO_REPORT_SHOWN set, the
// line "orvalo: main window shown" goes to standard error once the window
// has been exposed for the first time (mapped by the window manager and the
// X server's expose answered, which paints it and hands the picture to the
// X server) and control is back in the event loop. bench/startbench.cpp
// times a start from exec to that line. Without the variable nothing is
// installed. Header only, so that the bench's bare Qt window reports the
// same way without linking any of the program.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace orvalo {

inline constexpr char kShownLine[] = "orvalo: main window shown";

namespace detail {

class FirstExposeReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = static_cast<QWidget*>(parent());
        // The native window exists from the show on; its expose events come
        // to it, not to the widget.
        if (watched == widget && event->type() == QEvent::Show && widget->windowHandle() &&
            !m_window) {
            m_window = widget->windowHandle();
            m_window->installEventFilter(this);
        } else if (watched == m_window && event->type() == QEvent::Expose &&
                   m_window->isExposed()) {
            m_window->removeEventFilter(this);
            widget->removeEventFilter(this);
            // Queued: the expose is answered (painted and flushed) first.
            QTimer::singleShot(0, this, [this] {
                std::fprintf(stderr, "%s\n", kShownLine);
                std::fflush(stderr);
                deleteLater();
            });
        }
        return false;
    }

private:
    QPointer<QWindow> m_window;
};

} // namespace detail

// Reports the first expose of `window` when ORVALO_REPORT_SHOWN is set. UI thread.
inline void reportFirstShowWhenAsked(QWidget* window)
{
    if (qEnvironmentVariableIsEmpty("ORVALO_REPORT_SHOWN"))
        return;
    window->installEventFilter(new detail::FirstExposeReporter(window));
}

} // namespace orvalo
