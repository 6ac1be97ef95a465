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
        std::string error;
        ASSERT_TRUE(reader.open(&error)) << path.toStdString() << ": " << error;
        QSet<QByteArray> pictures;
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(reader.next(&error), orvalo::SourceReader::Result::Picture)
                << path.toStdString() << ": " << error;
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
    std::string error;
    ASSERT_TRUE(reader.open(&error)) << error;
    ASSERT_EQ(reader.next(&error), orvalo::SourceReader::Result::Picture) << error;
    rig.setFaults("video40 unplugged\n");
    EXPECT_EQ(reader.next(&error), orvalo::SourceReader::Result::Failed);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error, "没有及时收到画面") << "the reader waited out its time-out";
}

// A camera that stops sending for longer than the read time-out: the
// reader gives up with its time-out message, and the camera's log shows the
// stall began.
TESTCAMERA_TEST(TestCameraSourceReader, StalledCameraTimesOut)
{
    const orvalo::SourceSpec source = orvalo::v4l2Source("/dev/video42", "YUYV Camera");
    const std::atomic<bool> stop{false};
    orvalo::SourceReader reader(source, stop);
    std::string error;
    ASSERT_TRUE(reader.open(&error)) << error;
    ASSERT_EQ(reader.next(&error), orvalo::SourceReader::Result::Picture) << error;
    const int seconds = int(orvalo::SourceReader::kReadTimeout.count()) + 3;
    rig.setFaults(QStringLiteral("video42 stall %1\n").arg(seconds));
    orvalo::SourceReader::Result result = orvalo::SourceReader::Result::Picture;
    // Frames already due before the stall began may still come.
    for (int i = 0; i < 5 && result == orvalo::SourceReader::Result::Picture; ++i)
        result = reader.next(&error);
    EXPECT_EQ(result, orvalo::SourceReader::Result::Failed);
    EXPECT_EQ(error, "没有及时收到画面");
    EXPECT_FALSE(rig.log().filter("video42 stall").isEmpty());
}
