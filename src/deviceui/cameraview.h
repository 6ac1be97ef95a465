// CameraView: the picture box that shows a CaptureEngine's live previews.
// It tells the engine the size it draws at and whether anybody can see it
// (previews are made at that size, and none while nobody looks), takes the
// newest preview at each preview period and draws it as it is. A click on
// the picture ends a capture whose setup says so. UI thread.
#pragma once

#include "skin/picturebox.h"

#include <QTimer>

#include <memory>

namespace orvalo {

class CaptureEngine;
struct PreviewPicture;

class CameraView : public PictureBox {
    Q_OBJECT
public:
    // `engine` outlives the view.
    explicit CameraView(CaptureEngine& engine, QWidget* parent = nullptr);

    // Takes previews every `periodMs` while on, else none.
    void setPreviewRunning(bool on, int periodMs);
    // Keeps previews coming while the window is minimised or not shown
    // (something watches what the view shows: the motion check). Off, a
    // view gets previews only while its window is on screen; a view hidden
    // in its window never does.
    void setPreviewWhenMinimized(bool on) { m_previewWhenMinimized = on; }
    // A new source: the picture of the old one goes.
    void forgetPicture();
    // Tells the engine where previews go now.
    void updatePreviewTarget();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void previewTick();

    CaptureEngine& m_engine;
    QTimer m_previewTimer;
    std::shared_ptr<const PreviewPicture> m_shown; // to skip one already shown
    bool m_previewWhenMinimized = false;
};

} // namespace orvalo
