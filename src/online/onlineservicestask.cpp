#include "online/onlineservicestask.h"

#include "online/onlinerun.h"
#include "online/serverdiscovery.h"
#include "online/updatecheck.h"

namespace orvalo {

OnlineServicesTask::OnlineServicesTask(UiBridge::Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks))
{}

OnlineServicesTask::~OnlineServicesTask()
{
    stop();
}

void OnlineServicesTask::start()
{
    if (m_thread)
        return;
    OnlineRun run = currentOnlineRun(m_stop.get_token());
    if (!run.settings.enabled)
        return;
    m_bridge = std::make_unique<UiBridge>(this, m_hooks, m_stop.get_token());
    UiBridge* bridge = m_bridge.get();
    m_thread.reset(QThread::create([run = std::move(run), bridge] {
        const QString base = DiscoverServer(run);
        if (!base.isEmpty() && !run.stop.stop_requested())
            CheckForUpdate(run, base, *bridge);
    }));
    m_thread->setObjectName(QStringLiteral("OnlineServicesTask"));
    connect(m_thread.get(), &QThread::finished, this, &OnlineServicesTask::finished);
    m_thread->start();
}

void OnlineServicesTask::stop()
{
    m_stop.request_stop();
    if (m_thread)
        m_thread->wait();
}

bool OnlineServicesTask::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

} // namespace orvalo
