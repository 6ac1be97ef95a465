#include "deviceui/cameraview.h"

#include "device/captureengine.h"

#include <QMouseEvent>

namespace orvalo {

CameraView::CameraView(CaptureEngine& engine, QWidget* parent)
    : PictureBox(parent), m_engine(engine)
{
    connect(&m_previewTimer, &QTimer::timeout, this, &CameraView::previewTick);
}

void CameraView::setPreviewRunning(bool on, int periodMs)
{
    if (on)
        m_previewTimer.start(periodMs);
    else
        m_previewTimer.stop();
}

void CameraView::forgetPicture()
{
    m_shown.reset();
    clearPicture();
    updatePreviewTarget();
}

void CameraView::previewTick()
{
    updatePreviewTarget();
    std::shared_ptr<const PreviewPicture> preview = m_engine.newestPreview();
    if (!preview || preview == m_shown)
        return;
    m_shown = preview;
    setPicture(preview->image, preview->source); // shares the published pixels
}

void CameraView::updatePreviewTarget()
{
    const QWidget* top = window();
    const bool onScreen = top->isVisible() && !top->isMinimized();
    if (!isVisibleTo(top) || !(onScreen || m_previewWhenMinimized)) {
        m_engine.setPreviewTarget({}, onScreen);
        return;
    }
    QSize source = pictureSize();
    if (source.isEmpty())
        source = m_engine.frameSize();
    m_engine.setPreviewTarget(pictureRect(size(), source).size(), onScreen);
    // Looked for at the pace previews come.
    if (const int period = m_engine.previewPeriodMs(onScreen);
        m_previewTimer.isActive() && m_previewTimer.interval() != period)
        m_previewTimer.setInterval(period);
}

void CameraView::mousePressEvent(QMouseEvent* event)
{
    const CaptureSetup& setup = m_engine.captureSetup();
    const bool stop = (event->button() == Qt::LeftButton && setup.stopOnLeftClick) ||
                      (event->button() == Qt::RightButton && setup.stopOnRightClick);
    if (stop && m_engine.endCaptureByUser())
        return;
    PictureBox::mousePressEvent(event);
}

void CameraView::resizeEvent(QResizeEvent* event)
{
    PictureBox::resizeEvent(event);
    updatePreviewTarget();
}

void CameraView::showEvent(QShowEvent* event)
{
    PictureBox::showEvent(event);
    updatePreviewTarget();
}

void CameraView::hideEvent(QHideEvent* event)
{
    PictureBox::hideEvent(event);
    updatePreviewTarget();
}

} // namespace orvalo
