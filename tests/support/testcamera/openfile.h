// One open of a test camera: its buffer queue and its stream.
//
// The descriptor handed to the program is a timerfd armed at the mode's
// frame interval while streaming, so poll(), ppoll(), select() and epoll
// report it readable exactly when a frame is due, without any of them
// being interposed. DQBUF consumes the timer's expirations: a late reader
// gets the newest frame and the skipped ones show as a jump in the sequence
// number, as with a driver that drops frames.
//
// The buffers live in one memfd; mmap() of the camera maps the slice of a
// buffer, so the program sees what the camera writes through its own map.
#pragma once

#include "camera.h"
#include "picture.h"

#include <linux/videodev2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace testcamera {

class OpenFile {
public:
    // timer: the timerfd the program holds; the file keeps a duplicate of
    // its own for arming it. Under the registry's lock.
    OpenFile(Camera* camera, int timer);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    Camera* camera() const { return m_camera; }
    // The camera was pulled out since this file was opened (unplugged, or
    // back under another node): every call on it says ENODEV.
    bool cameraGone() const;
    bool hasBuffers() const { return !m_buffers.empty(); }

    // Each returns 0 or an errno value; all run under the registry's lock.
    int requestBuffers(v4l2_requestbuffers* req);
    int queryBuffer(v4l2_buffer* buf) const;
    int queueBuffer(v4l2_buffer* buf);
    // May let go of `lock` while it waits for a frame (blocking descriptors).
    int dequeueBuffer(int fd, v4l2_buffer* buf, RegistryLock& lock);
    int streamOn();
    int streamOff();
    // mmap() of this file: the buffer at `offset`, or MAP_FAILED with errno.
    void* map(void* addr, std::size_t length, int prot, int flags, std::uint64_t offset);

private:
    struct Buffer {
        bool queued = false;
        std::uint32_t bytesUsed = 0;
        v4l2_buffer last{}; // as last dequeued
    };

    void freeBuffers();
    void armTimer(const timespec& first) const;
    void startDueStalls();
    // Writes the next frame into buffer `index`.
    void fill(std::uint32_t index, std::uint64_t ticks, v4l2_buffer* buf);

    Camera* m_camera;
    int m_node;  // the camera's node when opened
    int m_timer; // our own duplicate of the program's timerfd
    std::vector<Buffer> m_buffers;
    std::deque<std::uint32_t> m_queue; // queued, in order
    std::uint32_t m_bufferSize = 0;    // one buffer's size
    std::uint32_t m_stride = 0;        // page-aligned distance between buffers
    int m_memory = -1;                 // memfd of all buffers
    std::uint8_t* m_pixels = nullptr;  // the camera's own map of m_memory
    bool m_streaming = false;
    std::uint64_t m_sequence = 0;  // frames the sensor produced this stream
    std::uint64_t m_delivered = 0; // frames handed out this stream
    std::shared_ptr<const EncodedLoop> m_loop;
    std::set<std::uint64_t> m_playedStalls;
    std::map<std::uint64_t, std::uint64_t> m_stallSeenAt; // serial -> m_delivered then
};

} // namespace testcamera
