#include "device/capturedevice.h"

#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace orvalo {

const QString CaptureDevice::kCodecInitFailed = QStringLiteral("编/解码器初始化失败。");

namespace {
const QString kNotConnected = QStringLiteral("没有连接视频设备。");
constexpr int kNominalWidth = 640; // the compressor is checked at this size
constexpr int kNominalHeight = 480;
} // namespace

CaptureDevice::CaptureDevice(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    registerAvDevices();
    connect(&m_previewTimer, &QTimer::timeout, this, &CaptureDevice::previewTick);
    const std::vector<VideoCodecInfo> codecs = availableVideoCodecs();
    if (!codecs.empty())
        m_aviCodec = codecs.front().choice;
}

CaptureDevice::~CaptureDevice()
{
    disconnectSource();
}

int CaptureDevice::DeviceCount() const
{
    return int(listSources().size());
}

QString CaptureDevice::DeviceName() const
{
    return m_index > 0 ? m_source.name : QString();
}

void CaptureDevice::disconnectSource()
{
    m_previewTimer.stop();
    m_session.reset(); // stops the thread, finishes a running recording
    m_index = 0;
    m_shownFrame.reset();
}

SourceSpec CaptureDevice::withFormatChoice(SourceSpec source) const
{
    const auto it = m_formats.find(source.text);
    if (source.kind != SourceKind::V4l2 || it == m_formats.end())
        return source;
    source.options.push_back({"input_format", it->pixelFormat.toStdString()});
    source.options.push_back(
        {"video_size", QStringLiteral("%1x%2").arg(it->width).arg(it->height).toStdString()});
    if (it->rate > 0)
        source.options.push_back({"framerate", QString::number(it->rate).toStdString()});
    return source;
}

void CaptureDevice::SetDeviceIndex(int index)
{
    disconnectSource();
    m_lastError->set(QString());
    const QList<SourceSpec> sources = listSources();
    if (index < 1 || index > sources.size()) {
        m_lastError->set(QStringLiteral("没有第 %1 个视频设备。").arg(index));
        update();
        return;
    }
    m_index = index;
    m_source = withFormatChoice(sources[index - 1]);
    {
        std::scoped_lock lock(m_compressorMutex);
        std::string error;
        m_compressor.restart();
        if (!m_compressor.open(kNominalWidth, kNominalHeight, &error))
            m_lastError->set(kCodecInitFailed);
    }
    QPointer<CaptureDevice> self(this);
    m_session =
        std::make_unique<CaptureSession>(m_source, m_lastError, [self](const QString& error) {
            // Capture thread: hand the news to the UI thread.
            QMetaObject::invokeMethod(
                self,
                [self, error] {
                    if (self)
                        emit self->captureEnded(error);
                },
                Qt::QueuedConnection);
        });
    m_session->setFrameHandler(m_handler);
    m_session->setPreviewPeriod(m_previewOn ? m_previewPeriodMs : 0);
    if (m_previewOn)
        m_previewTimer.start(m_previewPeriodMs);
    update();
}

bool CaptureDevice::requireSession()
{
    if (m_session)
        return true;
    m_lastError->set(kNotConnected);
    return false;
}

bool CaptureDevice::SetPreview(bool on, int periodMs)
{
    if (periodMs > 0)
        m_previewPeriodMs = periodMs;
    if (!requireSession())
        return false;
    if (on && m_session->state() == CaptureSession::State::Failed)
        return false; // LastError says why; the session keeps reconnecting
    m_previewOn = on;
    m_session->setPreviewPeriod(on ? m_previewPeriodMs : 0);
    if (on)
        m_previewTimer.start(m_previewPeriodMs);
    else
        m_previewTimer.stop();
    return true;
}

void CaptureDevice::previewTick()
{
    if (!m_session)
        return;
    std::shared_ptr<const CapturedFrame> frame = m_session->newestFrame();
    if (!frame || frame == m_shownFrame)
        return;
    m_shownFrame = std::move(frame);
    m_image = QImage(m_shownFrame->bmp.data() + kBmpHeadersSize, m_shownFrame->width,
                     m_shownFrame->height, qsizetype(bmpStride(m_shownFrame->width)),
                     QImage::Format_BGR888);
    m_imageBottomUp = true;
    update();
}

void CaptureDevice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (m_imageBottomUp) {
        painter.translate(0, height());
        painter.scale(1, -1);
    }
    painter.drawImage(rect(), m_image);
}

void CaptureDevice::mousePressEvent(QMouseEvent* event)
{
    const bool stop = (event->button() == Qt::LeftButton && m_setup.stopOnLeftClick) ||
                      (event->button() == Qt::RightButton && m_setup.stopOnRightClick);
    if (stop && isCapturing()) {
        QString error;
        m_session->endCapture(&error);
        emit captureEnded(error);
        return;
    }
    QWidget::mousePressEvent(event);
}

bool CaptureDevice::StartCapture(bool keepSetup, const QString& fileName, int framePeriodMs,
                                 bool confirm, bool stopOnLeftClick, bool stopOnRightClick,
                                 int timeLimitSec)
{
    if (!requireSession())
        return false;
    if (!keepSetup) {
        if (framePeriodMs > 0)
            m_setup.periodMs = framePeriodMs;
        m_setup.stopOnLeftClick = stopOnLeftClick;
        m_setup.stopOnRightClick = stopOnRightClick;
        m_setup.timeLimitSec = timeLimitSec > 0 ? timeLimitSec : -1;
        m_confirm = confirm;
    }
    const QSize size = m_session->frameSize(); // the format as it is now
    if (m_session->state() != CaptureSession::State::Running || size.isEmpty()) {
        if (m_session->state() != CaptureSession::State::Failed)
            m_lastError->set(QStringLiteral("视频设备尚未就绪。"));
        return false;
    }
    {
        std::scoped_lock lock(m_compressorMutex);
        m_compressor.restart();
    }
    if (m_confirm && QMessageBox::question(this, QStringLiteral("提示"),
                                           QStringLiteral("开始捕获视频吗？")) != QMessageBox::Yes)
        return false;
    std::unique_ptr<AviRecorder> recorder;
    if (!fileName.isEmpty()) {
        std::string error;
        recorder = AviRecorder::create(fileName, m_aviCodec, size.width(), size.height(),
                                       m_setup.periodMs, &error);
        if (!recorder) {
            m_lastError->set(
                QStringLiteral("无法创建录像文件（%1）。").arg(QString::fromStdString(error)));
            return false;
        }
    }
    m_session->beginCapture(m_setup, std::move(recorder));
    return true;
}

bool CaptureDevice::StopCapture()
{
    if (!m_session)
        return true;
    QString error;
    if (!m_session->endCapture(&error)) {
        m_lastError->set(QStringLiteral("录像文件无法完成（%1）。").arg(error));
        return false;
    }
    return true;
}

bool CaptureDevice::SaveFrame(const QString& path)
{
    if (!requireSession())
        return false;
    const std::shared_ptr<const CapturedFrame> frame = m_session->newestFrame();
    if (!frame) {
        m_lastError->set(QStringLiteral("还没有画面。"));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(frame->bmp.data()), qint64(frame->bmp.size())) !=
            qint64(frame->bmp.size()) ||
        !file.flush()) {
        m_lastError->set(QStringLiteral("无法保存图片 %1（%2）。").arg(path, file.errorString()));
        file.remove();
        return false;
    }
    return true;
}

void CaptureDevice::setFrameArrived(FrameHandler handler)
{
    m_handler = std::move(handler);
    if (m_session)
        m_session->setFrameHandler(m_handler);
}

QByteArray CaptureDevice::CompressFrame(std::span<const std::uint8_t> bmp)
{
    std::string error;
    std::vector<std::uint8_t> record;
    {
        std::scoped_lock lock(m_compressorMutex);
        record = m_compressor.compress(bmp, &error);
    }
    if (record.empty()) {
        m_lastError->set(QStringLiteral("压缩画面失败（%1）。").arg(QString::fromStdString(error)));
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

bool CaptureDevice::ShowCompressedFrame(const QByteArray& record)
{
    std::string error;
    BgrPicture picture;
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(record.constData()), std::size_t(record.size()));
    if (!m_recordDecoder.decode(bytes, picture, &error)) {
        m_lastError->set(
            QStringLiteral("无法显示压缩画面（%1）。").arg(QString::fromStdString(error)));
        return false;
    }
    m_decoded = std::move(picture);
    m_shownFrame.reset();
    m_image = QImage(m_decoded.pixels.data(), m_decoded.width, m_decoded.height,
                     qsizetype(m_decoded.width) * 3, QImage::Format_BGR888);
    m_imageBottomUp = false;
    update();
    return true;
}

bool CaptureDevice::DecodeCompressedFrame(const QByteArray& record)
{
    std::string error;
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(record.constData()), std::size_t(record.size()));
    if (!m_recordDecoder.decodeFrame(bytes, &error)) {
        m_lastError->set(
            QStringLiteral("无法解码压缩画面（%1）。").arg(QString::fromStdString(error)));
        return false;
    }
    return true;
}

bool CaptureDevice::ShowSourceDialog()
{
    if (!requireSession())
        return false;
    const QList<SourceSpec> sources = listSources();
    const QString devicePath = m_source.kind == SourceKind::V4l2 ? m_source.text : QString();
    const std::optional<int> chosen = runSourceDialog(this, sources, m_index, devicePath);
    if (!chosen)
        return false;
    if (*chosen != m_index)
        SetDeviceIndex(*chosen);
    return true;
}

bool CaptureDevice::ShowFormatDialog()
{
    if (!requireSession() || m_source.kind != SourceKind::V4l2)
        return false; // only a camera offers a choice of formats
    QString error;
    const QList<V4l2Format> formats = v4l2Formats(m_source.text, &error);
    if (formats.isEmpty()) {
        m_lastError->set(error.isEmpty() ? QStringLiteral("设备没有可选的视频格式。") : error);
        return false;
    }
    const std::optional<FormatChoice> chosen =
        runFormatDialog(this, formats, m_formats.value(m_source.text));
    if (!chosen)
        return false;
    m_formats[m_source.text] = *chosen;
    const bool preview = m_previewOn;
    SetDeviceIndex(m_index); // reconnect with the new format
    m_previewOn = preview;
    return true;
}

bool CaptureDevice::ShowCompressionDialog()
{
    if (!requireSession())
        return false;
    const std::optional<VideoCodecChoice> chosen =
        runCompressionDialog(this, availableVideoCodecs(), m_aviCodec);
    if (!chosen)
        return false;
    m_aviCodec = *chosen;
    return true;
}

} // namespace orvalo
