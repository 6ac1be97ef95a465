// Reading frame stores of both formats through the one reader: record times
// with their fractions, pictures, bounds, and every way a file can fail to be
// a store. The Jet fixtures are read in-process and never changed.
#include "storebuilder.h"
#include "support/testwaits.h"
#include "support/untouched.h"
#include "testpictures.h"

#include "store/storereader.h"
#include "store/storetime.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvalo {
namespace {

std::string local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QByteArray fileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
}

// ---------------------------------------------------------------- times

struct TimeCase {
    const char* text;
    bool valid;
    const char* normalised; // formatStoreTime of the parsed value
};

class StoreTimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(StoreTimeText, ParsesAndWritesBack)
{
    const TimeCase& c = GetParam();
    const std::optional<std::int64_t> ms = parseStoreTime(c.text);
    ASSERT_EQ(ms.has_value(), c.valid);
    if (c.valid) {
        EXPECT_EQ(formatStoreTime(*ms), c.normalised);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StoreTimeText,
    ::testing::Values(TimeCase{"2013-05-08 14:03:09.600", true, "2013-05-08 14:03:09.600"},
                      TimeCase{"2013-05-08 14:03:09", true, "2013-05-08 14:03:09.000"},
                      TimeCase{"2013-05-08T14:03:09.5", true, "2013-05-08 14:03:09.500"},
                      TimeCase{"2013-05-08 14:03:09.123456", true, "2013-05-08 14:03:09.123"},
                      TimeCase{"2024-02-29 23:59:59.999", true, "2024-02-29 23:59:59.999"},
                      TimeCase{"1969-12-31 23:59:59.001", true, "1969-12-31 23:59:59.001"},
                      TimeCase{"2023-02-29 10:00:00", false, ""},
                      TimeCase{"2013-13-08 14:03:09", false, ""},
                      TimeCase{"2013-05-08 24:00:00", false, ""},
                      TimeCase{"2013-05-08 14:03:09.", false, ""},
                      TimeCase{"2013-05-08 14:03:09 ", false, ""},
                      TimeCase{"2013年5月8日14时", false, ""}, TimeCase{"", false, ""}));

struct JetDateCase {
    double days;
    bool valid;
    const char* text;
};

class JetDate : public ::testing::TestWithParam<JetDateCase> {};

TEST_P(JetDate, BecomesWallTime)
{
    const JetDateCase& c = GetParam();
    const std::optional<std::int64_t> ms = wallMsFromJetDate(c.days);
    ASSERT_EQ(ms.has_value(), c.valid);
    if (c.valid) {
        EXPECT_EQ(formatStoreTime(*ms), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, JetDate,
    ::testing::Values(JetDateCase{41402.58552083333, true, "2013-05-08 14:03:09.000"},
                      JetDateCase{41402.58552777778, true, "2013-05-08 14:03:09.600"},
                      JetDateCase{0.0, true, "1899-12-30 00:00:00.000"},
                      JetDateCase{-1.25, true, "1899-12-29 06:00:00.000"},
                      JetDateCase{25569.5, true, "1970-01-01 12:00:00.000"},
                      JetDateCase{1e12, false, ""},
                      JetDateCase{std::numeric_limits<double>::quiet_NaN(), false, ""}));

// ---------------------------------------------------------------- Jet stores

class LegacyStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::legacyFixturesPresent())
            GTEST_SKIP() << "legacy fixtures not present";
    }
};

// IDs 1 ... 30, times 200 ms apart from 14:03:09.000 with their fractions,
// and pictures that decode in order to the reference hashes.
TEST_F(LegacyStore, RecordsDecodeToReferenceHashes)
{
    const QByteArray before = fileMd5(test::kLegacyStore);
    Error error;
    std::unique_ptr<StoreReader> store = openStoreReader(local(test::kLegacyStore), &error);
    ASSERT_TRUE(store) << error.text.toStdString();
    EXPECT_EQ(store->format(), StoreFormat::Jet);
    std::int64_t first = -1, last = -1;
    ASSERT_TRUE(store->bounds(&first, &last, &error)) << error.text.toStdString();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 30);

    const std::vector<QByteArray> hashes =
        test::framemd5Hashes(test::kLegacyFixtures + "frames-yuv420p.framemd5");
    ASSERT_EQ(hashes.size(), 30u);
    FrameRecordDecoder decoder(true);
    for (std::int64_t id = 1; id <= 30; ++id) {
        StoreRecord record;
        ASSERT_EQ(store->read(id, &record, &error), ReadStatus::Ok) << error.text.toStdString();
        ASSERT_TRUE(record.hasTime);
        EXPECT_EQ(record.timeMs, test::legacyStartMs() + (id - 1) * 200) << "record " << id;
        std::int64_t timeOnly = 0;
        bool hasTime = false;
        ASSERT_EQ(store->readTime(id, &timeOnly, &hasTime, &error), ReadStatus::Ok);
        EXPECT_EQ(timeOnly, record.timeMs);
        const AVFrame* frame = decoder.decodeFrame(record.pic, &error);
        ASSERT_NE(frame, nullptr) << "record " << id << ": " << error.text.toStdString();
        EXPECT_EQ(test::yuv420Md5(frame), hashes[std::size_t(id - 1)]) << "record " << id;
    }
    StoreRecord none;
    EXPECT_EQ(store->read(31, &none, &error), ReadStatus::NoRecord);
    store.reset();
    EXPECT_EQ(fileMd5(test::kLegacyStore), before);
}

// Records read out of order are the same bytes as in order; the first
// record (a long value over four pages) included.
TEST_F(LegacyStore, RandomAccessGivesTheSameRecords)
{
    Error error;
    std::unique_ptr<StoreReader> store = openStoreReader(local(test::kLegacyStore), &error);
    ASSERT_TRUE(store) << error.text.toStdString();
    std::vector<std::vector<std::uint8_t>> inOrder;
    for (std::int64_t id = 1; id <= 30; ++id) {
        StoreRecord record;
        ASSERT_EQ(store->read(id, &record, &error), ReadStatus::Ok);
        inOrder.push_back(record.pic);
    }
    EXPECT_EQ(inOrder[0].size(), 12408u);
    for (std::int64_t id : {30, 1, 17, 2, 29, 1}) {
        StoreRecord record;
        ASSERT_EQ(store->read(id, &record, &error), ReadStatus::Ok);
        EXPECT_EQ(record.pic, inOrder[std::size_t(id - 1)]) << "record " << id;
    }
}

TEST_F(LegacyStore, EmptyStoreHasNoRecords)
{
    Error error;
    std::unique_ptr<StoreReader> store = openStoreReader(local(test::kLegacyEmptyStore), &error);
    ASSERT_TRUE(store) << error.text.toStdString();
    std::int64_t first = -1, last = -1;
    ASSERT_TRUE(store->bounds(&first, &last, &error));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
}

// Listing a Jet store's rows asks between rows whether to go on: given up
// after a few rows, the opening fails at once and says why; never given up,
// it lists every row.
TEST_F(LegacyStore, ListingTheRowsCanBeGivenUp)
{
    for (const int allowedRows : {0, 3, -1}) {
        int asked = 0;
        const auto cancelled = [&] { return allowedRows >= 0 && ++asked > allowedRows; };
        Error error;
        std::unique_ptr<StoreReader> store =
            openStoreReader(local(test::kLegacyStore), &error, cancelled);
        if (allowedRows < 0) {
            ASSERT_TRUE(store) << error.text.toStdString();
            std::int64_t first = 0, last = 0;
            ASSERT_TRUE(store->bounds(&first, &last, &error));
            EXPECT_EQ(last, 30);
            continue;
        }
        EXPECT_FALSE(store) << "given up after " << allowedRows << " rows";
        EXPECT_EQ(asked, allowedRows + 1); // stopped at the first refusal
        EXPECT_EQ(error.code, ErrorCode::Cancelled);
        EXPECT_EQ(error.text, QStringLiteral("打开已取消"));
    }
}

// ---------------------------------------------------------------- our stores

TEST(SqliteStore, BoundsTimesAndRecords)
{
    const std::vector<BgrPicture> pictures =
        test::lavfiPictures("testsrc2=size=160x120:rate=5", 160, 120, 12);
    if (pictures.size() != 12)
        GTEST_SKIP() << "ffmpeg command line not available";
    QTemporaryDir dir;
    const QString path = dir.filePath("a.Av");
    Error error;
    test::StoreSpec spec;
    spec.startMs = test::legacyStartMs();
    spec.stepMs = 200;
    spec.gapBefore = [](int k) { return k == 6 ? 75'000 : 0; };
    std::vector<std::vector<std::uint8_t>> written;
    ASSERT_TRUE(test::writeStore(path, pictures, spec, &error, &written))
        << error.text.toStdString();

    std::unique_ptr<StoreReader> store = openStoreReader(local(path), &error);
    ASSERT_TRUE(store) << error.text.toStdString();
    EXPECT_EQ(store->format(), StoreFormat::Sqlite);
    std::int64_t first = 0, last = 0;
    ASSERT_TRUE(store->bounds(&first, &last, &error));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 12);
    for (std::int64_t id : {12, 1, 7, 6}) {
        StoreRecord record;
        ASSERT_EQ(store->read(id, &record, &error), ReadStatus::Ok) << error.text.toStdString();
        const std::int64_t expected = spec.startMs + (id - 1) * 200 + (id >= 7 ? 75'000 : 0);
        EXPECT_EQ(record.timeMs, expected) << "record " << id;
        EXPECT_EQ(record.pic, written[std::size_t(id - 1)]);
    }
    StoreRecord none;
    EXPECT_EQ(store->read(13, &none, &error), ReadStatus::NoRecord);
    std::int64_t time = 0;
    bool hasTime = true;
    EXPECT_EQ(store->readTime(0, &time, &hasTime, &error), ReadStatus::NoRecord);
}

TEST(SqliteStore, EmptyStoreAndStoreInUse)
{
    QTemporaryDir dir;
    const std::string path = local(dir.filePath("empty.Av"));
    FrameStoreWriter writer;
    Error error;
    ASSERT_TRUE(writer.create(path, &error)) << error.text.toStdString();
    {
        std::unique_ptr<StoreReader> store = openStoreReader(path, &error);
        ASSERT_TRUE(store) << error.text.toStdString();
        std::int64_t first = -1, last = -1;
        ASSERT_TRUE(store->bounds(&first, &last, &error));
        EXPECT_EQ(last, 0);
    }
    EXPECT_TRUE(storeInUse(path)); // the writer still has it open
    writer.close();
    EXPECT_FALSE(storeInUse(path));
}

// ---------------------------------------------------------------- reading changes nothing

// How the store was left by its writer.
enum class LeftAs {
    Closed,       // closed cleanly: WAL mode, no log beside it
    WriterKilled, // the writer died: its log and index still beside it
    Rollback,     // written with a rollback journal (file systems without WAL)
};

struct UntouchedCase {
    const char* name;
    LeftAs leftAs;
    bool readOnlyFolder; // the folder and its files immutable, as on read-only media
};

class StoreReadOnly : public ::testing::TestWithParam<UntouchedCase> {
protected:
    void SetUp() override
    {
        m_pictures = test::lavfiPictures("testsrc2=size=160x120:rate=5", 160, 120, 12);
        if (m_pictures.size() != 12)
            GTEST_SKIP() << "ffmpeg command line not available";
    }

    // Writes the store into `folder` as its writer would have left it.
    void makeStore(const QString& path)
    {
        Error error;
        switch (GetParam().leftAs) {
        case LeftAs::Closed:
            ASSERT_TRUE(test::writeStore(path, m_pictures, {}, &error, &m_written))
                << error.text.toStdString();
            break;
        case LeftAs::Rollback: {
            ASSERT_TRUE(test::writeStore(path, m_pictures, {}, &error, &m_written))
                << error.text.toStdString();
            SqliteDatabase db;
            ASSERT_TRUE(db.open(local(path), SqliteDatabase::Mode::ReadWrite, &error));
            ASSERT_TRUE(db.exec("PRAGMA journal_mode=DELETE", &error)) << error.text.toStdString();
            break;
        }
        case LeftAs::WriterKilled: {
            // The files of a writer that is still running, copied as they
            // are: what a killed writer leaves, records in the log included.
            QTemporaryDir elsewhere;
            const QString live = elsewhere.filePath("live.Av");
            FrameStoreWriter writer;
            ASSERT_TRUE(writer.create(local(live), &error)) << error.text.toStdString();
            FrameCompressor compressor;
            for (const BgrPicture& picture : m_pictures) {
                m_written.push_back(compressor.compress(encodeBmp24(picture.view()), &error));
                ASSERT_TRUE(writer.append(m_written.back(), "2013-05-08 14:03:09.000", &error));
            }
            for (const char* suffix : {"", "-wal", "-shm"})
                ASSERT_TRUE(QFile::copy(live + suffix, path + suffix)) << suffix;
            break;
        }
        }
    }

    std::vector<BgrPicture> m_pictures;
    std::vector<std::vector<std::uint8_t>> m_written;
};

// Every record reads back, and the folder holds the same files with the
// same contents while the store is open and after: no log or index made,
// none folded back or removed.
TEST_P(StoreReadOnly, ReadsEveryRecordAndChangesNothing)
{
    const UntouchedCase& c = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.filePath("Video");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/a.Av";
    makeStore(path);
    if (HasFatalFailure())
        return;
    test::ImmutableFiles immutable;
    if (c.readOnlyFolder) {
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            if (!immutable.add(QDir(folder).filePath(name)))
                GTEST_SKIP() << "the file system has no immutable attribute";
        }
        ASSERT_TRUE(immutable.add(folder));
        ASSERT_FALSE(QFile(folder + "/probe").open(QIODevice::WriteOnly))
            << "folder still writable";
    }
    const std::map<QString, QByteArray> before = test::folderState(folder);

    Error error;
    std::unique_ptr<StoreReader> store = openStoreReader(local(path), &error);
    ASSERT_TRUE(store) << error.text.toStdString();
    std::int64_t first = 0, last = 0;
    ASSERT_TRUE(store->bounds(&first, &last, &error)) << error.text.toStdString();
    EXPECT_EQ(first, 1);
    ASSERT_EQ(last, 12);
    for (std::int64_t id = 1; id <= last; ++id) {
        StoreRecord record;
        ASSERT_EQ(store->read(id, &record, &error), ReadStatus::Ok) << error.text.toStdString();
        EXPECT_EQ(record.pic, m_written[std::size_t(id - 1)]) << "record " << id;
    }
    EXPECT_EQ(test::folderState(folder), before) << "while open";
    store.reset();
    EXPECT_EQ(test::folderState(folder), before) << "after closing";
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StoreReadOnly,
    ::testing::Values(UntouchedCase{"Closed", LeftAs::Closed, false},
                      UntouchedCase{"WriterKilled", LeftAs::WriterKilled, false},
                      UntouchedCase{"Rollback", LeftAs::Rollback, false},
                      UntouchedCase{"ClosedOnReadOnlyFolder", LeftAs::Closed, true},
                      UntouchedCase{"WriterKilledOnReadOnlyFolder", LeftAs::WriterKilled, true},
                      UntouchedCase{"RollbackOnReadOnlyFolder", LeftAs::Rollback, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A store being recorded is read with the records committed so far, later
// ones as they come; the writer's files stay its own.
TEST(SqliteStore, StoreBeingRecordedIsReadAlongside)
{
    const std::vector<BgrPicture> pictures =
        test::lavfiPictures("testsrc2=size=160x120:rate=5", 160, 120, 4);
    if (pictures.size() != 4)
        GTEST_SKIP() << "ffmpeg command line not available";
    QTemporaryDir dir;
    const std::string path = local(dir.filePath("live.Av"));
    FrameStoreWriter writer;
    Error error;
    ASSERT_TRUE(writer.create(path, &error)) << error.text.toStdString();
    FrameCompressor compressor;
    auto append = [&](const BgrPicture& picture) {
        const auto pic = compressor.compress(encodeBmp24(picture.view()), &error);
        return writer.append(pic, "2013-05-08 14:03:09.000", &error);
    };
    ASSERT_TRUE(append(pictures[0]) && append(pictures[1])) << error.text.toStdString();
    std::unique_ptr<StoreReader> store = openStoreReader(path, &error);
    ASSERT_TRUE(store) << error.text.toStdString();
    std::int64_t first = 0, last = 0;
    ASSERT_TRUE(store->bounds(&first, &last, &error)) << error.text.toStdString();
    EXPECT_EQ(last, 2);
    ASSERT_TRUE(append(pictures[2]) && append(pictures[3])) << error.text.toStdString();
    ASSERT_TRUE(store->bounds(&first, &last, &error)) << error.text.toStdString();
    EXPECT_EQ(last, 4);
    store.reset();
    EXPECT_TRUE(storeInUse(path));
    writer.close();
    EXPECT_FALSE(storeInUse(path)) << "the writer folds its log back in when it closes";
}

// Only a connection that is open counts: a writer here, or a program that
// has the store open; not the log and index a killed writer left behind.
TEST(SqliteStore, InUseOnlyWhileSomeoneHasItOpen)
{
    QTemporaryDir dir;
    const std::string live = local(dir.filePath("live.Av"));
    const std::string left = local(dir.filePath("left.Av"));
    FrameStoreWriter writer;
    Error error;
    ASSERT_TRUE(writer.create(live, &error)) << error.text.toStdString();
    EXPECT_TRUE(storeInUse(live));
    for (const char* suffix : {"", "-wal", "-shm"})
        ASSERT_TRUE(QFile::copy(QString::fromStdString(live + suffix),
                                QString::fromStdString(left + suffix)));
    EXPECT_FALSE(storeInUse(left)) << "a killed writer's files";
    FrameStoreWriter moved = std::move(writer);
    EXPECT_TRUE(storeInUse(live)) << "the writer moved on";
    moved.close();
    EXPECT_FALSE(storeInUse(live));

    // Another program with the killed writer's store open.
    QProcess other;
    other.start("sqlite3", {QString::fromStdString(left)});
    if (!other.waitForStarted(5000))
        GTEST_SKIP() << "sqlite3 command line not available";
    other.write("SELECT count(*) FROM D;\n");
    ASSERT_TRUE(
        test::waitUntil([&] { return other.readAllStandardOutput().contains("0"); }, 10000));
    EXPECT_TRUE(storeInUse(left));
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    EXPECT_FALSE(storeInUse(left));
}

// A file name with the characters a URI gives meaning to is still the file.
TEST(SqliteStore, NameWithUriCharactersOpens)
{
    const std::vector<BgrPicture> pictures =
        test::lavfiPictures("testsrc2=size=160x120:rate=5", 160, 120, 2);
    if (pictures.size() != 2)
        GTEST_SKIP() << "ffmpeg command line not available";
    QTemporaryDir dir;
    const QString path = dir.filePath("2013年5月8日 ?x=1#%41&mode=rwc.Av");
    Error error;
    ASSERT_TRUE(test::writeStore(path, pictures, {}, &error)) << error.text.toStdString();
    const std::map<QString, QByteArray> before = test::folderState(dir.path());
    std::unique_ptr<StoreReader> store = openStoreReader(local(path), &error);
    ASSERT_TRUE(store) << error.text.toStdString();
    std::int64_t first = 0, last = 0;
    ASSERT_TRUE(store->bounds(&first, &last, &error)) << error.text.toStdString();
    EXPECT_EQ(last, 2);
    store.reset();
    EXPECT_EQ(test::folderState(dir.path()), before);
}

// ---------------------------------------------------------------- not stores

struct BadFileCase {
    const char* name;
    std::function<void(const QString& path)> make; // null: no file at all
};

class NotAStore : public ::testing::TestWithParam<BadFileCase> {};

// Each is refused with a reason, and nothing on disk changes.
TEST_P(NotAStore, IsRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.Av");
    if (GetParam().make)
        GetParam().make(path);
    const QByteArray before = fileMd5(path);
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
    Error error;
    EXPECT_FALSE(openStoreReader(local(path), &error));
    EXPECT_TRUE(error.failed());
    EXPECT_EQ(fileMd5(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), filesBefore);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotAStore,
    ::testing::Values(
        BadFileCase{"Missing", nullptr},
        BadFileCase{"Empty", [](const QString& p) { writeBytes(p, {}); }},
        BadFileCase{"Text", [](const QString& p) { writeBytes(p, "just some text\n"); }},
        BadFileCase{"SqliteWithoutTableD",
                    [](const QString& p) {
                        SqliteDatabase db;
                        Error error;
                        db.open(local(p), SqliteDatabase::Mode::ReadWriteCreate, &error);
                        db.exec("CREATE TABLE other (x INTEGER);", &error);
                    }},
        BadFileCase{"JetCutShort",
                    [](const QString& p) {
                        QFile fixture(test::kLegacyStore);
                        if (fixture.open(QIODevice::ReadOnly))
                            writeBytes(p, fixture.read(4096));
                        else
                            writeBytes(p, QByteArray("\0\1\0\0Standard Jet DB\0", 20));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvalo
