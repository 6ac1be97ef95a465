#include "device/capturesession.h"

#include <cstring>

namespace orvalo {

namespace {
constexpr std::chrono::milliseconds kRetryPause{1000};
constexpr std::chrono::milliseconds kIdlePublishPeriod{500};
// Pictures arrive with some jitter; a preview picture counts as due this much early.
constexpr std::chrono::milliseconds kPublishSlack{8};
} // namespace

BgrView CapturedFrame::view() const
{
    const std::ptrdiff_t stride = std::ptrdiff_t(bmpStride(width));
    return {bmp.data() + kBmpHeadersSize + std::ptrdiff_t(height - 1) * stride, width, height,
            -stride};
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

std::shared_ptr<const CapturedFrame> CaptureSession::newestFrame() const
{
    std::scoped_lock lock(m_frameMutex);
    return m_newest;
}

void CaptureSession::setFrameHandler(FrameHandler handler)
{
    auto shared = handler ? std::make_shared<const FrameHandler>(std::move(handler)) : nullptr;
    std::scoped_lock lock(m_handlerMutex);
    m_handler = std::move(shared);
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

bool CaptureSession::isCapturing() const
{
    std::scoped_lock lock(m_captureMutex);
    return m_capture.active;
}

void CaptureSession::fail(const QString& text, const std::string& why)
{
    m_state.store(State::Failed);
    m_lastError->set({ErrorCode::SourceFailed, text.arg(m_source.name, QString::fromStdString(why))});
}

bool CaptureSession::sleepUntil(Clock::time_point until)
{
    std::unique_lock lock(m_wakeMutex);
    return !m_wake.wait_until(lock, until, [this] { return m_stop.load(); });
}

void CaptureSession::run()
{
    while (!m_stop.load()) {
        SourceReader reader(m_source, m_stop);
        std::string error;
        if (reader.open(&error)) {
            m_paceValid = false;
            if (pump(reader, &error) || m_stop.load())
                break;
            fail(QStringLiteral("视频源“%1”中断（%2），正在重新连接。"), error);
        } else if (!m_stop.load()) {
            fail(QStringLiteral("无法打开视频源“%1”（%2），正在重新连接。"), error);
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
bool CaptureSession::pump(SourceReader& reader, std::string* error)
{
    int sinceRewind = 0;
    for (;;) {
        checkTimeLimit();
        switch (reader.next(error)) {
        case SourceReader::Result::Stopped:
            return true;
        case SourceReader::Result::Failed:
            return false;
        case SourceReader::Result::End:
            if (!m_source.loop) {
                *error = "the source has ended";
                return false;
            }
            if (sinceRewind == 0) {
                *error = "the source has no pictures";
                return false;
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
            deliver(reader.picture());
            m_state.store(State::Running);
            break;
        }
    }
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

void CaptureSession::deliver(const AVFrame* picture)
{
    const Clock::time_point now = Clock::now();
    const int previewMs = m_previewPeriodMs.load();
    const auto publishPeriod =
        previewMs > 0 ? std::chrono::milliseconds(previewMs) : kIdlePublishPeriod;
    const bool publishDue = now - m_lastPublish >= publishPeriod - kPublishSlack;
    std::int64_t slot = -1;
    {
        std::scoped_lock lock(m_captureMutex);
        if (m_capture.active) {
            const auto period = std::chrono::milliseconds(std::max(1, m_capture.setup.periodMs));
            const std::int64_t current = (now - m_capture.start) / period;
            if (current > m_capture.lastSlot)
                slot = current;
        }
    }
    if (!publishDue && slot < 0)
        return;
    std::shared_ptr<CapturedFrame> frame = convert(picture);
    if (!frame)
        return;
    if (slot >= 0)
        writeSlot(*frame, slot);
    if (publishDue || slot >= 0) {
        m_lastPublish = now;
        std::scoped_lock lock(m_frameMutex);
        m_newest = std::move(frame);
    }
}

void CaptureSession::writeSlot(const CapturedFrame& frame, std::int64_t slot)
{
    Error failure;
    {
        std::scoped_lock lock(m_captureMutex);
        if (!m_capture.active || slot <= m_capture.lastSlot)
            return;
        m_capture.lastSlot = slot;
        if (m_capture.recorder)
            m_capture.recorder->write(frame.view(), slot, &failure);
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
    if (handler)
        (*handler)(frame.bmp);
}

std::shared_ptr<CapturedFrame> CaptureSession::convert(const AVFrame* picture)
{
    const int width = picture->width;
    const int height = picture->height;
    cacheSwsContext(m_sws, width, height, AVPixelFormat(picture->format), width, height,
                    AV_PIX_FMT_BGR24, SWS_BILINEAR);
    if (!m_sws || width <= 0 || height <= 0)
        return nullptr;
    auto frame = std::make_shared<CapturedFrame>();
    frame->width = width;
    frame->height = height;
    frame->bmp = makeBmp(width, height);
    // Bottom-up rows: the top picture row goes to the last BMP row.
    const int stride = int(bmpStride(width));
    std::uint8_t* dst[1] = {frame->bmp.data() + kBmpHeadersSize + std::size_t(height - 1) * stride};
    const int dstStride[1] = {-stride};
    sws_scale(m_sws.get(), picture->data, picture->linesize, 0, height, dst, dstStride);
    {
        std::scoped_lock lock(m_frameMutex);
        m_size = QSize(width, height);
    }
    return frame;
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
