// The background task of every start: find the server, check for an update,
// report the start. It runs once, on its own thread, and ends by itself; the
// program's end stops it (every request and question gives up at once).
#pragma once

#include "online/uibridge.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <stop_token>

namespace orvalo {

class OnlineServicesTask : public QObject {
    Q_OBJECT
public:
    // Lives on the UI thread; `hooks` say whose messages these are and how
    // the program ends for an update.
    explicit OnlineServicesTask(UiBridge::Hooks hooks, QObject* parent = nullptr);
    // Stops the task and waits for its thread.
    ~OnlineServicesTask() override;

    // Starts the one run of this process: nothing when the online services
    // are switched off or the task already ran. Copies the settings and the
    // AppState fields it needs first. UI thread.
    void start();
    // Abandons the running request or question and waits for the thread to
    // end. UI thread.
    void stop();
    bool isRunning() const;

signals:
    // The task's thread has ended (emitted on the UI thread).
    void finished();

private:
    UiBridge::Hooks m_hooks;
    std::stop_source m_stop;
    std::unique_ptr<UiBridge> m_bridge; // used by the task thread, joined before it goes
    std::unique_ptr<QThread> m_thread;
};

} // namespace orvalo
