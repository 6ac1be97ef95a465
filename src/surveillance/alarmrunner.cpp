#include "surveillance/alarmrunner.h"

#include <chrono>

namespace orvalo {

namespace {
constexpr int kFlashStepMs = 500;
} // namespace

AlarmRunner::AlarmRunner(QObject* context, Hooks hooks)
    : m_context(context), m_hooks(std::move(hooks)),
      m_alarm({m_hooks.now, m_hooks.mp3Playing, m_hooks.play, [this](int line) { flash(line); }})
{}

AlarmRunner::~AlarmRunner()
{
    {
        std::scoped_lock lock(m_wakeMutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool AlarmRunner::startPass(std::vector<std::pair<int, QByteArray>> snapshots,
                            AlarmSettings settings)
{
    if (m_running.load() || m_stopping.load())
        return false;
    if (m_thread.joinable())
        m_thread.join(); // finished: m_running is false
    m_running = true;
    m_thread = std::thread([this, snapshots = std::move(snapshots), settings = std::move(settings)] {
        m_alarm.MotionPass(snapshots, settings);
        m_running = false;
    });
    return true;
}

bool AlarmRunner::sleep(int milliseconds)
{
    std::unique_lock lock(m_wakeMutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return m_stopping.load(); });
}

void AlarmRunner::paint(int line, Flash step)
{
    if (!m_hooks.paint)
        return;
    auto hook = m_hooks.paint;
    QMetaObject::invokeMethod(
        m_context.data(), [hook, line, step] { hook(line, step); }, Qt::QueuedConnection);
}

// Two colours half a second each, then the panes' own colours again.
void AlarmRunner::flash(int line)
{
    paint(line, Flash::First);
    if (!sleep(kFlashStepMs))
        return;
    paint(line, Flash::Second);
    if (!sleep(kFlashStepMs))
        return;
    paint(line, Flash::Over);
}

} // namespace orvalo
