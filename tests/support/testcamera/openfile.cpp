#include "openfile.h"

#include "libc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace testcamera {

namespace {

constexpr std::uint32_t kMaxBuffers = 32; // as uvcvideo

timespec monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec plusSeconds(timespec t, double seconds)
{
    const long long ns = t.tv_nsec + (long long)(seconds * 1e9);
    t.tv_sec += time_t(ns / 1000000000);
    t.tv_nsec = long(ns % 1000000000);
    return t;
}

std::string fourccText(std::uint32_t f)
{
    return {char(f & 0xff), char((f >> 8) & 0xff), char((f >> 16) & 0xff), char((f >> 24) & 0xff)};
}

} // namespace

OpenFile::OpenFile(Camera* camera, int timer)
    : m_camera(camera), m_node(camera->node()), m_timer(libc::dup(timer))
{}

bool OpenFile::cameraGone() const
{
    return m_camera->has(FaultKind::Unplugged) || m_camera->node() != m_node;
}

OpenFile::~OpenFile()
{
    streamOff();
    freeBuffers();
    if (m_timer >= 0)
        libc::close(m_timer);
    m_camera->log("close");
}

void OpenFile::freeBuffers()
{
    if (m_pixels)
        munmap(m_pixels, std::size_t(m_stride) * m_buffers.size());
    if (m_memory >= 0)
        libc::close(m_memory);
    m_pixels = nullptr;
    m_memory = -1;
    m_buffers.clear();
    m_queue.clear();
    if (m_camera->queueOwner() == this)
        m_camera->setQueueOwner(nullptr);
}

int OpenFile::requestBuffers(v4l2_requestbuffers* req)
{
    if (req->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || req->memory != V4L2_MEMORY_MMAP)
        return EINVAL;
    if (m_camera->queueOwner() && m_camera->queueOwner() != this)
        return EBUSY;
    req->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
    streamOff();
    freeBuffers();
    if (req->count == 0)
        return 0;
    const std::uint32_t count = std::clamp<std::uint32_t>(req->count, 2, kMaxBuffers);
    const auto page = std::uint32_t(sysconf(_SC_PAGESIZE));
    m_bufferSize = Camera::bufferSize(m_camera->mode());
    m_stride = (m_bufferSize + page - 1) / page * page;
    const std::size_t total = std::size_t(m_stride) * count;
    m_memory = memfd_create("testcamera-buffers", MFD_CLOEXEC);
    if (m_memory < 0 || ftruncate(m_memory, off_t(total)) < 0)
        return ENOMEM;
    void* pixels = libc::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, m_memory, 0);
    if (pixels == MAP_FAILED) {
        freeBuffers();
        return ENOMEM;
    }
    m_pixels = static_cast<std::uint8_t*>(pixels);
    m_buffers.resize(count);
    m_camera->setQueueOwner(this);
    req->count = count;
    m_camera->log("reqbufs " + std::to_string(count));
    return 0;
}

int OpenFile::queryBuffer(v4l2_buffer* buf) const
{
    if (buf->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buf->index >= m_buffers.size())
        return EINVAL;
    const Buffer& b = m_buffers[buf->index];
    const std::uint32_t index = buf->index;
    *buf = b.last;
    buf->index = index;
    buf->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf->memory = V4L2_MEMORY_MMAP;
    buf->length = m_bufferSize;
    buf->m.offset = index * m_stride;
    buf->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC |
                 (b.queued ? V4L2_BUF_FLAG_QUEUED : 0);
    return 0;
}

int OpenFile::queueBuffer(v4l2_buffer* buf)
{
    if (buf->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buf->memory != V4L2_MEMORY_MMAP ||
        buf->index >= m_buffers.size() || m_buffers[buf->index].queued)
        return EINVAL;
    m_buffers[buf->index].queued = true;
    m_queue.push_back(buf->index);
    buf->flags = (buf->flags & ~V4L2_BUF_FLAG_DONE) | V4L2_BUF_FLAG_QUEUED | V4L2_BUF_FLAG_MAPPED |
                 V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    return 0;
}

void OpenFile::armTimer(const timespec& first) const
{
    itimerspec spec{};
    spec.it_value = first;
    const long long interval = 1000000000LL / m_camera->rate();
    spec.it_interval.tv_sec = time_t(interval / 1000000000);
    spec.it_interval.tv_nsec = long(interval % 1000000000);
    timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &spec, nullptr);
}

int OpenFile::streamOn()
{
    if (m_streaming)
        return 0;
    if (m_buffers.empty())
        return EINVAL;
    if (m_camera->has(FaultKind::BusyStream))
        return EBUSY;
    const Mode& mode = m_camera->mode();
    if (mode.fourcc != V4L2_PIX_FMT_YUYV) {
        std::string error;
        m_loop = EncodedLoop::get(mode.fourcc, mode.width, mode.height, m_camera->rate(), &error);
        if (!m_loop) {
            m_camera->log("streamon failed: " + error);
            return EIO;
        }
    }
    m_streaming = true;
    m_sequence = 0;
    m_delivered = 0;
    m_playedStalls.clear();
    m_stallSeenAt.clear();
    armTimer(plusSeconds(monotonicNow(), 1.0 / m_camera->rate()));
    m_camera->log("streamon " + fourccText(mode.fourcc) + " " + std::to_string(mode.width) + "x" +
                  std::to_string(mode.height) + " " + std::to_string(m_camera->rate()));
    return 0;
}

int OpenFile::streamOff()
{
    if (!m_streaming)
        return 0;
    m_streaming = false;
    const itimerspec off{};
    timerfd_settime(m_timer, 0, &off, nullptr);
    for (Buffer& b : m_buffers)
        b.queued = false;
    m_queue.clear();
    m_loop.reset();
    m_camera->log("streamoff");
    return 0;
}

void OpenFile::startDueStalls()
{
    for (const StallRequest& s : m_camera->stalls()) {
        if (m_playedStalls.count(s.serial))
            continue;
        const auto seen = m_stallSeenAt.try_emplace(s.serial, m_delivered).first->second;
        if (m_delivered - seen < std::uint64_t(s.after))
            continue;
        m_playedStalls.insert(s.serial);
        armTimer(plusSeconds(monotonicNow(), s.seconds));
        m_camera->log("stall " + std::to_string(s.seconds));
    }
}

int OpenFile::dequeueBuffer(int fd, v4l2_buffer* buf, RegistryLock& lock)
{
    if (buf->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buf->memory != V4L2_MEMORY_MMAP)
        return EINVAL;
    const int fileFlags = fcntl(fd, F_GETFL);
    const bool nonBlocking = fileFlags >= 0 && (fileFlags & O_NONBLOCK);
    for (;;) {
        Registry::instance().refreshFaults();
        if (cameraGone())
            return ENODEV;
        if (!m_streaming)
            return EINVAL;
        startDueStalls();
        pollfd p{m_timer, POLLIN, 0};
        const int timeout = nonBlocking ? 0 : 100; // wake to notice faults and stream-off
        if (!m_queue.empty()) {
            lock.unlock();
            const int ready = ::poll(&p, 1, timeout);
            lock.lock();
            if (ready > 0 && m_streaming && !m_queue.empty()) {
                std::uint64_t ticks = 0;
                if (::read(m_timer, &ticks, sizeof ticks) == sizeof ticks && ticks > 0) {
                    const std::uint32_t index = m_queue.front();
                    m_queue.pop_front();
                    fill(index, ticks, buf);
                    return 0;
                }
            }
        } else if (!nonBlocking) {
            lock.unlock();
            ::poll(nullptr, 0, timeout);
            lock.lock();
        }
        if (nonBlocking)
            return EAGAIN;
    }
}

void OpenFile::fill(std::uint32_t index, std::uint64_t ticks, v4l2_buffer* buf)
{
    Buffer& b = m_buffers[index];
    b.queued = false;
    std::uint8_t* pixels = m_pixels + std::size_t(index) * m_stride;
    const Mode& mode = m_camera->mode();
    m_sequence += ticks;
    const std::uint64_t frame = m_sequence - 1;
    if (mode.fourcc == V4L2_PIX_FMT_YUYV) {
        paintYuyv(pixels, mode.width, mode.height, frame);
        b.bytesUsed = Camera::bufferSize(mode);
    } else {
        // Compressed frames follow the loop without gaps, so that every
        // H.264 frame still has its reference.
        const std::vector<std::uint8_t>& coded = m_loop->frame(m_delivered);
        const bool corrupt = mode.fourcc == V4L2_PIX_FMT_MJPEG && m_camera->has(FaultKind::Corrupt);
        const std::vector<std::uint8_t> damaged =
            corrupt ? damagedJpeg(coded) : std::vector<std::uint8_t>();
        const std::vector<std::uint8_t>& sent = corrupt ? damaged : coded;
        b.bytesUsed = std::uint32_t(std::min<std::size_t>(sent.size(), m_bufferSize));
        std::memcpy(pixels, sent.data(), b.bytesUsed);
    }
    ++m_delivered;
    const timespec now = monotonicNow();
    v4l2_buffer out{};
    out.index = index;
    out.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    out.memory = V4L2_MEMORY_MMAP;
    out.bytesused = b.bytesUsed;
    out.length = m_bufferSize;
    out.m.offset = index * m_stride;
    out.field = V4L2_FIELD_NONE;
    out.sequence = std::uint32_t(frame);
    out.timestamp.tv_sec = now.tv_sec;
    out.timestamp.tv_usec = now.tv_nsec / 1000;
    out.flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC |
                V4L2_BUF_FLAG_TSTAMP_SRC_SOE;
    if (mode.fourcc == V4L2_PIX_FMT_MJPEG ||
        (mode.fourcc == V4L2_PIX_FMT_H264 && m_delivered % EncodedLoop::kLength == 1))
        out.flags |= V4L2_BUF_FLAG_KEYFRAME;
    b.last = out;
    *buf = out;
}

void* OpenFile::map(void* addr, std::size_t length, int prot, int flags, std::uint64_t offset)
{
    if (m_memory < 0 || offset % m_stride || offset / m_stride >= m_buffers.size() ||
        length > m_stride || !(flags & MAP_SHARED)) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return libc::mmap(addr, length, prot, flags, m_memory, off_t(offset));
}

} // namespace testcamera
