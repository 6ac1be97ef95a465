// A line's frame stores on real SQLite files with the real compressor.
#include "storecheck.h"

#include "surveillance/linestore.h"

#include "../store/testpictures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>

using namespace orvalo;

namespace {

class LineStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto pictures = test::lavfiPictures("testsrc2=size=320x240:rate=15", 320, 240, 30);
        ASSERT_EQ(pictures.size(), 30u);
        for (const BgrPicture& p : pictures)
            m_frames.push_back(bmpFromView(p.view()));
    }

    LineStore makeStore(int line)
    {
        return LineStore(
            line,
            [this](std::span<const std::uint8_t> bmp) {
                std::scoped_lock lock(m_mutex);
                std::string error;
                const auto record = m_compressor.compress(bmp, &error);
                return QByteArray(reinterpret_cast<const char*>(record.data()),
                                  qsizetype(record.size()));
            },
            [this] {
                std::scoped_lock lock(m_mutex);
                m_compressor.restart();
            });
    }

    QStringList stores() const
    {
        return QDir(m_dir.path()).entryList({"*.Av"}, QDir::Files, QDir::Name);
    }

    QTemporaryDir m_dir;
    std::vector<std::vector<std::uint8_t>> m_frames;
    std::mutex m_mutex;
    FrameCompressor m_compressor; // m_mutex
};

TEST_F(LineStoreTest, EveryStoreStartsWithAKeyFrameAndIdOne)
{
    LineStore line = makeStore(2);
    line.setFramePeriod(1);
    EXPECT_FALSE(line.StoreFrame(m_frames[0])) << "no store open yet";
    QString error;
    ASSERT_TRUE(line.OpenFrameStore(m_dir.path(), &error)) << error.toStdString();
    const QString firstPath = line.storePath();
    EXPECT_TRUE(QFileInfo(firstPath).fileName().contains("--(2)"));
    // 13 records, so the second store begins in the middle of a key-frame
    // interval of the running sequence.
    for (int i = 0; i < 13; ++i) {
        EXPECT_TRUE(line.StoreFrame(m_frames[std::size_t(i)])) << i;
        QThread::msleep(3);
    }
    QThread::msleep(1100); // a new name: the time part moves on
    ASSERT_TRUE(line.OpenFrameStore(m_dir.path(), &error)) << error.toStdString();
    for (int i = 13; i < 30; ++i) {
        EXPECT_TRUE(line.StoreFrame(m_frames[std::size_t(i)])) << i;
        QThread::msleep(3);
    }
    line.CloseFrameStore();
    EXPECT_FALSE(line.StoreFrame(m_frames[0])) << "closed";

    const QStringList names = stores();
    ASSERT_EQ(names.size(), 2);
    std::int64_t total = 0;
    for (const QString& name : names) {
        const test::StoreReport r = test::checkStore(m_dir.filePath(name));
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_TRUE(r.idsInOrder) << name.toStdString();
        EXPECT_TRUE(r.firstIsKeyFrame) << name.toStdString();
        EXPECT_TRUE(r.firstDecodesAlone) << name.toStdString();
        EXPECT_EQ(r.undecodable, 0) << name.toStdString();
        EXPECT_GE(r.minGapMs, 1) << name.toStdString();
        total += r.records;
    }
    EXPECT_EQ(total, 30);
    // Closed cleanly: the WAL is folded back into the store.
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"*-wal"}, QDir::Files).isEmpty());
}

// Frames beyond the rate are dropped before they cost a compression: 20
// frames 5 ms apart make one record, the frame a period later the next.
TEST_F(LineStoreTest, ThrottleDropsBeforeCompression)
{
    int compressed = 0;
    std::int64_t now = 1'000'000;
    LineStore line(
        1,
        [&](std::span<const std::uint8_t> bmp) {
            ++compressed;
            std::string error;
            const auto record = m_compressor.compress(bmp, &error);
            return QByteArray(reinterpret_cast<const char*>(record.data()),
                              qsizetype(record.size()));
        },
        [&] { m_compressor.restart(); }, [&] { return now; });
    line.setFramePeriod(200);
    QString error;
    ASSERT_TRUE(line.OpenFrameStore(m_dir.path(), &error)) << error.toStdString();
    int stored = 0;
    for (int i = 0; i < 20; ++i, now += 5) // 20 frames in 100 ms
        stored += line.StoreFrame(m_frames[std::size_t(i)]) ? 1 : 0;
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(compressed, 1);
    now = 1'000'000 + 200; // the next grid point
    EXPECT_TRUE(line.StoreFrame(m_frames[20]));
    EXPECT_EQ(compressed, 2);
    EXPECT_EQ(line.LastStoredAt(), 1'000'000 + 200);
}

// The device decodes at full size only the frames the line says it wants,
// so the answer must match what StoreFrame then does, through jitter, a
// stall and a closed store.
TEST_F(LineStoreTest, WantsExactlyTheFramesItStores)
{
    std::int64_t now = 5'000'000;
    LineStore line(
        1,
        [this](std::span<const std::uint8_t> bmp) {
            std::string error;
            const auto record = m_compressor.compress(bmp, &error);
            return QByteArray(reinterpret_cast<const char*>(record.data()),
                              qsizetype(record.size()));
        },
        [this] { m_compressor.restart(); }, [&] { return now; });
    line.setFramePeriod(200);
    EXPECT_FALSE(line.WantsFrame()); // no store open
    QString error;
    ASSERT_TRUE(line.OpenFrameStore(m_dir.path(), &error)) << error.toStdString();
    // 15 frames a second, 0 to 12 ms late, and a stall of 700 ms halfway.
    const int jitter[] = {0, 7, 12, 3, 9, 1, 11, 5};
    int stored = 0;
    for (int i = 0; i < 60; ++i) {
        now = 5'000'000 + i * 66 + jitter[i % 8] + (i >= 30 ? 700 : 0);
        const bool wanted = line.WantsFrame();
        const bool took = line.StoreFrame(m_frames[std::size_t(i % 30)]);
        EXPECT_EQ(wanted, took) << "frame " << i << " at " << now;
        stored += took ? 1 : 0;
    }
    EXPECT_GE(stored, 20);
    line.CloseFrameStore();
    EXPECT_FALSE(line.WantsFrame());
}

TEST(FrameStoreWriter, NeverTakesOverAnExistingFile)
{
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.filePath("taken.Av")).toStdString();
    QFile file(dir.filePath("taken.Av"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a store");
    file.close();
    FrameStoreWriter writer;
    std::string error;
    EXPECT_FALSE(writer.create(path, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a store"));

    // A folder that does not exist: a clear failure, nothing made.
    const std::string missing = QFile::encodeName(dir.filePath("no/such/x.Av")).toStdString();
    EXPECT_FALSE(writer.create(missing, &error));
    EXPECT_FALSE(writer.isOpen());
}

} // namespace
