// What the remote view shows of the surveillance window: the open window's
// lines (what each pane shows, whether it records) and its alarms. The
// window is looked for among the program's windows at each question, so
// the view follows it as it opens and closes. UI thread.
#pragma once

#include "remote/remoteview.h"

#include <QMetaObject>
#include <QPointer>

namespace orvalo {

class SurveillanceWindow;

class SurveillanceLineFeed : public RemoteLineFeed {
public:
    int lineCount() const override;
    QImage picture(int line) override;
    RemoteLineState state(int line) override;
    void setAlarmHandler(std::function<void(int line)> handler) override;

private:
    // The open surveillance window, its alarms connected; null when none.
    SurveillanceWindow* window();

    std::function<void(int)> m_alarm;
    QPointer<SurveillanceWindow> m_window;
    QMetaObject::Connection m_alarmConnection;
};

// The program's remote view over the surveillance window, made on first use
// and gone with the application. UI thread.
RemoteView& programRemoteView();

// Switches the view on when the settings say so (at start-up).
void startRemoteViewFromSettings();

} // namespace orvalo
