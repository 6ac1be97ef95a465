#include "deviceui/capturedevice.h"

#include "core/background.h"
#include "deviceui/cameraview.h"

#include <QMessageBox>

#include <algorithm>

namespace orvalo {

const QString CaptureDevice::kCodecInitFailed = QStringLiteral("编/解码器初始化失败。");

namespace {
constexpr int kNominalWidth = 640; // the compressor is checked at this size
constexpr int kNominalHeight = 480;
} // namespace

CaptureDevice::CaptureDevice(QWidget* parent)
    : QWidget(parent), m_view(new CameraView(m_engine, this))
{
    m_view->setGeometry(rect());
    m_view->setStatusSource([this] { return statusText(); });
    connect(&m_engine, &CaptureEngine::captureStarted, this, &CaptureDevice::captureStarted);
    connect(&m_engine, &CaptureEngine::captureEnded, this, &CaptureDevice::captureEnded);
    connect(&m_engine, &CaptureEngine::fileFinished, this, &CaptureDevice::fileFinished);
    connect(&m_engine, &CaptureEngine::sourceStateChanged, this, [this] {
        showStatus();
        emit sourceStateChanged();
    });
    connect(&m_engine, &CaptureEngine::sourceReplaced, this, &CaptureDevice::onSourceReplaced);
    connect(&m_engine, &CaptureEngine::captureBeginning, this, &CaptureDevice::RestartCompression);
    showStatus();
}

// The capture thread stops first: until then it may call the frame handler,
// which may compress with this control's compressor.
CaptureDevice::~CaptureDevice()
{
    m_engine.disconnectSource();
    delete m_view;
}

void CaptureDevice::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
}

void CaptureDevice::SetDeviceIndex(int index)
{
    m_engine.connectSource(index);
    checkCompressor();
}

// Nothing of the old source is shown or continued.
void CaptureDevice::onSourceReplaced()
{
    RestartCompression();
    m_view->forgetPicture();
    m_view->setPreviewRunning(m_engine.previewOn(), m_engine.previewPeriodMs());
    showStatus();
}

void CaptureDevice::checkCompressor()
{
    m_compressorState = CompressorState::Unknown;
    const int check = ++m_compressorCheck;
    runInBackground(
        this,
        [] {
            FrameCompressor compressor;
            return compressor.open(kNominalWidth, kNominalHeight, nullptr);
        },
        [this, check](bool ready) {
            if (check != m_compressorCheck)
                return;
            m_compressorState = ready ? CompressorState::Ready : CompressorState::Failed;
            if (!ready)
                m_engine.setFailure({ErrorCode::CodecFailed, kCodecInitFailed});
            emit compressorChecked(ready);
        });
}

bool CaptureDevice::SetPreview(bool on, int periodMs)
{
    if (!m_engine.setPreview(on, periodMs))
        return false;
    m_view->setPreviewRunning(on, m_engine.previewPeriodMs());
    m_view->updatePreviewTarget();
    return true;
}

void CaptureDevice::setPreviewWhenMinimized(bool on)
{
    m_view->setPreviewWhenMinimized(on);
}

QRect CaptureDevice::pictureRect(const QSize& control, const QSize& picture)
{
    return PictureBox::pictureRect(control, picture);
}

// Over the picture: "no signal" and why while the source fails (it keeps
// reconnecting), "connecting" before its first picture.
QString CaptureDevice::statusText() const
{
    switch (sourceState()) {
    case SourceState::Missing:
        return CaptureEngine::kNoDevice;
    case SourceState::Failed: {
        const Error failure = lastFailure();
        // The camera's own state says more than "no signal".
        if (failure.code == ErrorCode::Busy || failure.code == ErrorCode::NotFound)
            return failure.text;
        return QStringLiteral("无信号\n%1").arg(failure.text);
    }
    case SourceState::Connecting:
        return m_view->hasPicture() ? QString() : QStringLiteral("正在连接视频源…");
    case SourceState::None:
    case SourceState::Running:
        break;
    }
    return {};
}

void CaptureDevice::showStatus()
{
    m_view->update();
}

bool CaptureDevice::isCapturing() const
{
    return m_engine.isCapturing();
}

bool CaptureDevice::StartCapture(bool keepSetup, const QString& fileName, int framePeriodMs,
                                 bool confirm, bool stopOnLeftClick, bool stopOnRightClick,
                                 int timeLimitSec)
{
    if (!m_engine.requireSession())
        return false;
    if (!keepSetup) {
        CaptureSetup setup = m_engine.captureSetup();
        if (framePeriodMs > 0)
            setup.periodMs = framePeriodMs;
        setup.stopOnLeftClick = stopOnLeftClick;
        setup.stopOnRightClick = stopOnRightClick;
        setup.timeLimitSec = timeLimitSec > 0 ? timeLimitSec : -1;
        m_engine.setCaptureSetup(setup, confirm);
    }
    return m_engine.startCapture(fileName, [this] {
        return QMessageBox::question(this, QStringLiteral("提示"),
                                     QStringLiteral("开始捕获视频吗？")) == QMessageBox::Yes;
    });
}

bool CaptureDevice::ContinueCapture(const QString& fileName)
{
    if (!m_engine.canContinue(fileName))
        return StartCapture(true, fileName, m_engine.captureSetup().periodMs, false, false, false,
                            -1);
    m_engine.continueCapture(fileName);
    return true;
}

bool CaptureDevice::StopCapture()
{
    m_engine.stopCapture();
    return true;
}

bool CaptureDevice::SaveFrame(const QString& path)
{
    return m_engine.saveFrame(path);
}

void CaptureDevice::setFrameArrived(FrameHandler handler)
{
    m_engine.setFrameHandler(std::move(handler));
}

void CaptureDevice::setFrameWanted(CaptureSession::FrameWanted wanted)
{
    m_engine.setFrameWanted(std::move(wanted));
}

void CaptureDevice::setFrameArrived(BmpHandler handler)
{
    if (!handler) {
        setFrameArrived(FrameHandler());
        return;
    }
    setFrameArrived(FrameHandler(
        [handler = std::move(handler)](const ArrivedFrame& frame) { handler(frame.bmp()); }));
}

QByteArray CaptureDevice::CompressFrame(std::span<const std::uint8_t> bmp)
{
    Error error;
    std::vector<std::uint8_t> record;
    {
        std::scoped_lock lock(m_compressorMutex);
        record = m_compressor.compress(bmp, &error);
    }
    return compressed(record, error);
}

QByteArray CaptureDevice::CompressFrame(const ArrivedFrame& frame)
{
    Error error;
    std::vector<std::uint8_t> record;
    {
        std::scoped_lock lock(m_compressorMutex);
        record = m_compressor.compress(frame.picture(), &error);
    }
    return compressed(record, error);
}

QByteArray CaptureDevice::compressed(const std::vector<std::uint8_t>& record, const Error& error)
{
    if (record.empty()) {
        m_engine.setFailure(
            {ErrorCode::CodecFailed, QStringLiteral("压缩画面失败（%1）。").arg(error.text)});
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(record.data()), qsizetype(record.size()));
}

QByteArray CaptureDevice::CompressFrame(const QByteArray& bmp)
{
    return CompressFrame(
        {reinterpret_cast<const std::uint8_t*>(bmp.constData()), std::size_t(bmp.size())});
}

void CaptureDevice::RestartCompression()
{
    std::scoped_lock lock(m_compressorMutex);
    m_compressor.restart();
}

DialogResult CaptureDevice::ShowSourceDialog(DialogAnswer answered)
{
    if (!m_engine.requireSession())
        return DialogResult::Refused;
    const SourceSpec& source = m_engine.source();
    const QList<SourceSpec> sources = listSources();
    const QString devicePath = source.kind == SourceKind::V4l2 ? source.text : QString();
    // The connected source's place in the list as it is now (cameras come
    // and go); 0 when it is not there (pulled out).
    int current = 0;
    for (int i = 0; i < sources.size() && current == 0; ++i)
        if (sources[i].text == source.text)
            current = i + 1;
    // The dialog is this control's child: its answer comes while the
    // control lives.
    openSourceDialog(this, sources, current, devicePath,
                     [this, current, answered = std::move(answered)](std::optional<int> chosen) {
                         if (chosen && *chosen != current) {
                             const bool wasCapturing = isCapturing();
                             m_engine.connectSource(*chosen);
                             emit sourceChanged(wasCapturing);
                         }
                         if (answered)
                             answered(chosen ? DialogResult::Accepted : DialogResult::Cancelled);
                     });
    return DialogResult::Opened;
}

DialogResult CaptureDevice::ShowFormatDialog(DialogAnswer answered)
{
    if (!m_engine.requireSession() || m_engine.source().kind != SourceKind::V4l2)
        return DialogResult::Refused; // only a camera offers a choice of formats
    Error error;
    const QList<V4l2Format> formats = v4l2Formats(m_engine.source().text, &error);
    if (formats.isEmpty()) {
        m_engine.setFailure(
            {ErrorCode::SourceFailed,
             error.text.isEmpty() ? QStringLiteral("设备没有可选的视频格式。") : error.text});
        return DialogResult::Refused;
    }
    openFormatDialog(
        this, formats, m_engine.formatChoice(),
        [this, formats, answered = std::move(answered)](std::optional<FormatChoice> chosen) {
            if (chosen) {
                // The mode the camera runs in already needs no new connection
                // (which would cut a running recording into two files): it is
                // only kept.
                const bool running =
                    std::any_of(formats.begin(), formats.end(), [&](const V4l2Format& f) {
                        return f.inUse && f.pixelFormat == chosen->pixelFormat &&
                               f.width == chosen->width && f.height == chosen->height &&
                               (chosen->rate == 0 || qFuzzyCompare(chosen->rate, f.rateInUse));
                    });
                const bool wasCapturing = isCapturing();
                if (m_engine.setFormatChoice(*chosen, !running) && !running)
                    emit sourceChanged(wasCapturing);
            }
            if (answered)
                answered(chosen ? DialogResult::Accepted : DialogResult::Cancelled);
        });
    return DialogResult::Opened;
}

DialogResult CaptureDevice::ShowCompressionDialog(DialogAnswer answered)
{
    if (!m_engine.requireSession())
        return DialogResult::Refused;
    const std::vector<VideoCodecInfo> codecs = availableVideoCodecs();
    if (codecs.empty()) {
        m_engine.setFailure({ErrorCode::CodecFailed, QStringLiteral("没有可用的视频压缩程序。")});
        return DialogResult::Refused;
    }
    openCompressionDialog(
        this, codecs, aviCompressor(),
        [this, answered = std::move(answered)](std::optional<VideoCodecChoice> chosen) {
            if (chosen)
                setAviCompressor(*chosen);
            if (answered)
                answered(chosen ? DialogResult::Accepted : DialogResult::Cancelled);
        });
    return DialogResult::Opened;
}

} // namespace orvalo
