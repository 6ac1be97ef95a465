#include "device/capturesession.h"

#include "device/v4l2mode.h"
#include "media/pictureconvert.h"

#include <cstring>

namespace orvalo {

namespace {
constexpr std::chrono::milliseconds kRetryPause{1000};
constexpr std::chrono::milliseconds kIdlePublishPeriod{500};
// Pictures arrive with some jitter; a preview picture counts as due this much early.
constexpr std::chrono::milliseconds kPublishSlack{8};
// The newest full-size picture (for photos) is never older than this while
// pictures come.
constexpr std::chrono::milliseconds kFullRefresh{200};

std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

Error cameraFailure(const SourceSpec& source, int ffmpegCode)
{
    if (source.kind != SourceKind::V4l2)
        return {};
    switch (ffmpegCode) {
    case AVERROR(EBUSY):
        return {ErrorCode::Busy,
                QStringLiteral("%1：%2").arg(source.name, QString::fromUtf8(kCameraBusyText))};
    case AVERROR(ENODEV):
    case AVERROR(ENXIO):
    case AVERROR(ENOENT):
        return {ErrorCode::NotFound,
                QStringLiteral("%1：%2，接回后会自动恢复")
                    .arg(source.name, QString::fromUtf8(kCameraUnpluggedText))};
    default:
        return {};
    }
}

std::span<const std::uint8_t> ArrivedFrame::bmp() const
{
    if (m_bmp.empty())
        m_bmp = bmpFromPicture(m_scaler, m_picture);
    return m_bmp;
}

CaptureSession::CaptureSession(SourceSpec source, std::shared_ptr<SharedError> lastError,
                               EndedHandler ended)
    : m_source(std::move(source)), m_lastError(std::move(lastError)), m_ended(std::move(ended)),
      m_thread([this] { run(); })
{}

CaptureSession::~CaptureSession()
{
    {
        std::scoped_lock lock(m_wakeMutex);
        m_stop.store(true);
    }
    m_wake.notify_all();
    m_thread.join();
    if (std::unique_ptr<AviRecorder> recorder = endCapture())
        recorder->finish(nullptr);
}

QSize CaptureSession::frameSize() const
{
    std::scoped_lock lock(m_frameMutex);
    return m_size;
}

std::shared_ptr<const PreviewPicture> CaptureSession::newestPreview() const
{
    std::scoped_lock lock(m_frameMutex);
    return m_newest;
}

AvFramePtr CaptureSession::newestPicture() const
{
    std::scoped_lock lock(m_frameMutex);
    if (!m_newestFull)
        return nullptr;
    AvFramePtr copy(av_frame_clone(m_newestFull.get())); // a reference to the same planes
    return copy;
}

std::vector<std::uint8_t> CaptureSession::newestBmp() const
{
    const AvFramePtr picture = newestPicture();
    PictureScaler scaler;
    return picture ? bmpFromPicture(scaler, picture.get()) : std::vector<std::uint8_t>();
}

std::shared_ptr<const QByteArray> CaptureSession::newestCameraJpeg(int periodMs) const
{
    m_jpegPeriodMs.store(periodMs);
    m_jpegAskedMs.store(steadyMs());
    std::scoped_lock lock(m_frameMutex);
    return m_newestJpeg;
}

// Capture thread: every packet of an open source. A JPEG packet is copied
// (a camera's packet may be the driver's own buffer, which must go back to
// it) only while a watcher asks for them, at its pace.
void CaptureSession::tapJpeg(const AVPacket& packet)
{
    if (!m_sendsJpeg.load() || packet.size <= 0 ||
        steadyMs() - m_jpegAskedMs.load() > kJpegWatch.count())
        return;
    const Clock::time_point now = Clock::now();
    if (now - m_lastJpeg < std::chrono::milliseconds(m_jpegPeriodMs.load()) - kPublishSlack)
        return;
    m_lastJpeg = now;
    auto jpeg =
        std::make_shared<const QByteArray>(reinterpret_cast<const char*>(packet.data), packet.size);
    std::scoped_lock lock(m_frameMutex);
    m_newestJpeg = std::move(jpeg);
}

void CaptureSession::setPreviewSize(const QSize& size)
{
    std::scoped_lock lock(m_frameMutex);
    m_previewSize = size;
}

void CaptureSession::setFrameHandler(FrameHandler handler)
{
    auto shared = handler ? std::make_shared<const FrameHandler>(std::move(handler)) : nullptr;
    std::scoped_lock lock(m_handlerMutex);
    m_handler = std::move(shared);
}

void CaptureSession::setFrameWanted(FrameWanted wanted)
{
    auto shared = wanted ? std::make_shared<const FrameWanted>(std::move(wanted)) : nullptr;
    std::scoped_lock lock(m_handlerMutex);
    m_wanted = std::move(shared);
}

void CaptureSession::beginCapture(const CaptureSetup& setup, std::unique_ptr<AviRecorder> recorder)
{
    std::scoped_lock lock(m_captureMutex);
    // The owner ends a running capture first; a recorder left here is
    // finished rather than lost.
    if (m_capture.recorder)
        m_capture.recorder->finish(nullptr);
    m_capture.active = true;
    m_capture.setup = setup;
    m_capture.start = Clock::now();
    m_capture.lastSlot = -1;
    m_capture.recorder = std::move(recorder);
}

std::unique_ptr<AviRecorder> CaptureSession::endCapture()
{
    std::scoped_lock lock(m_captureMutex);
    m_capture.active = false;
    return std::move(m_capture.recorder);
}

std::unique_ptr<AviRecorder> CaptureSession::switchRecorder(std::unique_ptr<AviRecorder> next,
                                                            bool* switched)
{
    std::scoped_lock lock(m_captureMutex);
    *switched = m_capture.active;
    if (!m_capture.active)
        return next;
    std::unique_ptr<AviRecorder> previous = std::move(m_capture.recorder);
    m_capture.recorder = std::move(next);
    m_capture.start = Clock::now();
    m_capture.lastSlot = -1;
    return previous;
}

bool CaptureSession::isCapturing() const
{
    std::scoped_lock lock(m_captureMutex);
    return m_capture.active;
}

void CaptureSession::fail(const QString& text, const Error& why, int ffmpegCode)
{
    Error error = cameraFailure(m_source, ffmpegCode);
    if (!error.failed())
        error = {ErrorCode::SourceFailed, text.arg(m_source.name, why.text)};
    m_state.store(State::Failed);
    m_lastError->set(error);
    // A camera pulled out ends the recording into a file: the file is
    // finished with what it has and the owner is told (the camera may never
    // come back). A capture without a file waits for the camera instead.
    if (error.code == ErrorCode::NotFound) {
        bool recording = false;
        {
            std::scoped_lock lock(m_captureMutex);
            recording = m_capture.active && m_capture.recorder;
        }
        if (recording)
            endFromCaptureThread(error);
    }
}

bool CaptureSession::sleepUntil(Clock::time_point until)
{
    std::unique_lock lock(m_wakeMutex);
    return !m_wake.wait_until(lock, until, [this] { return m_stop.load(); });
}

// Capture thread. A camera opened without a mode of the owner's gets the
// one the user chose for it before (even under another /dev number), else
// the best it offers for the view; asked afresh at each connection, since a
// camera plugged in again may be another one.
SourceSpec CaptureSession::withMode(const SourceSpec& source)
{
    if (source.kind != SourceKind::V4l2 || hasFormatOptions(source))
        return source;
    const QList<V4l2Format> formats = v4l2Formats(QString::fromStdString(source.location), nullptr);
    if (formats.isEmpty())
        return source; // opening it says why
    SourceSpec chosen = source;
    if (const std::optional<FormatChoice> remembered =
            rememberedFormat(source.formatMemory, source.deviceKey)) {
        for (const V4l2Format& f : formats) {
            if (f.pixelFormat == remembered->pixelFormat && f.width == remembered->width &&
                f.height == remembered->height) {
                addFormatOptions(chosen, *remembered);
                return chosen;
            }
        }
    }
    if (source.modeGoal)
        if (const std::optional<FormatChoice> best = chooseV4l2Mode(formats, *source.modeGoal))
            addFormatOptions(chosen, *best);
    return chosen;
}

QString CaptureSession::currentNode() const
{
    std::scoped_lock lock(m_nodeMutex);
    return m_currentNode.isEmpty() ? m_source.text : m_currentNode;
}

// Capture thread, before a retry. A camera pulled out and plugged in again
// may come back under another /dev number: the node that answers with the
// camera's name and bus position is taken (the node it had, while that is
// still the camera). A camera not found leaves the source as it is.
void CaptureSession::followCamera(SourceSpec& source)
{
    if (source.kind != SourceKind::V4l2 || source.deviceKey.isEmpty())
        return;
    for (const V4l2Node& node : listV4l2CaptureNodes()) {
        if (node.bus.isEmpty() || node.card + QLatin1Char('@') + node.bus != source.deviceKey)
            continue;
        if (node.path == source.text)
            return;
        source.text = node.path;
        source.location = node.path.toStdString();
        std::scoped_lock lock(m_nodeMutex);
        m_currentNode = node.path;
        return;
    }
}

void CaptureSession::run()
{
    SourceSpec current = m_source;
    bool again = false;
    while (!m_stop.load()) {
        if (again)
            followCamera(current);
        again = true;
        const SourceSpec source = withMode(current);
        SourceReader reader(source, m_stop);
        reader.setPacketTap([this](const AVPacket& packet) { tapJpeg(packet); });
        Error error;
        if (reader.open(&error)) {
            m_sendsJpeg.store(reader.sendsJpeg());
            m_paceValid = false;
            if (pump(reader, &error) || m_stop.load())
                break;
            fail(QStringLiteral("视频源“%1”中断（%2），正在重新连接。"), error,
                 reader.failureCode());
        } else if (!m_stop.load()) {
            fail(QStringLiteral("无法打开视频源“%1”（%2），正在重新连接。"), error,
                 reader.failureCode());
        }
        // A capture with a time limit still ends while the source is away.
        const Clock::time_point retry = Clock::now() + kRetryPause;
        while (!m_stop.load() && Clock::now() < retry) {
            checkTimeLimit();
            sleepUntil(std::min(retry, Clock::now() + std::chrono::milliseconds(100)));
        }
    }
}

// Reads pictures until the source fails (false, with `error`) or the session
// stops (true).
bool CaptureSession::pump(SourceReader& reader, Error* error)
{
    int sinceRewind = 0;
    for (;;) {
        checkTimeLimit();
        chooseReduction(reader);
        switch (reader.next(error, [this] { return pictureUse(Clock::now()); })) {
        case SourceReader::Result::Stopped:
            return true;
        case SourceReader::Result::Failed:
            return false;
        case SourceReader::Result::End:
            if (!m_source.loop) {
                return setError(error, ErrorCode::SourceFailed, "视频源已结束");
            }
            if (sinceRewind == 0) {
                return setError(error, ErrorCode::SourceFailed, "视频源没有画面");
            }
            if (!reader.rewind(error))
                return false;
            m_paceValid = false;
            sinceRewind = 0;
            break;
        case SourceReader::Result::Picture:
            if (!m_source.live && !pace(reader.pictureTimeUs()))
                return true;
            ++sinceRewind;
            deliver(reader.picture(), reader.pictureIsFullSize());
            m_state.store(State::Running);
            break;
        }
    }
}

// Whether the picture arriving now must be decoded at full size: one due
// for the capture that a file or the FrameArrived handler takes, or none
// made for a while (photos take the newest).
bool CaptureSession::fullPictureNeeded(Clock::time_point now)
{
    return now - m_lastFull >= kFullRefresh || (dueSlot(now) >= 0 && slotWanted());
}

// Pictures are decoded in full where something keeps them, reduced for a
// preview that is due, and not at all when a live source's picture would go
// nowhere (preview hidden or not yet due). A file or pattern is paced by its
// pictures, so those are always decoded.
SourceReader::PictureUse CaptureSession::pictureUse(Clock::time_point now)
{
    using Use = SourceReader::PictureUse;
    if (fullPictureNeeded(now))
        return Use::Full;
    if (m_source.live) {
        bool hidden = false;
        {
            std::scoped_lock lock(m_frameMutex);
            hidden = m_previewSize.isEmpty();
        }
        if (hidden || !previewDue(now))
            return Use::None;
        // Full pictures come often enough to make the previews from.
        if (m_previewsFromFull.load() && now - m_lastFull < 2 * publishPeriod())
            return Use::None;
    }
    return Use::Reduced;
}

std::chrono::milliseconds CaptureSession::publishPeriod() const
{
    const int previewMs = m_previewPeriodMs.load();
    return previewMs > 0 ? std::chrono::milliseconds(previewMs) : kIdlePublishPeriod;
}

// Whether a picture arriving `now` makes the next preview. When previews
// come only from full pictures, those arrive at their own pace (a capture
// slot, the full-size refresh), not the preview's: half a period will do.
bool CaptureSession::previewDue(Clock::time_point now, bool fullSize) const
{
    const auto period = publishPeriod();
    if (fullSize && m_previewsFromFull.load())
        return now - m_lastPublish >= period / 2;
    return now - m_lastPublish >= period - kPublishSlack;
}

// A file takes every slot; a capture without one only what its handler
// says it would take (a surveillance line throttles to its own rate).
bool CaptureSession::slotWanted()
{
    {
        std::scoped_lock lock(m_captureMutex);
        if (m_capture.recorder)
            return true;
    }
    std::shared_ptr<const FrameWanted> wanted;
    {
        std::scoped_lock lock(m_handlerMutex);
        wanted = m_wanted;
    }
    return !wanted || (*wanted)();
}

// Reduced pictures only at a level whose pictures still fill the preview.
void CaptureSession::chooseReduction(SourceReader& reader)
{
    if (reader.maxReduction() == 0)
        return;
    QSize preview;
    {
        std::scoped_lock lock(m_frameMutex);
        preview = m_previewSize;
    }
    const int width = reader.width();
    const int height = reader.height();
    int level = 0;
    while (level < reader.maxReduction() && !preview.isEmpty() &&
           (width >> (level + 1)) >= preview.width() && (height >> (level + 1)) >= preview.height())
        ++level;
    reader.setReduction(level);
}

// Waits until a file's or pattern's picture is due in real time; false when
// stopping. Jumps in the timestamps (a new loop, a stall) start a new base.
bool CaptureSession::pace(std::int64_t timeUs)
{
    if (timeUs < 0)
        return true;
    const Clock::time_point now = Clock::now();
    if (!m_paceValid || timeUs < m_lastPictureUs) {
        m_paceBase = now - std::chrono::microseconds(timeUs);
        m_paceValid = true;
    }
    m_lastPictureUs = timeUs;
    Clock::time_point due = m_paceBase + std::chrono::microseconds(timeUs);
    if (due > now + std::chrono::seconds(2) || due < now - std::chrono::seconds(1)) {
        m_paceBase = now - std::chrono::microseconds(timeUs);
        due = now;
    }
    return due <= now || sleepUntil(due);
}

// The slot a picture arriving `now` would fill, or -1 (no capture, or its
// slot is filled).
std::int64_t CaptureSession::dueSlot(Clock::time_point now) const
{
    std::scoped_lock lock(m_captureMutex);
    if (!m_capture.active)
        return -1;
    const auto period = std::chrono::milliseconds(std::max(1, m_capture.setup.periodMs));
    const std::int64_t current = (now - m_capture.start) / period;
    return current > m_capture.lastSlot ? current : -1;
}

// The newest full picture outlives the reader that made it (a photo taken
// while the camera reconnects). A camera's raw pictures may be FFmpeg's
// V4L2 capture buffers themselves, which go back to the driver and are
// unmapped when the reader closes: those are copied. Decoded pictures are
// the decoder's own, reference-counted: those are shared.
AvFramePtr CaptureSession::keptPicture(const AVFrame* picture) const
{
    if (m_source.kind != SourceKind::V4l2)
        return AvFramePtr(av_frame_clone(picture));
    AvFramePtr copy = makeFrame();
    if (!copy)
        return nullptr;
    copy->format = picture->format;
    copy->width = picture->width;
    copy->height = picture->height;
    if (av_frame_get_buffer(copy.get(), 0) < 0 || av_frame_copy(copy.get(), picture) < 0 ||
        av_frame_copy_props(copy.get(), picture) < 0)
        return nullptr;
    return copy;
}

void CaptureSession::deliver(const AVFrame* picture, bool fullSize)
{
    const Clock::time_point now = Clock::now();
    QSize source;
    if (fullSize) {
        m_lastFull = now;
        AvFramePtr keep = keptPicture(picture);
        source = QSize(picture->width, picture->height);
        std::scoped_lock lock(m_frameMutex);
        m_newestFull = std::move(keep);
        m_size = source;
    } else {
        std::scoped_lock lock(m_frameMutex);
        source = m_size;
    }
    if (fullSize) {
        // A picture decoded in full only to refresh the newest one goes to
        // the handler only when it would take it.
        if (const std::int64_t slot = dueSlot(now); slot >= 0 && slotWanted())
            writeSlot(picture, slot);
    }
    if (previewDue(now, fullSize)) {
        m_lastPublish = now;
        publishPreview(picture, source.isEmpty() ? QSize(picture->width, picture->height) : source,
                       fullSize);
    }
}

// One scaling step from the decoder's picture to the control's picture
// rectangle; nothing when the control is not shown.
void CaptureSession::publishPreview(const AVFrame* picture, const QSize& source, bool fullSize)
{
    QSize size;
    {
        std::scoped_lock lock(m_frameMutex);
        size = m_previewSize;
    }
    if (size.isEmpty())
        return;
    auto preview = std::make_shared<PreviewPicture>();
    preview->source = source;
    preview->fromFullPicture = fullSize;
    preview->image = QImage(size, QImage::Format_RGB32);
    if (preview->image.isNull() ||
        !scaleToRgb32(fullSize ? m_previewScaler : m_reducedPreviewScaler, picture, size.width(),
                      size.height(), preview->image.bits(), int(preview->image.bytesPerLine())))
        return;
    std::scoped_lock lock(m_frameMutex);
    m_newest = std::move(preview);
}

void CaptureSession::writeSlot(const AVFrame* picture, std::int64_t slot)
{
    Error failure;
    {
        std::scoped_lock lock(m_captureMutex);
        if (!m_capture.active || slot <= m_capture.lastSlot)
            return;
        m_capture.lastSlot = slot;
        if (m_capture.recorder)
            m_capture.recorder->write(picture, slot, &failure);
    }
    if (failure.failed()) {
        endFromCaptureThread(failure);
        return;
    }
    std::shared_ptr<const FrameHandler> handler;
    {
        std::scoped_lock lock(m_handlerMutex);
        handler = m_handler;
    }
    if (handler) {
        const ArrivedFrame frame(picture, m_bmpScaler);
        (*handler)(frame);
    }
}

void CaptureSession::checkTimeLimit()
{
    bool due = false;
    {
        std::scoped_lock lock(m_captureMutex);
        const int limit = m_capture.setup.timeLimitSec;
        due = m_capture.active && limit > 0 &&
              Clock::now() - m_capture.start >= std::chrono::seconds(limit);
    }
    if (due)
        endFromCaptureThread({});
}

void CaptureSession::endFromCaptureThread(const Error& reason)
{
    std::unique_ptr<AviRecorder> recorder = endCapture();
    if (reason.failed())
        m_lastError->set(reason);
    if (m_ended)
        m_ended(reason, std::move(recorder));
    else if (recorder)
        recorder->finish(nullptr);
}

} // namespace orvalo
