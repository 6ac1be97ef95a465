#include "convert/convertworker.h"

namespace orvalo {

ConvertWorker::ConvertWorker() : m_thread([this] { run(); }) {}

ConvertWorker::~ConvertWorker()
{
    stop();
}

void ConvertWorker::post(std::function<void()> task)
{
    {
        std::scoped_lock lock(m_lock);
        if (m_stopping)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void ConvertWorker::stop()
{
    m_cancel = true;
    {
        std::scoped_lock lock(m_lock);
        m_stopping = true;
        m_tasks.clear();
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void ConvertWorker::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_stopping)
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace orvalo
