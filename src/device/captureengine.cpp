#include "device/captureengine.h"

#include "core/appstate.h"
#include "core/background.h"
#include "core/errortext.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <algorithm>

namespace orvalo {

const QString CaptureEngine::kNoDevice =
    QStringLiteral("未找到视频设备。请接上摄像头，或在启动时用 --source 加上网络摄像头的地址"
                   "（例如 --source rtsp://192.168.1.10/live）。");

namespace {
const QString kNotConnected = QStringLiteral("没有连接视频设备。");
constexpr int kStatusPeriodMs = 250;
// Previews of a view whose window is minimised but watched.
constexpr int kUnseenPreviewPeriodMs = 500;
} // namespace

CaptureEngine::CaptureEngine(QObject* parent) : QObject(parent)
{
    registerAvDevices();
    connect(&m_statusTimer, &QTimer::timeout, this, &CaptureEngine::statusTick);
    const std::vector<VideoCodecInfo> codecs = availableVideoCodecs();
    if (!codecs.empty())
        m_aviCodec = codecs.front().choice;
}

CaptureEngine::~CaptureEngine()
{
    disconnectSource();
}

int CaptureEngine::deviceCount() const
{
    return int(listSources().size());
}

CaptureEngine::SourceState CaptureEngine::sourceState() const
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

// The recorder goes to a background thread to be finished; the answer comes
// back as fileFinished (and captureEnded when the capture ended by itself).
// Without a recorder only captureEnded is due.
void CaptureEngine::finishInBackground(std::shared_ptr<AviRecorder> shared, bool endedByItself,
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

bool CaptureEngine::endRunningCapture()
{
    ++m_startGeneration; // a start under way is stale from here on
    const bool wasCapturing = isCapturing();
    m_startPending = false;
    if (m_session)
        finishInBackground(m_session->endCapture(), false, {});
    return wasCapturing;
}

bool CaptureEngine::endCaptureByUser()
{
    if (!m_session || !m_session->isCapturing())
        return false;
    ++m_startGeneration;
    finishInBackground(m_session->endCapture(), true, {});
    return true;
}

void CaptureEngine::disconnectSource()
{
    m_statusTimer.stop();
    endRunningCapture();
    m_session.reset(); // stops the thread
    m_index = 0;
}

// A camera is known by its name and bus position where it could be asked,
// else by its node.
QString CaptureEngine::formatKey(const SourceSpec& source)
{
    return source.deviceKey.isEmpty() ? source.text : source.deviceKey;
}

// The mode chosen for this camera here; without one the capture thread
// takes the remembered or the best one (CaptureSession::withMode).
SourceSpec CaptureEngine::withFormatChoice(SourceSpec source) const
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

bool CaptureEngine::connectSource(int index)
{
    disconnectSource();
    m_lastError->clear();
    const QList<SourceSpec> sources = listSources();
    m_missing = sources.isEmpty();
    if (index < 1 || index > sources.size()) {
        m_lastError->set(
            {ErrorCode::NotFound,
             m_missing ? kNoDevice : QStringLiteral("没有第 %1 个视频设备。").arg(index)});
        emit sourceReplaced();
        statusTick();
        return false;
    }
    m_index = index;
    m_source = withFormatChoice(sources[index - 1]);
    QPointer<CaptureEngine> self(this);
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
    m_statusTimer.start(kStatusPeriodMs);
    emit sourceReplaced();
    statusTick();
    return true;
}

bool CaptureEngine::requireSession()
{
    if (m_session)
        return true;
    m_lastError->set({ErrorCode::SourceFailed, kNotConnected});
    return false;
}

bool CaptureEngine::setPreview(bool on, int periodMs)
{
    if (periodMs > 0)
        m_previewPeriodMs = periodMs;
    if (!requireSession())
        return false;
    if (on && m_session->state() == CaptureSession::State::Failed)
        return false; // the failure says why; the session keeps reconnecting
    m_previewOn = on;
    m_session->setPreviewPeriod(on ? m_previewPeriodMs : 0);
    return true;
}

int CaptureEngine::previewPeriodMs(bool onScreen) const
{
    return onScreen ? m_previewPeriodMs : std::max(m_previewPeriodMs, kUnseenPreviewPeriodMs);
}

// The capture thread makes previews at the size they are drawn at, and none
// while nobody can see them.
void CaptureEngine::setPreviewTarget(const QSize& viewSize, bool onScreen)
{
    if (!m_session)
        return;
    if (viewSize.isEmpty()) {
        m_session->setPreviewSize({});
        return;
    }
    // Off screen nothing is decoded for the previews alone: they are made
    // from the pictures decoded in full for the capture anyway.
    m_session->setPreviewsFromFullPictures(!onScreen);
    // Off screen only a watcher looks (the motion check, once a second): a
    // few pictures a second serve it.
    if (m_previewOn)
        m_session->setPreviewPeriod(previewPeriodMs(onScreen));
    m_session->setPreviewSize(viewSize);
}

std::shared_ptr<const PreviewPicture> CaptureEngine::newestPreview() const
{
    return m_session ? m_session->newestPreview() : nullptr;
}

AvFramePtr CaptureEngine::newestPicture() const
{
    return m_session ? m_session->newestPicture() : nullptr;
}

bool CaptureEngine::sendsJpeg() const
{
    return m_session && m_session->sendsJpeg();
}

std::shared_ptr<const QByteArray> CaptureEngine::newestCameraJpeg(int periodMs) const
{
    return m_session ? m_session->newestCameraJpeg(periodMs) : nullptr;
}

QSize CaptureEngine::frameSize() const
{
    return m_session ? m_session->frameSize() : QSize();
}

// The source's state, watched so that the view and its window show a
// failure (and the recovery) without being asked.
void CaptureEngine::statusTick()
{
    // A camera the session found again under another /dev number is that
    // node from now on (its dialogs, the source lists).
    if (m_session && m_source.kind == SourceKind::V4l2) {
        const QString node = m_session->currentNode();
        if (node != m_source.text) {
            m_source.text = node;
            m_source.location = node.toStdString();
            m_reportedState = SourceState::None; // the news goes out below
        }
    }
    const SourceState state = sourceState();
    // A source that keeps failing may fail for another reason (in use, then
    // pulled out): that is news as well.
    const QString error = state == SourceState::Failed ? lastFailure().text : QString();
    if (state == m_reportedState && error == m_reportedError)
        return;
    m_reportedState = state;
    m_reportedError = error;
    emit sourceStateChanged();
}

bool CaptureEngine::isCapturing() const
{
    return m_startPending || (m_session && m_session->isCapturing());
}

void CaptureEngine::setCaptureSetup(const CaptureSetup& setup, bool confirm)
{
    m_setup = setup;
    m_confirm = confirm;
}

bool CaptureEngine::startCapture(const QString& fileName, const std::function<bool()>& confirmed)
{
    if (!requireSession())
        return false;
    if (m_startPending) {
        m_lastError->set({ErrorCode::Busy, QStringLiteral("录像正在开始。")});
        return false;
    }
    const QSize size = m_session->frameSize(); // the format as it is now
    if (m_session->state() != CaptureSession::State::Running || size.isEmpty()) {
        if (m_session->state() != CaptureSession::State::Failed)
            m_lastError->set({ErrorCode::SourceFailed, QStringLiteral("视频设备尚未就绪。")});
        return false;
    }
    if (m_confirm && confirmed && !confirmed()) {
        m_lastError->set({ErrorCode::Cancelled, QStringLiteral("没有开始捕获。")});
        return false;
    }
    // The question may have let the source go meanwhile.
    if (!m_session) {
        m_lastError->set({ErrorCode::SourceFailed, kNotConnected});
        return false;
    }
    endRunningCapture();
    emit captureBeginning();
    if (fileName.isEmpty()) {
        m_session->beginCapture(m_setup, nullptr);
        QMetaObject::invokeMethod(
            this, [this] { emit captureStarted(QString(), {}); }, Qt::QueuedConnection);
        return true;
    }
    createFileInBackground(fileName, size, false);
    return true;
}

bool CaptureEngine::canContinue(const QString& fileName) const
{
    return !fileName.isEmpty() && !m_startPending && m_session && m_session->isCapturing() &&
           !m_session->frameSize().isEmpty();
}

void CaptureEngine::continueCapture(const QString& fileName)
{
    createFileInBackground(fileName, m_session->frameSize(), true);
}

// The file is created on a background thread; the answer (captureStarted)
// comes back on the UI thread. A stop or a new source meanwhile makes it
// stale, and the file it made goes again.
void CaptureEngine::createFileInBackground(const QString& fileName, const QSize& size,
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

bool CaptureEngine::saveFrame(const QString& path)
{
    if (!requireSession())
        return false;
    if (m_session->state() == CaptureSession::State::Failed)
        return false; // the failure says why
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

void CaptureEngine::setFrameHandler(CaptureSession::FrameHandler handler)
{
    m_handler = std::move(handler);
    if (m_session)
        m_session->setFrameHandler(m_handler);
}

void CaptureEngine::setFrameWanted(CaptureSession::FrameWanted wanted)
{
    m_wanted = std::move(wanted);
    if (m_session)
        m_session->setFrameWanted(m_wanted);
}

FormatChoice CaptureEngine::formatChoice() const
{
    return m_formats.value(formatKey(m_source));
}

bool CaptureEngine::setFormatChoice(const FormatChoice& chosen, bool reconnectNow)
{
    const QString key = formatKey(m_source);
    const FormatChoice current = m_formats.value(key);
    if (chosen.pixelFormat == current.pixelFormat && chosen.width == current.width &&
        chosen.height == current.height && chosen.rate == current.rate)
        return false;
    m_formats[key] = chosen;
    // Kept for the next start of the program, written in the background.
    if (!m_source.formatMemory.isEmpty() && !m_source.deviceKey.isEmpty()) {
        const QString memory = m_source.formatMemory;
        runInBackground(
            this, [memory, key, chosen] { return rememberFormat(memory, key, chosen); },
            [this](const Error& error) {
                if (error.failed())
                    m_lastError->set(error);
            });
    }
    if (reconnectNow)
        reconnect();
    return true;
}

} // namespace orvalo
