// What the window tests on the test camera share: the camera's own busy and
// unplugged texts, and a capture window on the test cameras alone.
#pragma once

#include "capture/capturewindow.h"
#include "device/capturesession.h"
#include "skin/skinengine.h"
#include "support/scratchhome.h"
#include "support/testwaits.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace orvalo::test {

inline const QString kBusy = QString::fromUtf8(kCameraBusyText);
inline const QString kUnplugged = QString::fromUtf8(kCameraUnpluggedText);

// A capture window on the test cameras alone (no other sources) in a
// scratch home, opened ("打开") and shown.
class CameraWindow {
public:
    CameraWindow()
    {
        qunsetenv("ORVALO_SOURCES");
        m_window = new CaptureWindow(nullptr);
        m_window->show();
        m_window->ui().打开视频->click();
    }
    ~CameraWindow() { delete m_window.data(); }

    CaptureWindow* operator->() const { return m_window.data(); }
    const CaptureWindowUi& ui() const { return m_window->ui(); }
    QString status() const { return ui().录像状态->toolTip(); }
    bool previewRuns(int ms = 20000) const
    {
        return waitUntil([&] { return ui().拍照->isEnabled(); }, ms);
    }
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < ui().组合框1->count(); ++i)
            names.append(ui().组合框1->itemText(i));
        return names;
    }
    // Closes the window as the user would; true once it is gone.
    bool close()
    {
        if (m_window)
            m_window->close();
        return waitUntil([&] { return m_window.isNull(); }, 20000);
    }

private:
    SkinEngine m_engine;
    ScratchHome m_home;
    QPointer<CaptureWindow> m_window;
};

} // namespace orvalo::test
