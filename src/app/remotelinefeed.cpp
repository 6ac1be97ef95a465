#include "app/remotelinefeed.h"

#include "deviceui/capturedevice.h"
#include "surveillance/surveillancewindow.h"

#include <QApplication>

namespace orvalo {

int SurveillanceLineFeed::lineCount() const
{
    return kLineCount;
}

SurveillanceWindow* SurveillanceLineFeed::window()
{
    if (!m_window || m_window->isHidden()) {
        m_window.clear();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* found = qobject_cast<SurveillanceWindow*>(widget);
            if (found && !found->isHidden()) {
                m_window = found;
                break;
            }
        }
        if (m_window)
            hearAlarmsOf(m_window.data());
    }
    return m_window.data();
}

void SurveillanceLineFeed::hearAlarmsOf(SurveillanceWindow* window)
{
    if (window == m_alarmWindow)
        return;
    QObject::disconnect(m_alarmConnection);
    m_alarmWindow = window;
    m_alarmConnection =
        QObject::connect(window, &SurveillanceWindow::alarmRaised, window, [this](int line) {
            if (m_alarm)
                m_alarm(line);
        });
}

RemotePicture SurveillanceLineFeed::picture(int line, int periodMs)
{
    SurveillanceWindow* surveillance = window();
    if (!surveillance || line < 1 || line > surveillance->CameraCount() ||
        line > int(m_sent.size()))
        return {};
    CaptureDevice* device = surveillance->ui().devices[std::size_t(line - 1)];
    if (!device || device->sourceState() == CaptureDevice::SourceState::None)
        return {};
    const CaptureEngine& engine = device->engine();
    RemotePicture& sent = m_sent[std::size_t(line - 1)];
    RemotePicture picture;
    if (engine.sendsJpeg()) {
        // The camera's pictures as they came; the newest decoded one goes
        // along for a camera whose JPEG a browser cannot show as it is.
        picture.cameraJpeg = engine.newestCameraJpeg(periodMs);
        if (!picture.cameraJpeg || picture.cameraJpeg == sent.cameraJpeg)
            return {};
    }
    picture.frame = engine.newestPicture();
    if (!picture.cameraJpeg &&
        (!picture.frame || (sent.frame && sent.frame->data[0] == picture.frame->data[0])))
        return {};
    sent = picture;
    return picture;
}

RemoteLineState SurveillanceLineFeed::state(int line)
{
    RemoteLineState state;
    SurveillanceWindow* surveillance = window();
    if (!surveillance) {
        state.text = QStringLiteral("监控窗口没有打开");
        return state;
    }
    if (line < 1 || line > surveillance->CameraCount()) {
        state.text = QStringLiteral("未打开");
        return state;
    }
    CaptureDevice* device = surveillance->ui().devices[std::size_t(line - 1)];
    state.open = device && device->sourceState() != CaptureDevice::SourceState::None;
    state.recording = surveillance->recorder(line).recording();
    state.text = device ? device->statusText() : QString();
    if (state.text.isEmpty())
        state.text = state.recording ? QStringLiteral("正在录像") : QStringLiteral("正在监控");
    return state;
}

void SurveillanceLineFeed::setAlarmHandler(std::function<void(int line)> handler)
{
    m_alarm = std::move(handler);
}

namespace {

SurveillanceLineFeed& programFeed()
{
    static SurveillanceLineFeed feed;
    return feed;
}

} // namespace

RemoteView& programRemoteView()
{
    static QPointer<RemoteView> view;
    if (!view)
        view = new RemoteView(&programFeed(), QCoreApplication::instance());
    return *view;
}

void keepAlarmsOf(SurveillanceWindow* window)
{
    programRemoteView(); // takes the feed's alarms, on or off
    programFeed().hearAlarmsOf(window);
}

void startRemoteViewFromSettings()
{
    // Most runs have the view off: one key read, and nothing made.
    if (remoteViewSwitchedOn())
        programRemoteView().apply(readRemoteViewSettings());
}

} // namespace orvalo
