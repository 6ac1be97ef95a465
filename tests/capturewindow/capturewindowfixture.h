// The capture window on real test sources in a scratch home of its own.
#pragma once

#include "capture/capturewindow.h"
#include "core/appstate.h"
#include "device/capturedevice.h"
#include "skin/skinengine.h"
#include "windowtesting.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvalo::test {

inline const QString kSources = QStringLiteral("test:size=320x240;test:smptebars:size=320x240;"
                                        "test:mandelbrot:size=160x120");

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class CaptureWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_photos = m_dir.path() + "/Photo/";
        m_videos = m_dir.path() + "/Video/";
        QDir().mkpath(m_photos);
        QDir().mkpath(m_videos);
        m_saved = {appState().runDirectory, appState().photoFolder, appState().videoFolder};
        appState().runDirectory = m_dir.path();
        appState().photoFolder = m_photos;
        appState().videoFolder = m_videos;
        qputenv("ORVALO_SOURCES", kSources.toUtf8());
        m_window = new CaptureWindow(nullptr);
        m_window->show();
    }
    void TearDown() override
    {
        delete m_window.data();
        appState().runDirectory = m_saved[0];
        appState().photoFolder = m_saved[1];
        appState().videoFolder = m_saved[2];
    }

    const CaptureWindowUi& ui() { return m_window->ui(); }

    // Presses "打开" and waits until the preview runs.
    bool openVideo()
    {
        ui().打开视频->click();
        return waitUntil([&] { return ui().拍照->isEnabled(); }, 15000);
    }

    // Clicks a button from the event loop, so that a handler that waits
    // leaves the test running beside it.
    static void clickLater(QAbstractButton* button)
    {
        QTimer::singleShot(0, button, [button] { button->click(); });
    }

    static void tick(QCheckBox* box, bool on)
    {
        if (box->isChecked() != on)
            box->click();
    }

    QStringList filesIn(const QString& folder, const QString& pattern)
    {
        return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
    }

    SkinEngine m_engine;
    QTemporaryDir m_dir;
    QString m_photos;
    QString m_videos;
    QStringList m_saved;
    QPointer<CaptureWindow> m_window;
};


} // namespace orvalo::test
