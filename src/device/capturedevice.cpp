#include "device/capturedevice.h"
#include "core/errortext.h"

#include "core/appstate.h"
#include "core/background.h"
#include "device/v4l2mode.h"

#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace orvalo {

const QString CaptureDevice::kCodecInitFailed = QStringLiteral("编/解码器初始化失败。");
const QString CaptureDevice::kNoDevice =
    QStringLiteral("未找到视频设备。请接上摄像头，或在启动时用 --source 加上网络摄像头的地址"
                   "（例如 --source rtsp://192.168.1.10/live）。");

namespace {
const QString kNotConnected = QStringLiteral("没有连接视频设备。");
constexpr int kNominalWidth = 640; // the compressor is checked at this size
constexpr int kNominalHeight = 480;
constexpr int kStatusPeriodMs = 250;
// Previews of a control whose window is minimised but watched.
constexpr int kUnseenPreviewPeriodMs = 200;

// An image over pixels that `owner` keeps alive for as long as the image (or
// any copy of it) exists.
template <typename Owner>
QImage sharedImage(std::shared_ptr<Owner> owner, const std::uint8_t* pixels, int width, int height,
                   qsizetype stride)
{
    auto* keep = new std::shared_ptr<Owner>(std::move(owner));
    return QImage(
        pixels, width, height, stride, QImage::Format_BGR888,
        [](void* info) { delete static_cast<std::shared_ptr<Owner>*>(info); }, keep);
}
} // namespace

CaptureDevice::CaptureDevice(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    registerAvDevices();
    connect(&m_previewTimer, &QTimer::timeout, this, &CaptureDevice::previewTick);
    connect(&m_statusTimer, &QTimer::timeout, this, &CaptureDevice::statusTick);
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

CaptureDevice::SourceState CaptureDevice::sourceState() const
{
    if (!m_session)
        return m_missing ? SourceState::Missing : SourceState::None;
    switch (m_session->state()) {
    case CaptureSession::State::Connecting:
        return SourceState::Connecting;
    case CaptureSession::State::Running:
        return SourceState::Running;
    case CaptureSession::State::Failed:
        break;
    }
    return SourceState::Failed;
}

// UI thread. The recorder goes to a background thread to be finished; the
// answer comes back as fileFinished (and captureEnded when the capture ended
// by itself). Without a recorder only captureEnded is due.
void CaptureDevice::finishInBackground(std::shared_ptr<AviRecorder> shared, bool endedByItself,
                                       const Error& reason)
{
    if (!shared) {
        if (endedByItself)
            emit captureEnded(reason);
        return;
    }
    const QString path = shared->path();
    runInBackground(
        this,
        [shared] {
            Error error;
            shared->finish(&error);
            // A file that never got a picture holds nothing to play.
            if (shared->picturesWritten() == 0)
                QFile::remove(shared->path());
            return error;
        },
        [this, path, endedByItself, reason](Error error) {
            if (error.failed())
                m_lastError->set(error);
            emit fileFinished(path, error);
            if (endedByItself)
                emit captureEnded(reason.failed() ? reason : error);
        });
}

bool CaptureDevice::endRunningCapture()
{
    ++m_startGeneration; // a start under way is stale from here on
    const bool wasCapturing = isCapturing();
    m_startPending = false;
    if (m_session)
        finishInBackground(m_session->endCapture(), false, {});
    return wasCapturing;
}

void CaptureDevice::disconnectSource()
{
    m_previewTimer.stop();
    m_statusTimer.stop();
    endRunningCapture();
    m_session.reset(); // stops the thread
    m_index = 0;
}

// A camera is known by its name and bus position where it could be asked,
// else by its node.
QString CaptureDevice::formatKey(const SourceSpec& source)
{
    return source.deviceKey.isEmpty() ? source.text : source.deviceKey;
}

// The mode chosen in this control's format dialog; without one the capture
// thread takes the remembered or the best one (CaptureSession::withMode).
SourceSpec CaptureDevice::withFormatChoice(SourceSpec source) const
{
    if (source.kind != SourceKind::V4l2)
        return source;
    if (!source.deviceKey.isEmpty() && !appState().settingsPath.isEmpty())
        source.formatMemory = formatMemoryPath(appState().settingsPath);
    const auto it = m_formats.find(formatKey(source));
    if (it != m_formats.end())
        addFormatOptions(source, *it);
    else
        source.modeGoal = m_modeGoal;
    return source;
}

void CaptureDevice::SetDeviceIndex(int index)
{
    connectSource(index);
    checkCompressor();
}

void CaptureDevice::connectSource(int index)
{
    disconnectSource();
    m_lastError->clear();
    m_image = QImage();
    m_shownPreview.reset();
    m_pictureSize = QSize();
    const QList<SourceSpec> sources = listSources();
    m_missing = sources.isEmpty();
    if (index < 1 || index > sources.size()) {
        m_lastError->set(
            {ErrorCode::NotFound,
             m_missing ? kNoDevice : QStringLiteral("没有第 %1 个视频设备。").arg(index)});
        statusTick();
        update();
        return;
    }
    m_index = index;
    m_source = withFormatChoice(sources[index - 1]);
    {
        std::scoped_lock lock(m_compressorMutex);
        m_compressor.restart();
    }
    QPointer<CaptureDevice> self(this);
    m_session = std::make_unique<CaptureSession>(
        m_source, m_lastError, [self](const Error& error, std::unique_ptr<AviRecorder> recorder) {
            // Capture thread: the UI thread has the file finished.
            std::shared_ptr<AviRecorder> shared(std::move(recorder));
            QMetaObject::invokeMethod(
                qApp,
                [self, shared, error] {
                    if (self)
                        self->finishInBackground(shared, true, error);
                    else if (shared)
                        runInBackground([shared] { shared->finish(nullptr); });
                },
                Qt::QueuedConnection);
        });
    m_session->setFrameHandler(m_handler);
    m_session->setFrameWanted(m_wanted);
    m_session->setPreviewPeriod(m_previewOn ? m_previewPeriodMs : 0);
    updatePreviewSize();
    if (m_previewOn)
        m_previewTimer.start(m_previewPeriodMs);
    m_statusTimer.start(kStatusPeriodMs);
    statusTick();
    update();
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
                m_lastError->set({ErrorCode::CodecFailed, kCodecInitFailed});
            emit compressorChecked(ready);
        });
}

bool CaptureDevice::requireSession()
{
    if (m_session)
        return true;
    m_lastError->set({ErrorCode::SourceFailed, kNotConnected});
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
    updatePreviewSize();
    std::shared_ptr<const PreviewPicture> preview = m_session->newestPreview();
    if (!preview || preview == m_shownPreview)
        return;
    m_shownPreview = preview;
    m_image = preview->image; // shares the published pixels
    m_pictureSize = preview->source;
    update();
}

// The capture thread makes previews at the size they are drawn at, and none
// while nobody can see them.
void CaptureDevice::updatePreviewSize()
{
    if (!m_session)
        return;
    const QWidget* top = window();
    const bool onScreen = top->isVisible() && !top->isMinimized();
    if (!isVisibleTo(top) || !(onScreen || m_previewWhenMinimized)) {
        m_session->setPreviewSize({});
        return;
    }
    // Off screen only a watcher looks (the motion check, once a second):
    // a few pictures a second serve it.
    if (m_previewOn)
        m_session->setPreviewPeriod(onScreen ? m_previewPeriodMs
                                             : std::max(m_previewPeriodMs, kUnseenPreviewPeriodMs));
    QSize source = m_pictureSize;
    if (source.isEmpty())
        source = m_session->frameSize();
    m_session->setPreviewSize(pictureRect(size(), source).size());
}

void CaptureDevice::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updatePreviewSize();
}

void CaptureDevice::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updatePreviewSize();
}

void CaptureDevice::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updatePreviewSize();
}

// The source's state, watched so that the control and its window show a
// failure (and the recovery) without being asked.
void CaptureDevice::statusTick()
{
    const SourceState state = sourceState();
    // A source that keeps failing may fail for another reason (in use, then
    // pulled out): that is news as well.
    const QString error = state == SourceState::Failed ? LastError() : QString();
    if (state == m_reportedState && error == m_reportedError)
        return;
    m_reportedState = state;
    m_reportedError = error;
    update();
    emit sourceStateChanged();
}

QRect CaptureDevice::pictureRect(const QSize& control, const QSize& picture)
{
    if (picture.isEmpty() || control.isEmpty())
        return QRect(QPoint(0, 0), control);
    const QSize fitted = picture.scaled(control, Qt::KeepAspectRatio);
    return QRect(
        QPoint((control.width() - fitted.width()) / 2, (control.height() - fitted.height()) / 2),
        fitted);
}

void CaptureDevice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_image.isNull()) {
        const QSize source = m_pictureSize.isEmpty() ? m_image.size() : m_pictureSize;
        const QRect target = pictureRect(size(), source);
        // A preview comes at the size it is drawn at: a plain copy. Only
        // right after a resize, until the next one, is it scaled here.
        if (m_image.size() == target.size())
            painter.drawImage(target.topLeft(), m_image);
        else
            painter.drawImage(target, m_image);
    }
    paintStatus(painter);
}

// Over the picture: "no signal" and why while the source fails (it keeps
// reconnecting), "connecting" before its first picture.
QString CaptureDevice::statusText() const
{
    const SourceState state = sourceState();
    if (state == SourceState::Missing)
        return kNoDevice;
    if (state == SourceState::Failed) {
        const Error failure = lastFailure();
        // The camera's own state says more than "no signal".
        if (failure.code == ErrorCode::Busy || failure.code == ErrorCode::NotFound)
            return failure.text;
        return QStringLiteral("无信号\n%1").arg(failure.text);
    }
    if (state == SourceState::Connecting && m_image.isNull())
        return QStringLiteral("正在连接视频源…");
    return {};
}

void CaptureDevice::paintStatus(QPainter& painter)
{
    const QString text = statusText();
    if (text.isEmpty())
        return;
    QFont font = painter.font();
    font.setPixelSize(std::clamp(height() / 16, 10, 16));
    painter.setFont(font);
    const QRect area = rect().adjusted(6, 6, -6, -6);
    const QRect needed =
        painter.fontMetrics().boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.fillRect(needed.adjusted(-6, -4, 6, 4), QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
}

void CaptureDevice::mousePressEvent(QMouseEvent* event)
{
    const bool stop = (event->button() == Qt::LeftButton && m_setup.stopOnLeftClick) ||
                      (event->button() == Qt::RightButton && m_setup.stopOnRightClick);
    if (stop && m_session && m_session->isCapturing()) {
        ++m_startGeneration;
        finishInBackground(m_session->endCapture(), true, {});
        return;
    }
    QWidget::mousePressEvent(event);
}

bool CaptureDevice::isCapturing() const
{
    return m_startPending || (m_session && m_session->isCapturing());
}

bool CaptureDevice::StartCapture(bool keepSetup, const QString& fileName, int framePeriodMs,
                                 bool confirm, bool stopOnLeftClick, bool stopOnRightClick,
                                 int timeLimitSec)
{
    if (!requireSession())
        return false;
    if (m_startPending) {
        m_lastError->set({ErrorCode::Busy, QStringLiteral("录像正在开始。")});
        return false;
    }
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
            m_lastError->set({ErrorCode::SourceFailed, QStringLiteral("视频设备尚未就绪。")});
        return false;
    }
    if (m_confirm &&
        QMessageBox::question(this, QStringLiteral("提示"), QStringLiteral("开始捕获视频吗？")) !=
            QMessageBox::Yes) {
        m_lastError->set({ErrorCode::Cancelled, QStringLiteral("没有开始捕获。")});
        return false;
    }
    endRunningCapture();
    {
        std::scoped_lock lock(m_compressorMutex);
        m_compressor.restart();
    }
    if (fileName.isEmpty()) {
        m_session->beginCapture(m_setup, nullptr);
        QMetaObject::invokeMethod(
            this, [this] { emit captureStarted(QString(), {}); }, Qt::QueuedConnection);
        return true;
    }
    createFileInBackground(fileName, size, false);
    return true;
}

bool CaptureDevice::ContinueCapture(const QString& fileName)
{
    if (fileName.isEmpty() || m_startPending || !m_session || !m_session->isCapturing() ||
        m_session->frameSize().isEmpty())
        return StartCapture(true, fileName, m_setup.periodMs, false, false, false, -1);
    createFileInBackground(fileName, m_session->frameSize(), true);
    return true;
}

// UI thread. The file is created on a background thread; the answer
// (captureStarted) comes back on the UI thread. A stop or a new source
// meanwhile makes it stale, and the file it made goes again.
void CaptureDevice::createFileInBackground(const QString& fileName, const QSize& size,
                                           bool continuing)
{
    m_startPending = true;
    const int generation = m_startGeneration;
    const VideoCodecChoice codec = m_aviCodec;
    const int periodMs = m_setup.periodMs;
    using Created = std::pair<std::unique_ptr<AviRecorder>, Error>;
    const auto discard = [](std::unique_ptr<AviRecorder> unused) {
        std::shared_ptr<AviRecorder> recorder(std::move(unused));
        runInBackground([recorder] {
            recorder->finish(nullptr);
            QFile::remove(recorder->path());
        });
    };
    runInBackground(
        this,
        [fileName, codec, size, periodMs] {
            Created created;
            created.first = AviRecorder::create(fileName, codec, size.width(), size.height(),
                                                periodMs, &created.second);
            return created;
        },
        [this, generation, fileName, continuing, discard](Created created) {
            if (generation != m_startGeneration || !m_session) {
                if (created.first)
                    discard(std::move(created.first));
                return;
            }
            m_startPending = false;
            if (!created.first) {
                m_lastError->set(created.second);
                emit captureStarted(fileName, created.second);
                return;
            }
            if (!continuing) {
                m_session->beginCapture(m_setup, std::move(created.first));
                emit captureStarted(fileName, {});
                return;
            }
            bool switched = false;
            std::unique_ptr<AviRecorder> previous =
                m_session->switchRecorder(std::move(created.first), &switched);
            if (!switched) {
                // The capture ended by itself meanwhile (captureEnded says why).
                discard(std::move(previous));
                emit captureStarted(fileName,
                                    {ErrorCode::Cancelled, QStringLiteral("录像已经停止。")});
                return;
            }
            emit captureStarted(fileName, {});
            finishInBackground(std::move(previous), false, {});
        });
}

bool CaptureDevice::StopCapture()
{
    endRunningCapture();
    return true;
}

bool CaptureDevice::SaveFrame(const QString& path)
{
    if (!requireSession())
        return false;
    if (m_session->state() == CaptureSession::State::Failed)
        return false; // LastError says why
    const std::vector<std::uint8_t> bmp = m_session->newestBmp();
    if (bmp.empty()) {
        m_lastError->set({ErrorCode::SourceFailed, QStringLiteral("还没有画面。")});
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(bmp.data()), qint64(bmp.size())) !=
            qint64(bmp.size()) ||
        !file.flush()) {
        const int systemError = errno;
        const ErrorCode code =
            file.error() == QFileDevice::OpenError || file.error() == QFileDevice::WriteError
                ? errorCodeFromErrno(systemError)
                : ErrorCode::Io;
        m_lastError->set({code == ErrorCode::None ? ErrorCode::Io : code,
                          QStringLiteral("无法保存图片 %1（%2）。")
                              .arg(path, qtSystemErrorText(file.errorString()))});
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

void CaptureDevice::setFrameWanted(CaptureSession::FrameWanted wanted)
{
    m_wanted = std::move(wanted);
    if (m_session)
        m_session->setFrameWanted(m_wanted);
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
    return compressed(record, error.text.toStdString());
}

QByteArray CaptureDevice::CompressFrame(const ArrivedFrame& frame)
{
    Error error;
    std::vector<std::uint8_t> record;
    {
        std::scoped_lock lock(m_compressorMutex);
        record = m_compressor.compress(frame.picture(), &error);
    }
    return compressed(record, error.text.toStdString());
}

QByteArray CaptureDevice::compressed(const std::vector<std::uint8_t>& record,
                                     const std::string& error)
{
    if (record.empty()) {
        m_lastError->set(
            {ErrorCode::CodecFailed,
             QStringLiteral("压缩画面失败（%1）。").arg(QString::fromStdString(error))});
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
    Error error;
    auto picture = std::make_shared<BgrPicture>();
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(record.constData()), std::size_t(record.size()));
    if (!m_recordDecoder.decode(bytes, *picture, &error)) {
        m_lastError->set(
            {ErrorCode::CodecFailed, QStringLiteral("无法显示压缩画面（%1）。").arg(error.text)});
        return false;
    }
    m_shownPreview.reset();
    const std::uint8_t* pixels = picture->pixels.data();
    const int width = picture->width;
    const int height = picture->height;
    m_image = sharedImage(std::move(picture), pixels, width, height, qsizetype(width) * 3);
    m_pictureSize = QSize(width, height);
    update();
    return true;
}

bool CaptureDevice::DecodeCompressedFrame(const QByteArray& record)
{
    Error error;
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(record.constData()), std::size_t(record.size()));
    if (!m_recordDecoder.decodeFrame(bytes, &error)) {
        m_lastError->set(
            {ErrorCode::CodecFailed, QStringLiteral("无法解码压缩画面（%1）。").arg(error.text)});
        return false;
    }
    return true;
}

DialogResult CaptureDevice::ShowSourceDialog()
{
    if (!requireSession())
        return DialogResult::Refused;
    const QList<SourceSpec> sources = listSources();
    const QString devicePath = m_source.kind == SourceKind::V4l2 ? m_source.text : QString();
    // The connected source's place in the list as it is now (cameras come
    // and go); 0 when it is not there (pulled out).
    int current = 0;
    for (int i = 0; i < sources.size() && current == 0; ++i)
        if (sources[i].text == m_source.text)
            current = i + 1;
    const std::optional<int> chosen = runSourceDialog(this, sources, current, devicePath);
    if (!chosen)
        return DialogResult::Cancelled;
    if (*chosen != current) {
        const bool wasCapturing = isCapturing();
        connectSource(*chosen);
        emit sourceChanged(wasCapturing);
    }
    return DialogResult::Accepted;
}

DialogResult CaptureDevice::ShowFormatDialog()
{
    if (!requireSession() || m_source.kind != SourceKind::V4l2)
        return DialogResult::Refused; // only a camera offers a choice of formats
    Error error;
    const QList<V4l2Format> formats = v4l2Formats(m_source.text, &error);
    if (formats.isEmpty()) {
        m_lastError->set({ErrorCode::SourceFailed, error.text.isEmpty()
                                                       ? QStringLiteral("设备没有可选的视频格式。")
                                                       : error.text});
        return DialogResult::Refused;
    }
    const QString key = formatKey(m_source);
    const FormatChoice current = m_formats.value(key);
    const std::optional<FormatChoice> chosen = runFormatDialog(this, formats, current);
    if (!chosen)
        return DialogResult::Cancelled;
    if (chosen->pixelFormat == current.pixelFormat && chosen->width == current.width &&
        chosen->height == current.height && chosen->rate == current.rate)
        return DialogResult::Accepted;
    m_formats[key] = *chosen;
    // Kept for the next start of the program, written in the background.
    if (!m_source.formatMemory.isEmpty() && !m_source.deviceKey.isEmpty()) {
        const QString memory = m_source.formatMemory;
        const FormatChoice choice = *chosen;
        runInBackground(
            this, [memory, key, choice] { return rememberFormat(memory, key, choice); },
            [this](const Error& error) {
                if (error.failed())
                    m_lastError->set(error);
            });
    }
    const bool wasCapturing = isCapturing();
    connectSource(m_index); // reconnect with the new format
    emit sourceChanged(wasCapturing);
    return DialogResult::Accepted;
}

DialogResult CaptureDevice::ShowCompressionDialog()
{
    if (!requireSession())
        return DialogResult::Refused;
    const std::vector<VideoCodecInfo> codecs = availableVideoCodecs();
    if (codecs.empty()) {
        m_lastError->set({ErrorCode::CodecFailed, QStringLiteral("没有可用的视频压缩程序。")});
        return DialogResult::Refused;
    }
    const std::optional<VideoCodecChoice> chosen = runCompressionDialog(this, codecs, m_aviCodec);
    if (!chosen)
        return DialogResult::Cancelled;
    m_aviCodec = *chosen;
    return DialogResult::Accepted;
}

} // namespace orvalo
