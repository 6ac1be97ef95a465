// What the remote view shows of the surveillance window: the open window's
// lines (their pictures, whether they record) and its alarms. The window is
// looked for among the program's windows at each question, so the view
// follows it as it opens and closes. A line's pictures are what its capture
// thread has anyway, whatever the window shows (also minimised): an MJPEG
// camera's own JPEG pictures, else the newest full-size picture it decoded.
// UI thread.
#pragma once

#include "remote/remoteview.h"

#include <QMetaObject>
#include <QPointer>
#include <array>

namespace orvalo {

class SurveillanceWindow;

class SurveillanceLineFeed : public RemoteLineFeed {
public:
    int lineCount() const override;
    RemotePicture picture(int line, int periodMs) override;
    void picturesUnwatched() override { m_sent.fill({}); }
    RemoteLineState state(int line) override;
    void setAlarmHandler(std::function<void(int line)> handler) override;
    // Passes `window`'s alarms to the handler (once, however often asked).
    void hearAlarmsOf(SurveillanceWindow* window);

private:
    // The open surveillance window, its alarms connected; null when none.
    SurveillanceWindow* window();

    std::function<void(int)> m_alarm;
    // What went to the view last, by line: a picture is given once. Held,
    // so that a newer one never comes at the same address.
    std::array<RemotePicture, 32> m_sent;
    QPointer<SurveillanceWindow> m_window;
    QPointer<SurveillanceWindow> m_alarmWindow;
    QMetaObject::Connection m_alarmConnection;
};

// The program's remote view over the surveillance window, made on first use
// and gone with the application. UI thread.
RemoteView& programRemoteView();

// Keeps the alarms of `window` in the view's history of the last day,
// also while the view is off (when a surveillance window is made).
void keepAlarmsOf(SurveillanceWindow* window);

// Switches the view on when the settings say so (at start-up).
void startRemoteViewFromSettings();

} // namespace orvalo
