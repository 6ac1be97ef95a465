// How source texts become FFmpeg inputs, and which are refused; a file
// source reads the video file itself and nothing it could point at.
#include "support/untouched.h"

#include "device/sourcelist.h"
#include "device/sourcereader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvalo {
namespace {

struct SourceCase {
    const char* text;
    SourceKind kind;
    const char* location; // expected FFmpeg location, "" to skip
};

class SourceText : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceText, Parses)
{
    const SourceSpec spec = sourceFromText(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(spec.kind, GetParam().kind) << spec.error.toStdString();
    if (*GetParam().location) {
        EXPECT_EQ(spec.location, GetParam().location);
    }
    if (spec.kind == SourceKind::Invalid) {
        EXPECT_FALSE(spec.error.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceText,
    ::testing::Values(
        SourceCase{"test:", SourceKind::Test, "testsrc2=size=640x480:rate=30"},
        SourceCase{"test:size=320x240:rate=15", SourceKind::Test, "testsrc2=size=320x240:rate=15"},
        SourceCase{"test:smptebars:s=160x120", SourceKind::Test, "smptebars=size=160x120:rate=30"},
        SourceCase{"test:movie=/etc/passwd", SourceKind::Invalid, ""},
        SourceCase{"test:testsrc2,split", SourceKind::Invalid, ""},
        SourceCase{"test:size=640x480,movie", SourceKind::Invalid, ""},
        SourceCase{"file:/tmp/a b.mp4", SourceKind::File, "file:/tmp/a b.mp4"},
        SourceCase{"file:", SourceKind::Invalid, ""},
        SourceCase{"rtsp://127.0.0.1:8554/cam", SourceKind::Network, "rtsp://127.0.0.1:8554/cam"},
        SourceCase{"http://127.0.0.1:8080/video.mjpg", SourceKind::Network, ""},
        SourceCase{"/dev/video3", SourceKind::V4l2, "/dev/video3"},
        SourceCase{"ftp://127.0.0.1/x", SourceKind::Invalid, ""},
        SourceCase{"nonsense", SourceKind::Invalid, ""}));

TEST(SourceName, HidesCredentials)
{
    const SourceSpec spec = sourceFromText(QStringLiteral("rtsp://admin:secret@127.0.0.1/cam"));
    EXPECT_FALSE(spec.name.contains(QStringLiteral("secret")));
    EXPECT_TRUE(spec.name.contains(QStringLiteral("127.0.0.1/cam")));
}

// Two sources that would read alike get names a user can tell apart, and
// the tooltip tells the whole source.
TEST(SourceList, NamesOfLikeSourcesDiffer)
{
    qputenv("ORVALO_SOURCES", "test:;test:;rtsp://admin:secret@127.0.0.1/cam");
    const QList<SourceSpec> sources = listSources();
    ASSERT_GE(sources.size(), 3);
    const SourceSpec& a = sources[sources.size() - 3];
    const SourceSpec& b = sources[sources.size() - 2];
    EXPECT_EQ(a.name, QStringLiteral("测试图案 testsrc2 640x480"));
    EXPECT_EQ(b.name, QStringLiteral("测试图案 testsrc2 640x480 #2"));
    EXPECT_TRUE(sourceDescription(a).contains(QStringLiteral("test:")));
    const QString camera = sourceDescription(sources.back());
    EXPECT_TRUE(camera.contains(QStringLiteral("127.0.0.1/cam")));
    EXPECT_FALSE(camera.contains(QStringLiteral("secret")));
}

TEST(SourceList, AtMostTen)
{
    QStringList many;
    for (int i = 0; i < 14; ++i)
        many << QStringLiteral("test:");
    qputenv("ORVALO_SOURCES", many.join(';').toUtf8());
    EXPECT_EQ(listSources().size(), kMaxSources);
}

// A video file of `codec` in the container its name gives; false when the
// ffmpeg command line is missing.
bool makeVideo(const QString& path, const QString& codec, const QStringList& extra = {})
{
    QStringList arguments = {
        "-v",        "error", "-f",   "lavfi", "-i", "testsrc2=size=160x120:rate=10",
        "-frames:v", "5",     "-c:v", codec};
    arguments << extra << "-y" << path;
    return QProcess::execute(QStringLiteral("ffmpeg"), arguments) == 0;
}

struct ContainerCase {
    const char* name;
    const char* file;
    const char* codec;
    const char* pixelFormat;
};

class FileSourceContainer : public ::testing::TestWithParam<ContainerCase> {};

// A file source may be any usual video container, whatever its name.
TEST_P(FileSourceContainer, GivesPictures)
{
    const ContainerCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(c.file));
    if (!makeVideo(path, QString::fromLatin1(c.codec), {"-pix_fmt", c.pixelFormat}))
        GTEST_SKIP() << "ffmpeg command line not available";
    std::atomic<bool> stop{false};
    const SourceSpec source = sourceFromText(QStringLiteral("file:") + path);
    SourceReader reader(source, stop);
    Error error;
    ASSERT_TRUE(reader.open(&error)) << error.text.toStdString();
    EXPECT_EQ(reader.next(&error), SourceReader::Result::Picture) << error.text.toStdString();
    EXPECT_EQ(reader.width(), 160);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, FileSourceContainer,
    ::testing::Values(ContainerCase{"Matroska", "a.mkv", "mjpeg", "yuvj420p"},
                      ContainerCase{"Mp4", "a.mp4", "mpeg4", "yuv420p"},
                      ContainerCase{"Avi", "a.avi", "mjpeg", "yuvj420p"},
                      ContainerCase{"MpegTs", "a.ts", "mpeg2video", "yuv420p"},
                      ContainerCase{"Y4m", "a.y4m", "wrapped_avframe", "yuv420p"},
                      ContainerCase{"ChineseName", "摄像头 (1).mov", "mjpeg", "yuvj420p"}),
    [](const auto& info) { return std::string(info.param.name); });

// A playlist given as a file source is refused with a reason that says so;
// neither the file nor the address it lists is touched.
class FileSourcePlaylist : public ::testing::TestWithParam<test::DisguisedPlaylist> {};

TEST_P(FileSourcePlaylist, IsRefusedAndOpensNothing)
{
    const test::DisguisedPlaylist& c = GetParam();
    QTemporaryDir dir;
    const QString target = dir.filePath("camera.mkv");
    if (!makeVideo(target, "mjpeg", {"-pix_fmt", "yuvj420p"}))
        GTEST_SKIP() << "ffmpeg command line not available";
    test::ConnectionCounter server;
    ASSERT_GT(server.port(), 0);
    const QString path = dir.filePath("camera.mp4");
    ASSERT_TRUE(test::writePlaylist(path, c, target, server));
    test::FileWatch watch(target);
    ASSERT_TRUE(watch.valid());

    std::atomic<bool> stop{false};
    const SourceSpec source = sourceFromText(QStringLiteral("file:") + path);
    SourceReader reader(source, stop);
    Error error;
    EXPECT_FALSE(reader.open(&error));
    EXPECT_TRUE(error.text.contains(QStringLiteral("播放列表"))) << error.text.toStdString();
    EXPECT_FALSE(watch.touched()) << "the listed file was opened";
    EXPECT_EQ(server.connections(), 0) << "the listed address was fetched";

    // The witnesses work: the listed file itself opens as a source.
    const SourceSpec direct = sourceFromText(QStringLiteral("file:") + target);
    SourceReader directReader(direct, stop);
    EXPECT_TRUE(directReader.open(&error)) << error.text.toStdString();
    EXPECT_TRUE(watch.touched());
}

INSTANTIATE_TEST_SUITE_P(Playlists, FileSourcePlaylist,
                         ::testing::ValuesIn(test::disguisedPlaylists()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvalo
