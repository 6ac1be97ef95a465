// Recordings that run out of room (a file-size limit stands in for a full
// disk): what was recorded is a whole, playable file, the recording says
// why it stopped, and nothing crashes.
#include "capturetesting.h"
#include "core/error.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvalo {
namespace {

struct LimitCase {
    const char* name;
    qint64 limit;      // bytes a file may have
    bool fileExpected; // some pictures fit
};

class DiskFull : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DiskFull, RecordingStopsWholeAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("满.avi"));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(LIMITED_RECORDER),
                {path, QString::number(GetParam().limit)});
    ASSERT_TRUE(child.waitForFinished(90000));
    const QString said = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << said.toStdString();
    ASSERT_EQ(child.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("ended %1 ").arg(int(ErrorCode::DiskFull))))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("finished "))) << said.toStdString();
    if (!GetParam().fileExpected) {
        EXPECT_FALSE(QFile::exists(path)); // nothing recorded, nothing left
        return;
    }
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_LE(QFileInfo(path).size(), GetParam().limit);
    const test::ProbeResult probe = test::probeAvi(path);
    EXPECT_EQ(probe.codec, QStringLiteral("mjpeg"));
    EXPECT_GT(probe.frames, 5);
    EXPECT_TRUE(probe.hasIndex);
    EXPECT_TRUE(probe.decodesClean);
}

INSTANTIATE_TEST_SUITE_P(Limits, DiskFull,
                         ::testing::Values(LimitCase{"ThreeMegabytes", 3'000'000, true},
                                           LimitCase{"BelowOnePicture", 64 * 1024, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvalo
