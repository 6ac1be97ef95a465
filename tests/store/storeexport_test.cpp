// Exporting frame stores to video files, checked with the ffmpeg command-line
// tools: the records' times as timestamps (gaps kept), H.264 copied as it
// is, Windows Media Video 9 encoded again, damaged records skipped and
// counted, and failures that leave nothing behind.
#include "storebuilder.h"
#include "testpictures.h"

#include "store/storeexport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace orvalo {
namespace {

std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QByteArray run(const QString& program, const QStringList& arguments, bool* ok)
{
    QProcess process;
    process.start(program, arguments);
    *ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    return process.readAllStandardOutput();
}

// The presentation times (ms) of the video packets that hold a picture.
std::vector<std::int64_t> packetTimesMs(const QString& file, bool* ok)
{
    const QByteArray out = run("ffprobe",
                               {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                "packet=pts_time,dts_time,size", "-of", "json", file},
                               ok);
    // AVI keeps decoding times only; the others keep presentation times.
    std::vector<std::int64_t> times;
    for (const QJsonValue& packet : QJsonDocument::fromJson(out)["packets"].toArray()) {
        const QJsonObject fields = packet.toObject();
        const QString time = fields.contains("pts_time") ? fields["pts_time"].toString()
                                                         : fields["dts_time"].toString();
        if (fields["size"].toString().toInt() > 0)
            times.push_back(std::llround(time.toDouble() * 1000));
    }
    return times;
}

// MD5 per decoded picture of the file's video, as ffmpeg's decoder gives it.
std::vector<QByteArray> decodedHashes(const QString& file, bool* ok)
{
    const QByteArray out = run("ffmpeg",
                               {"-v", "error", "-i", file, "-map", "0:v:0", "-fps_mode",
                                "passthrough", "-pix_fmt", "yuv420p", "-f", "framemd5", "-"},
                               ok);
    std::vector<QByteArray> hashes;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        hashes.push_back(line.split(',').last().trimmed());
    }
    return hashes;
}

std::vector<QByteArray> recordHashes(const std::vector<std::vector<std::uint8_t>>& records)
{
    FrameRecordDecoder decoder(true);
    std::vector<QByteArray> hashes;
    for (const auto& record : records) {
        Error error;
        const AVFrame* frame = decoder.decodeFrame(record, &error);
        hashes.push_back(frame ? test::yuv420Md5(frame) : QByteArray());
    }
    return hashes;
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pictures = test::lavfiPictures("testsrc2=size=320x240:rate=5", 320, 240, 25);
        if (m_pictures.size() != 25)
            GTEST_SKIP() << "ffmpeg command line not available";
    }
    QString storeOf(const std::vector<BgrPicture>& pictures, const test::StoreSpec& spec,
                    std::vector<std::vector<std::uint8_t>>* records = nullptr)
    {
        const QString path = m_dir.filePath(QString("store%1.Av").arg(++m_stores));
        Error error;
        EXPECT_TRUE(test::writeStore(path, pictures, spec, &error, records))
            << error.text.toStdString();
        return path;
    }
    // Files in the scratch folder other than the stores.
    QStringList leftovers() const
    {
        return QDir(m_dir.path())
            .entryList({"*"}, QDir::Files)
            .filter(QRegularExpression("^(?!store)"));
    }

    QTemporaryDir m_dir;
    std::vector<BgrPicture> m_pictures;
    int m_stores = 0;
};

class ExportOurStore : public ExportTest, public ::testing::WithParamInterface<const char*> {};

// 25 records 200 ms apart with a 3 s gap before the 16th: every record is a
// picture at its own time, and the pictures are the stored H.264 unchanged.
TEST_P(ExportOurStore, CopiesPicturesAtTheirTimes)
{
    test::StoreSpec spec;
    spec.startMs = test::legacyStartMs();
    spec.gapBefore = [](int k) { return k == 15 ? 3000 : 0; };
    std::vector<std::vector<std::uint8_t>> records;
    const QString store = storeOf(m_pictures, spec, &records);
    const QString video = m_dir.filePath(QString("out.") + GetParam());
    std::int64_t lastDone = 0, total = 0;
    ExportOptions options;
    options.progress = [&](std::int64_t done, std::int64_t all) {
        lastDone = done;
        total = all;
    };
    const ExportResult result = exportFrameStore(local(store), local(video), options);
    ASSERT_TRUE(result.ok()) << result.error.text.toStdString();
    EXPECT_FALSE(result.reencoded);
    EXPECT_EQ(result.written, 25);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(lastDone, 25);
    EXPECT_EQ(total, 25);

    bool ok = false;
    const std::vector<std::int64_t> times = packetTimesMs(video, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(times.size(), 25u);
    for (std::size_t k = 0; k < times.size(); ++k)
        EXPECT_NEAR(times[k] - times[0], std::int64_t(k) * 200 + (k >= 15 ? 3000 : 0), 1)
            << "picture " << k;
    EXPECT_EQ(decodedHashes(video, &ok), recordHashes(records));
    EXPECT_EQ(leftovers(), QStringList{QString("out.") + GetParam()});
}

// The video is a file like any other of the user's: 0644 under umask 022,
// not the 0600 of a private temporary file.
TEST_P(ExportOurStore, VideoGetsTheUsersMode)
{
    const mode_t old = ::umask(022);
    const QString video = m_dir.filePath(QString("mode.") + GetParam());
    const ExportResult result = exportFrameStore(
        local(storeOf({m_pictures.begin(), m_pictures.begin() + 3}, {})), local(video));
    ::umask(old);
    ASSERT_TRUE(result.ok()) << result.error.text.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(local(video).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

INSTANTIATE_TEST_SUITE_P(Containers, ExportOurStore, ::testing::Values("mkv", "mp4", "avi"));

// The Jet fixture's 30 Windows Media Video 9 records become 30 H.264
// pictures 200 ms apart.
TEST_F(ExportTest, LegacyStoreIsEncodedAgain)
{
    if (!test::legacyFixturesPresent())
        GTEST_SKIP() << "legacy fixtures not present";
    const QString video = m_dir.filePath("legacy.mkv");
    const ExportResult result = exportFrameStore(local(test::kLegacyStore), local(video));
    ASSERT_TRUE(result.ok()) << result.error.text.toStdString();
    EXPECT_TRUE(result.reencoded);
    EXPECT_EQ(result.written, 30);
    EXPECT_EQ(result.skipped, 0);
    bool ok = false;
    const std::vector<std::int64_t> times = packetTimesMs(video, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(times.size(), 30u);
    for (std::size_t k = 0; k < times.size(); ++k)
        EXPECT_EQ(times[k], std::int64_t(k) * 200) << "picture " << k;
    EXPECT_EQ(decodedHashes(video, &ok).size(), 30u);
}

// Damaged records of four kinds are left out and counted; the rest is exported.
TEST_F(ExportTest, DamagedRecordsAreSkippedAndCounted)
{
    test::StoreSpec spec;
    spec.damage = [](int k, std::vector<std::uint8_t>& pic) {
        if (k == 4)
            std::fill(pic.begin() + 52, pic.end(), 0xFF); // garbage picture data
        else if (k == 7)
            pic.resize(pic.size() / 2); // cut short
        else if (k == 9)
            pic.clear(); // nothing stored
        else if (k == 12)
            pic[0] = 'X'; // not a record
    };
    const QString store = storeOf(m_pictures, spec);
    const QString video = m_dir.filePath("damaged.mp4");
    const ExportResult result = exportFrameStore(local(store), local(video));
    ASSERT_TRUE(result.ok()) << result.error.text.toStdString();
    EXPECT_EQ(result.skipped, 4);
    EXPECT_EQ(result.written, 21);
    bool ok = false;
    EXPECT_EQ(packetTimesMs(video, &ok).size(), 21u);
    EXPECT_TRUE(ok);
}

// A picture size that changes on the way cannot be copied into one stream:
// the whole store is encoded again, at the first size.
TEST_F(ExportTest, ChangingPictureSizeIsEncodedAgain)
{
    std::vector<BgrPicture> pictures(m_pictures.begin(), m_pictures.begin() + 10);
    const std::vector<BgrPicture> small =
        test::lavfiPictures("testsrc2=size=160x120:rate=5", 160, 120, 10);
    ASSERT_EQ(small.size(), 10u);
    pictures.insert(pictures.end(), small.begin(), small.end());
    const QString video = m_dir.filePath("sizes.mkv");
    const ExportResult result = exportFrameStore(local(storeOf(pictures, {})), local(video));
    ASSERT_TRUE(result.ok()) << result.error.text.toStdString();
    EXPECT_TRUE(result.reencoded);
    EXPECT_EQ(result.written, 20);
    bool ok = false;
    EXPECT_EQ(decodedHashes(video, &ok).size(), 20u);
}

TEST_F(ExportTest, CancelLeavesNothing)
{
    const QString store = storeOf(m_pictures, {});
    std::atomic<bool> cancel{false};
    ExportOptions options;
    options.cancel = &cancel;
    options.progress = [&](std::int64_t done, std::int64_t) { cancel = done >= 5; };
    const ExportResult result =
        exportFrameStore(local(store), local(m_dir.filePath("c.mkv")), options);
    EXPECT_EQ(result.failure, ExportFailure::Cancelled);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

// A file that takes the output's name while the export runs is kept; the
// export fails and leaves nothing of its own.
TEST_F(ExportTest, FileAppearingDuringTheExportIsKept)
{
    const QString store = storeOf(m_pictures, {});
    const QString video = m_dir.filePath("late.mkv");
    ExportOptions options;
    options.progress = [&](std::int64_t done, std::int64_t) {
        if (done != 5)
            return;
        QFile file(video);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    };
    const ExportResult result = exportFrameStore(local(store), local(video), options);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.failed());
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
    EXPECT_EQ(leftovers(), QStringList{"late.mkv"});
}

// An output named with a colon, given relative to the working folder, is
// a file like any other, not an FFmpeg protocol ("data:", "tcp:").
TEST_F(ExportTest, OutputNameWithColonIsAFile)
{
    const QString store = storeOf(m_pictures, {});
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const ExportResult result = exportFrameStore(local(store), "data:clip.mkv");
    QDir::setCurrent(previous);
    EXPECT_TRUE(result.ok()) << result.error.text.toStdString();
    EXPECT_TRUE(QFileInfo(m_dir.filePath("data:clip.mkv")).size() > 0);
}

struct FailureCase {
    const char* name;
    const char* output; // in the scratch folder
    enum Store { Ours, Missing, Empty, NotAStore } store;
    bool outputExists;
    ExportFailure expected;
};

class ExportFailures : public ExportTest, public ::testing::WithParamInterface<FailureCase> {};

// Bad input is refused with a reason; an existing output stays as it was and
// no temporary file is left.
TEST_P(ExportFailures, RefuseAndLeaveNothing)
{
    const FailureCase& c = GetParam();
    QString store = m_dir.filePath("storeX.Av");
    if (c.store == FailureCase::Ours) {
        store = storeOf({m_pictures.begin(), m_pictures.begin() + 3}, {});
    } else if (c.store == FailureCase::Empty) {
        FrameStoreWriter writer;
        Error error;
        ASSERT_TRUE(writer.create(local(store), &error));
    } else if (c.store == FailureCase::NotAStore) {
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a store");
    }
    const QString output = m_dir.filePath(c.output);
    if (c.outputExists) {
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QStringList before = leftovers();
    const ExportResult result = exportFrameStore(local(store), local(output));
    EXPECT_EQ(result.failure, c.expected) << result.error.text.toStdString();
    EXPECT_TRUE(result.error.failed());
    EXPECT_EQ(leftovers(), before);
    if (c.outputExists) {
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("keep me"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFailures,
    ::testing::Values(
        FailureCase{"UnknownExtension", "out.webm", FailureCase::Ours, false,
                    ExportFailure::BadOutput},
        FailureCase{"NoExtension", "out", FailureCase::Ours, false, ExportFailure::BadOutput},
        FailureCase{"OutputExists", "out.mkv", FailureCase::Ours, true, ExportFailure::BadOutput},
        FailureCase{"NoSuchFolder", "missing/out.mkv", FailureCase::Ours, false,
                    ExportFailure::BadOutput},
        FailureCase{"StoreMissing", "out.mkv", FailureCase::Missing, false,
                    ExportFailure::BadStore},
        FailureCase{"StoreEmpty", "out.mkv", FailureCase::Empty, false, ExportFailure::BadStore},
        FailureCase{"NotAStore", "out.mp4", FailureCase::NotAStore, false,
                    ExportFailure::BadStore}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvalo
