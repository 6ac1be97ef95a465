#include "online/uibridge.h"

#include "core/messagebox.h"
#include "online/weblinks.h"

#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <memory>

namespace orvalo {

namespace {

// One question's answer, shared by the UI thread that writes it and the task
// thread that waits for it; guarded by `lock`.
struct PendingAnswer {
    QMutex lock;
    QWaitCondition ready;
    bool done = false;
    std::optional<int> value;
};

} // namespace

UiBridge::UiBridge(QObject* uiContext, Hooks hooks, std::stop_token stop)
    : m_context(uiContext), m_hooks(std::move(hooks)), m_stop(std::move(stop))
{}

std::optional<int> UiBridge::ask(const QString& text, const QString& caption, int style)
{
    if (m_stop.stop_requested())
        return std::nullopt;
    auto answer = std::make_shared<PendingAnswer>();
    const Hooks hooks = m_hooks;
    const auto ending = [hooks] { return hooks.programEnding && hooks.programEnding(); };
    // The box opens on the UI thread and answers from its event loop; the
    // UI thread never waits for this one.
    QMetaObject::invokeMethod(
        m_context,
        [answer, hooks, ending, text, caption, style] {
            const auto deliver = [answer](std::optional<int> value) {
                QMutexLocker locker(&answer->lock);
                if (answer->done)
                    return;
                answer->done = true;
                answer->value = value;
                answer->ready.wakeAll();
            };
            if (ending()) {
                deliver(std::nullopt);
                return;
            }
            QMessageBox* box = openSkinnedMessageBox(
                hooks.owner.data(), text, caption, style, nullptr, [deliver, ending](int button) {
                    deliver(ending() ? std::nullopt : std::optional<int>(button));
                });
            // A box that goes with its owner unanswered counts as no answer.
            QObject::connect(box, &QObject::destroyed, [deliver] { deliver(std::nullopt); });
        },
        Qt::QueuedConnection);

    // Registered before the lock is taken: it runs at once when the stop has
    // already come, and it takes the lock itself.
    std::stop_callback wake(m_stop, [answer] {
        QMutexLocker locker(&answer->lock);
        answer->ready.wakeAll();
    });
    QMutexLocker locker(&answer->lock);
    while (!answer->done && !m_stop.stop_requested())
        answer->ready.wait(&answer->lock);
    if (m_stop.stop_requested())
        return std::nullopt;
    return answer->value;
}

bool UiBridge::openWebPage(const QString& address)
{
    if (!webAddress(address).isValid())
        return false;
    QMetaObject::invokeMethod(
        m_context, [address] { orvalo::openWebPage(address); }, Qt::QueuedConnection);
    return true;
}

void UiBridge::endProgram()
{
    const Hooks hooks = m_hooks;
    QMetaObject::invokeMethod(
        m_context,
        [hooks] {
            if (hooks.endProgram)
                hooks.endProgram();
        },
        Qt::QueuedConnection);
}

} // namespace orvalo
