// The program's capture path (SourceReader: FFmpeg's v4l2 input opened
// non-blocking, so it meets EAGAIN until a frame is due) reading from the
// preloaded test camera: pictures of the camera's current mode that change
// from one to the next, and faults that end or hold up the capture.
#include "support/testcamera/testcamerachild.h"

#include "device/sourcelist.h"
#include "device/sourcereader.h"

#include <QCryptographicHash>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

QByteArray pictureHash(const AVFrame* picture)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < picture->height; ++y)
        hash.addData(QByteArrayView(picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0],
                                    picture->width));
    return hash.result();
}

} // namespace

// Each camera in the mode it starts in (the first of its description):
// the reader's pictures have that size and each differs from the last.
TESTCAMERA_TEST(TestCameraSourceReader, ReadsMovingPicturesOfEachCamera)
{
    const QList<std::tuple<QString, int, int>> cases = {
        {"/dev/video40", 640, 480},  // YUYV
        {"/dev/video41", 1280, 720}, // H.264
        {"/dev/video42", 640, 480},
    };
    for (const auto& [path, width, height] : cases) {
        const orvalo::SourceSpec source = orvalo::v4l2Source(path, path);
        const std::atomic<bool> stop{false};
        orvalo::SourceReader reader(source, stop);
        orvalo::Error error;
        ASSERT_TRUE(reader.open(&error)) << path.toStdString() << ": " << error.text.toStdString();
        QSet<QByteArray> pictures;
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(reader.next(&error), orvalo::SourceReader::Result::Picture)
                << path.toStdString() << ": " << error.text.toStdString();
            EXPECT_EQ(reader.picture()->width, width);
            EXPECT_EQ(reader.picture()->height, height);
            pictures.insert(pictureHash(reader.picture()));
        }
        EXPECT_EQ(pictures.size(), 6) << path.toStdString() << ": pictures repeat";
    }
}

// Pulled out mid-capture, the next read fails with a reason at once
// instead of waiting for its time-out.
TESTCAMERA_TEST(TestCameraSourceReader, PulledOutEndsTheCapture)
{
    const orvalo::SourceSpec source = orvalo::v4l2Source("/dev/video40", "USB 2.0 Camera");
    const std::atomic<bool> stop{false};
    orvalo::SourceReader reader(source, stop);
    orvalo::Error error;
    ASSERT_TRUE(reader.open(&error)) << error.text.toStdString();
    ASSERT_EQ(reader.next(&error), orvalo::SourceReader::Result::Picture)
        << error.text.toStdString();
    rig.setFaults("video40 unplugged\n");
    EXPECT_EQ(reader.next(&error), orvalo::SourceReader::Result::Failed);
    EXPECT_TRUE(error.failed());
    EXPECT_NE(error.text.toStdString(), "没有及时收到画面") << "the reader waited out its time-out";
}

// A camera that stops sending for longer than the read time-out: the
// reader gives up with its time-out message, and the camera's log shows the
// stall began.
TESTCAMERA_TEST(TestCameraSourceReader, StalledCameraTimesOut)
{
    const orvalo::SourceSpec source = orvalo::v4l2Source("/dev/video42", "YUYV Camera");
    const std::atomic<bool> stop{false};
    orvalo::SourceReader reader(source, stop);
    orvalo::Error error;
    ASSERT_TRUE(reader.open(&error)) << error.text.toStdString();
    ASSERT_EQ(reader.next(&error), orvalo::SourceReader::Result::Picture)
        << error.text.toStdString();
    const int seconds = int(orvalo::SourceReader::kReadTimeout.count()) + 3;
    rig.setFaults(QStringLiteral("video42 stall %1\n").arg(seconds));
    orvalo::SourceReader::Result result = orvalo::SourceReader::Result::Picture;
    // Frames already due before the stall began may still come.
    for (int i = 0; i < 5 && result == orvalo::SourceReader::Result::Picture; ++i)
        result = reader.next(&error);
    EXPECT_EQ(result, orvalo::SourceReader::Result::Failed);
    EXPECT_EQ(error.text.toStdString(), "没有及时收到画面");
    EXPECT_FALSE(rig.log().filter("video42 stall").isEmpty());
}

namespace {

// A descriptor of /dev/video42 streaming into four mapped buffers, closed
// on every path.
class Streaming {
public:
    explicit Streaming(int flags) : m_fd(::open("/dev/video42", O_RDWR | O_CLOEXEC | flags))
    {
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (m_fd < 0 || ::ioctl(m_fd, VIDIOC_REQBUFS, &req) < 0)
            return;
        for (unsigned i = 0; i < req.count; ++i) {
            v4l2_buffer buf{};
            buf.index = i;
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (::ioctl(m_fd, VIDIOC_QUERYBUF, &buf) < 0)
                return;
            void* p =
                ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
            if (p == MAP_FAILED || ::ioctl(m_fd, VIDIOC_QBUF, &buf) < 0)
                return;
            m_maps.push_back({static_cast<std::uint8_t*>(p), buf.length});
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        m_ok = ::ioctl(m_fd, VIDIOC_STREAMON, &type) == 0;
    }
    ~Streaming()
    {
        for (const auto& [p, length] : m_maps)
            ::munmap(p, length);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Streaming(const Streaming&) = delete;
    Streaming& operator=(const Streaming&) = delete;

    bool ok() const { return m_ok; }
    int fd() const { return m_fd; }
    // DQBUF: 0 with the buffer, or the errno.
    int dequeue(v4l2_buffer* buf) const
    {
        *buf = {};
        buf->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf->memory = V4L2_MEMORY_MMAP;
        return ::ioctl(m_fd, VIDIOC_DQBUF, buf) == 0 ? 0 : errno;
    }
    int requeue(v4l2_buffer* buf) const { return ::ioctl(m_fd, VIDIOC_QBUF, buf) == 0 ? 0 : errno; }
    const std::uint8_t* pixels(unsigned index) const { return m_maps[index].first; }

private:
    int m_fd;
    std::vector<std::pair<std::uint8_t*, std::size_t>> m_maps;
    bool m_ok = false;
};

// Waits until fd is readable, at most ms, by one of the three ways a
// program may wait.
using ReadyWait = bool (*)(int fd, int ms);

bool pollReady(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

bool ppollReady(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    const timespec t{ms / 1000, (ms % 1000) * 1000000L};
    return ::ppoll(&p, 1, &t, nullptr) == 1 && (p.revents & POLLIN);
}

bool selectReady(int fd, int ms)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval t{ms / 1000, (ms % 1000) * 1000};
    return ::select(fd + 1, &set, nullptr, nullptr, &t) == 1 && FD_ISSET(fd, &set);
}

} // namespace

// Straight V4L2 on a non-blocking descriptor: poll, ppoll and select say
// when a frame is due and DQBUF then hands it out, with the camera's pixels
// seen through the program's map; while no frame is due (a stall), DQBUF
// says EAGAIN and the descriptor is not readable.
TESTCAMERA_TEST(TestCameraDevice, ReadinessFollowsTheFrames)
{
    const QList<std::pair<const char*, ReadyWait>> waits = {
        {"poll", &pollReady}, {"ppoll", &ppollReady}, {"select", &selectReady}};
    for (const auto& [name, ready] : waits) {
        const Streaming stream(O_NONBLOCK);
        ASSERT_TRUE(stream.ok()) << name << ": " << strerror(errno);
        std::uint32_t lastSequence = 0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(ready(stream.fd(), 5000)) << name << ": no frame came";
            v4l2_buffer buf{};
            ASSERT_EQ(stream.dequeue(&buf), 0) << name;
            EXPECT_EQ(buf.bytesused, 640u * 480u * 2u);
            if (i > 0) {
                EXPECT_GT(buf.sequence, lastSequence);
            }
            lastSequence = buf.sequence;
            // The binary frame counter along the bottom: the first block
            // row shows the sequence's lowest bit in the last block.
            const std::uint8_t* bottomRight = stream.pixels(buf.index) + (479 * 640 + 636) * 2;
            EXPECT_EQ(*bottomRight > 128, bool(buf.sequence & 1)) << name;
            ASSERT_EQ(stream.requeue(&buf), 0);
        }
        // While the camera stalls no frame is due: DQBUF says EAGAIN and
        // the descriptor is not readable.
        rig.setFaults("video42 stall 60\n");
        v4l2_buffer early{};
        EXPECT_EQ(stream.dequeue(&early), EAGAIN) << name << ": a frame came while stalled";
        EXPECT_FALSE(ready(stream.fd(), 0)) << name;
        EXPECT_FALSE(ready(stream.fd(), 200)) << name;
        rig.setFaults({});
    }
}

namespace {

int extControls(int fd, unsigned long request, std::vector<v4l2_ext_control>* controls,
                std::uint32_t* errorIndex, std::uint32_t which = V4L2_CTRL_WHICH_CUR_VAL)
{
    v4l2_ext_controls ext{};
    ext.which = which;
    ext.count = std::uint32_t(controls->size());
    ext.controls = controls->data();
    const int rc = ::ioctl(fd, request, &ext) == 0 ? 0 : errno;
    *errorIndex = ext.error_idx;
    return rc;
}

} // namespace

// The extended control calls: QUERY_EXT_CTRL walks the same controls as
// QUERYCTRL, and S_EXT_CTRLS sets all of its controls or, when one is
// invalid, none (error_idx = count, as the V4L2 core says).
TESTCAMERA_TEST(TestCameraDevice, ExtendedControlsAreAllOrNothing)
{
    const int fd = ::open("/dev/video40", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<std::uint32_t> plain, extended;
    v4l2_queryctrl q{};
    for (q.id = V4L2_CTRL_FLAG_NEXT_CTRL; ::ioctl(fd, VIDIOC_QUERYCTRL, &q) == 0;
         q.id |= V4L2_CTRL_FLAG_NEXT_CTRL)
        plain.push_back(q.id);
    v4l2_query_ext_ctrl e{};
    for (e.id = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
         ::ioctl(fd, VIDIOC_QUERY_EXT_CTRL, &e) == 0;
         e.id |= V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND)
        extended.push_back(e.id);
    EXPECT_EQ(plain, extended);
    EXPECT_EQ(plain.size(), 10u);

    std::uint32_t errorIndex = 0;
    std::vector<v4l2_ext_control> bad(2);
    bad[0].id = V4L2_CID_BRIGHTNESS;
    bad[0].value = 5;
    bad[1].id = V4L2_CID_EXPOSURE_AUTO;
    bad[1].value = 2; // a hole in the menu
    EXPECT_EQ(extControls(fd, VIDIOC_S_EXT_CTRLS, &bad, &errorIndex), EINVAL);
    EXPECT_EQ(errorIndex, 2u);
    EXPECT_EQ(extControls(fd, VIDIOC_TRY_EXT_CTRLS, &bad, &errorIndex), EINVAL);
    EXPECT_EQ(errorIndex, 1u);

    std::vector<v4l2_ext_control> read(1);
    read[0].id = V4L2_CID_BRIGHTNESS;
    ASSERT_EQ(extControls(fd, VIDIOC_G_EXT_CTRLS, &read, &errorIndex), 0);
    EXPECT_EQ(read[0].value, 0) << "a refused S_EXT_CTRLS changed a control";

    std::vector<v4l2_ext_control> good = bad;
    good[1].value = V4L2_EXPOSURE_MANUAL;
    EXPECT_EQ(extControls(fd, VIDIOC_S_EXT_CTRLS, &good, &errorIndex), 0);
    ASSERT_EQ(extControls(fd, VIDIOC_G_EXT_CTRLS, &read, &errorIndex), 0);
    EXPECT_EQ(read[0].value, 5);
    ASSERT_EQ(extControls(fd, VIDIOC_G_EXT_CTRLS, &read, &errorIndex, V4L2_CTRL_WHICH_DEF_VAL), 0);
    EXPECT_EQ(read[0].value, 0);
    EXPECT_TRUE(rig.log().contains("video40 s_ctrl brightness 5"));
    EXPECT_TRUE(rig.log().contains("video40 s_ctrl auto_exposure 1"));
    ::close(fd);
}
