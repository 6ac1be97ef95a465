// Work that must not run on the UI thread: creating and finishing files,
// opening encoders, opening and closing frame stores. It runs on Qt's global
// thread pool; its result comes back to the UI thread as a queued call.
//
// The work must not touch the object that asked for it (it may be gone by
// then): it gets what it needs by value or shared pointer. The completion
// runs only while `context` still exists. A job that is running or queued
// when the program ends is still done: the application waits for the pool
// before it exits (QCoreApplication's destructor does), so a recording is
// finished even when its window has gone.
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace orvalo {

// Lowers the calling pool thread's scheduling priority (nice 10) once, so
// that disk and encoder work give way to the UI and capture threads when
// the processor is busy; on an idle machine it runs at full speed.
void lowerBackgroundPriority();

// Runs `work()` on a pool thread, then `done(result)` on the UI thread if
// `context` still exists (else the result is destroyed on a pool thread).
// Both must be copyable: hold move-only things by shared pointer, or return
// them as the result. Call on the UI thread.
template <typename Work, typename Done>
void runInBackground(QObject* context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work&>;
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start(
        [guard, work = std::move(work), done = std::move(done)]() mutable {
            lowerBackgroundPriority();
            if constexpr (std::is_void_v<Result>) {
                work();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, done = std::move(done)]() mutable {
                        if (guard)
                            done();
                    },
                    Qt::QueuedConnection);
            } else {
                // Shared, so that a move-only result survives the copies of
                // the queued call.
                auto result = std::make_shared<Result>(work());
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard, result, done = std::move(done)]() mutable {
                        if (guard)
                            done(std::move(*result));
                        else // nobody wants it: it is let go off the UI thread
                            QThreadPool::globalInstance()->start([last = std::move(result)] {});
                    },
                    Qt::QueuedConnection);
            }
        });
}

// Runs `work()` on a pool thread with no completion.
template <typename Work> void runInBackground(Work work)
{
    QThreadPool::globalInstance()->start([work = std::move(work)]() mutable {
        lowerBackgroundPriority();
        work();
    });
}

// Waits until every job has run (the completions are still queued). Tests and
// the end of the program.
inline void waitForBackgroundWork()
{
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace orvalo
