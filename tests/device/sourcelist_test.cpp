// How source texts become FFmpeg inputs, and which are refused.
#include "device/sourcelist.h"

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

} // namespace
} // namespace orvalo
