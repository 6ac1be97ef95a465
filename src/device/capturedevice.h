// CaptureDevice: the control that shows a live video source, records it to
// AVI, delivers its frames and draws compressed frame records. Every camera
// view of the program is one of these. The work happens on the control's
// capture thread (see capturesession.h); the control itself is touched on the
// UI thread only, except CompressFrame, which may run on any thread.
#pragma once

#include "device/capturedialogs.h"
#include "device/capturesession.h"
#include "store/framecodec.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <span>

namespace orvalo {

class CaptureDevice : public QWidget {
    Q_OBJECT
public:
    // Called on the capture thread with each captured frame as BMP bytes
    // (14-byte file header, 40-byte BITMAPINFOHEADER, bottom-up BGR24 rows),
    // valid until the handler returns.
    using FrameHandler = CaptureSession::FrameHandler;

    // LastError when the compressor of compressed frame records cannot open.
    static const QString kCodecInitFailed;

    explicit CaptureDevice(QWidget* parent = nullptr);
    ~CaptureDevice() override; // ends a running capture and finishes its file

    // Number of sources (at most ten).
    int DeviceCount() const;
    // The connected source, 1-based; 0 when none.
    int DeviceIndex() const { return m_index; }
    // Disconnects, then connects source `index` (1-based) in the background;
    // the preview is stretched over the control. Opens the frame compressor;
    // when it cannot, LastError is kCodecInitFailed. Never waits on a device:
    // a failing source shows in SetPreview/StartCapture results and LastError.
    void SetDeviceIndex(int index);
    QString DeviceName() const;
    QString LastError() const { return m_lastError->get(); }

    // Preview on or off; `periodMs` is the preview period (-1 keeps it).
    // False (with LastError) when nothing is connected or the source failed.
    bool SetPreview(bool on, int periodMs = -1);
    bool ShowSourceDialog();
    bool ShowFormatDialog();
    bool ShowCompressionDialog();

    // Starts a capture: one frame per `framePeriodMs`, to the AVI file
    // `fileName` through the chosen compressor, or with an empty name only to
    // the FrameArrived handler. Re-reads the video format and restarts the
    // frame compressor. Unless `keepSetup`, the period, the flags and the
    // time limit (seconds, -1 none) replace the current setup. False with
    // LastError when the source is not delivering or the file cannot be made.
    bool StartCapture(bool keepSetup, const QString& fileName, int framePeriodMs, bool confirm,
                      bool stopOnLeftClick, bool stopOnRightClick, int timeLimitSec);
    // Ends the capture; its file is finished and playable. False when the
    // file could not be finished.
    bool StopCapture();
    bool isCapturing() const { return m_session && m_session->isCapturing(); }
    // Writes the current frame as a 24-bit BMP file.
    bool SaveFrame(const QString& path);
    // The FrameArrived handler (empty to remove). See FrameHandler.
    void setFrameArrived(FrameHandler handler);

    // The compressed frame record of a FrameArrived picture, the next of one
    // sequence; empty (with LastError) on failure. Any thread; calls are
    // serialised.
    QByteArray CompressFrame(std::span<const std::uint8_t> bmp);
    QByteArray CompressFrame(const QByteArray& bmp);
    // The next CompressFrame starts a new sequence: its record is a key
    // frame. Any thread; serialised with CompressFrame.
    void RestartCompression();
    // Decodes `record` (the next of a sequence) and draws it stretched over
    // the control; false with LastError on failure.
    bool ShowCompressedFrame(const QByteArray& record);
    // Decodes `record` as the next of a sequence without drawing it: the way
    // to a record that depends on the ones before it. The picture shown
    // stays. False with LastError on failure.
    bool DecodeCompressedFrame(const QByteArray& record);

    VideoCodecChoice aviCompressor() const { return m_aviCodec; }
    void setAviCompressor(VideoCodecChoice codec) { m_aviCodec = codec; }

signals:
    // A capture ended by itself (time limit, click, write failure); `error`
    // is empty when its file is fine.
    void captureEnded(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void previewTick();
    void disconnectSource();
    bool requireSession();
    SourceSpec withFormatChoice(SourceSpec source) const;

    const std::shared_ptr<SharedText> m_lastError = std::make_shared<SharedText>();
    std::unique_ptr<CaptureSession> m_session;
    int m_index = 0;
    SourceSpec m_source;
    QMap<QString, FormatChoice> m_formats; // chosen V4L2 formats by device path
    VideoCodecChoice m_aviCodec = VideoCodecChoice::H264;
    CaptureSetup m_setup;
    bool m_confirm = false;
    bool m_previewOn = false;
    int m_previewPeriodMs = 66;
    QTimer m_previewTimer;
    FrameHandler m_handler;

    // What the control draws: a wrapped picture of m_shownFrame (bottom-up)
    // or of m_decoded (top-down).
    std::shared_ptr<const CapturedFrame> m_shownFrame;
    BgrPicture m_decoded;
    QImage m_image;
    bool m_imageBottomUp = false;
    FrameRecordDecoder m_recordDecoder; // UI thread

    std::mutex m_compressorMutex;
    FrameCompressor m_compressor; // m_compressorMutex; UI thread and capture thread
};

} // namespace orvalo
