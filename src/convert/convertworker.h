// The conversion window's disk work, off the UI thread: one worker thread
// that runs posted tasks in order (loading a preview, converting). Tasks
// hand their results back to the UI thread themselves, with a queued call
// on the window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orvalo {

class ConvertWorker {
public:
    ConvertWorker();
    // stop().
    ~ConvertWorker();
    ConvertWorker(const ConvertWorker&) = delete;
    ConvertWorker& operator=(const ConvertWorker&) = delete;

    // Queues `task` to run on the worker thread. UI thread.
    void post(std::function<void()> task);

    // Raises the cancel flag, drops the tasks not started, and waits for the
    // running one to return (a conversion and a preview look at the flag
    // between their steps and inside the decoding). Later posts are
    // dropped. UI thread.
    void stop();

    // The flag that running conversions watch; raised by stop().
    const std::atomic<bool>* cancelFlag() const { return &m_cancel; }

private:
    void run(); // worker thread

    std::mutex m_lock; // guards m_tasks and m_stopping (UI thread and worker)
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::atomic<bool> m_cancel{false}; // set by the UI thread, read by tasks
    std::thread m_thread;              // last: it starts once the fields above exist
};

} // namespace orvalo
