// A line's frame stores on real SQLite files with the real compressor; the
// stalled-disk cases run in a child process over tests/support/slowdisk.
#include "storecheck.h"

#include "store/framerecord.h"
#include "support/slowdisk/slowdisk.h"
#include "support/testwaits.h"
#include "surveillance/linestore.h"

#include "../store/testpictures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

using namespace orvalo;

namespace {

class LineStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto pictures = test::lavfiPictures("testsrc2=size=320x240:rate=15", 320, 240, 30);
        ASSERT_EQ(pictures.size(), 30u);
        for (const BgrPicture& p : pictures)
            m_frames.push_back(encodeBmp24(p.view()));
    }

    LineStore::Compress compress()
    {
        return [this](std::span<const std::uint8_t> bmp) {
            std::scoped_lock lock(m_mutex);
            Error error;
            const auto record = m_compressor.compress(bmp, &error);
            return QByteArray(reinterpret_cast<const char*>(record.data()),
                              qsizetype(record.size()));
        };
    }
    LineStore::Restart restart()
    {
        return [this] {
            std::scoped_lock lock(m_mutex);
            m_compressor.restart();
        };
    }
    LineStore makeStore(int line, LineStore::Clock clock = uptimeMs)
    {
        return LineStore(line, compress(), restart(), std::move(clock));
    }
    // A line that takes every frame: its clock moves a second at every look.
    LineStore makeSteppedStore(int line) { return makeStore(line, steppingClock()); }

    QStringList stores() const
    {
        return QDir(m_dir.path()).entryList({"*.Av"}, QDir::Files, QDir::Name);
    }

    // A clock that moves a second at every look (more than a frame period).
    LineStore::Clock steppingClock()
    {
        return [this] { return m_now.fetch_add(1000) + 1000; };
    }

    QTemporaryDir m_dir;
    std::atomic<std::int64_t> m_now{1'000'000};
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
            Error error;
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
            Error error;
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
    Error error;
    EXPECT_FALSE(writer.create(path, &error));
    EXPECT_TRUE(error.failed());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a store"));

    // A folder that does not exist: a clear failure, nothing made.
    const std::string missing = QFile::encodeName(dir.filePath("no/such/x.Av")).toStdString();
    EXPECT_FALSE(writer.create(missing, &error));
    EXPECT_FALSE(writer.isOpen());
}

// The stalled disk: writes under the child's store folder wait while the
// disk stalls (tests/support/slowdisk). Each case runs itself again in a
// child process with the library preloaded; the child does the work.
class StalledDiskTest : public LineStoreTest {
protected:
    static constexpr int kBoundMs = 20000; // generous: an event, not a timing

    static bool inChild() { return test::SlowDisk::inChild(); }
    static QString storeFolder() { return test::SlowDisk::folder(); }
    FrameStoreWriter newStore(const QString& name)
    {
        FrameStoreWriter store;
        Error error;
        EXPECT_TRUE(store.create(QFile::encodeName(storeFolder() + name).toStdString(), &error))
            << error.text.toStdString();
        return store;
    }
    void stall() { ASSERT_TRUE(test::SlowDisk::stall()); }
    void release() { test::SlowDisk::release(); }
    void fillDisk() { ASSERT_TRUE(test::SlowDisk::fill()); }
    void emptyDisk() { test::SlowDisk::empty(); }
    // A write under the store folder is being held.
    bool writerHeld()
    {
        return test::waitUntil([] { return test::SlowDisk::held(); }, kBoundMs);
    }
    // Runs `calls` on another thread and answers whether they returned while
    // the disk still stalled. If they do not, the stall ends (so the calls
    // can finish) and the answer is false.
    bool returnWhileStalled(const std::function<void()>& calls)
    {
        std::promise<void> returned;
        std::future<void> done = returned.get_future();
        std::thread thread([&] {
            calls();
            returned.set_value();
        });
        const bool inTime =
            done.wait_for(std::chrono::milliseconds(kBoundMs)) == std::future_status::ready;
        const bool stillStalled = test::SlowDisk::stalled();
        if (!inTime)
            release();
        thread.join();
        return inTime && stillStalled;
    }
    void storeFrames(LineStore& line, int count, int* stored = nullptr)
    {
        for (int i = 0; i < count; ++i) {
            const bool took = line.StoreFrame(m_frames[std::size_t(m_next++ % m_frames.size())]);
            if (stored)
                *stored += took ? 1 : 0;
        }
    }
    // Whether record `id` of the store `name` is a key frame.
    bool isKeyFrame(const QString& name, std::int64_t id)
    {
        const std::unique_ptr<StoreReader> reader =
            openStoreReader(QFile::encodeName(storeFolder() + name).toStdString(), nullptr);
        StoreRecord record;
        if (!reader || reader->read(id, &record, nullptr) != ReadStatus::Ok)
            return false;
        const auto parsed = parseFrameRecord(record.pic, nullptr);
        return parsed && recordIsKeyFrame(*parsed);
    }

    std::size_t m_next = 0;
};

// A switch is queued behind the records before it: while the writer is stuck
// in the first store, the line switches twice and the capture goes on; once
// the disk answers, every record is in the store it was queued for, every
// store starts with a key frame and plays through, and each was closed.
TEST_F(StalledDiskTest, SwitchesNeverWaitAndKeepTheOrder)
{
    if (!inChild())
        return;
    LineStore line = makeSteppedStore(3);
    FrameStoreWriter a = newStore("a.Av");
    FrameStoreWriter b = newStore("b.Av");
    FrameStoreWriter c = newStore("c.Av");
    line.adoptStore(std::move(a));
    stall();
    int stored = 0;
    ASSERT_TRUE(returnWhileStalled([&] { storeFrames(line, 4, &stored); }))
        << "a frame waited for the disk";
    ASSERT_TRUE(writerHeld());
    bool storeAfterTake = true;
    ASSERT_TRUE(returnWhileStalled([&] {
        line.adoptStore(std::move(b));
        storeFrames(line, 5, &stored);
        line.adoptStore(std::move(c));
        storeFrames(line, 3, &stored);
        line.takeStore();
        storeAfterTake = line.hasStore();
    })) << "a switch waited for the disk";
    EXPECT_EQ(stored, 12);
    EXPECT_FALSE(storeAfterTake);
    release();
    ASSERT_TRUE(line.flush(kBoundMs));

    const std::pair<const char*, int> expected[] = {{"a.Av", 4}, {"b.Av", 5}, {"c.Av", 3}};
    for (const auto& [name, records] : expected) {
        const test::StoreReport r = test::checkStore(storeFolder() + name);
        EXPECT_TRUE(r.error.isEmpty()) << name << ": " << r.error.toStdString();
        EXPECT_EQ(r.records, records) << name;
        EXPECT_TRUE(r.idsInOrder) << name;
        EXPECT_TRUE(r.firstIsKeyFrame) << name;
        EXPECT_TRUE(r.firstDecodesAlone) << name;
        EXPECT_EQ(r.undecodable, 0) << name;
        EXPECT_FALSE(QFile::exists(storeFolder() + name + "-wal")) << name << " left open";
    }
    EXPECT_EQ(line.droppedFrames(), 0u);
}

// A writer kQueueRecords behind: the next records are dropped and counted,
// and the first record after the drop is a key frame, so the store plays on.
TEST_F(StalledDiskTest, AFullQueueDropsCountsAndRestartsWithAKeyFrame)
{
    if (!inChild())
        return;
    LineStore line = makeSteppedStore(1);
    line.adoptStore(newStore("full.Av"));
    stall();
    int stored = 0;
    // The writer takes the first record and is held; the queue fills.
    ASSERT_TRUE(returnWhileStalled([&] { storeFrames(line, 1, &stored); }));
    ASSERT_TRUE(writerHeld());
    storeFrames(line, LineStore::kQueueRecords, &stored);
    EXPECT_EQ(stored, 1 + LineStore::kQueueRecords) << "the queue holds kQueueRecords";
    EXPECT_EQ(line.droppedFrames(), 0u);
    storeFrames(line, 2, &stored);
    EXPECT_EQ(stored, 1 + LineStore::kQueueRecords);
    EXPECT_EQ(line.droppedFrames(), 2u);
    release();
    ASSERT_TRUE(line.flush(kBoundMs));
    storeFrames(line, 3, &stored);
    line.CloseFrameStore();

    const test::StoreReport r = test::checkStore(storeFolder() + "full.Av");
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.records, 1 + LineStore::kQueueRecords + 3);
    EXPECT_TRUE(r.firstIsKeyFrame);
    EXPECT_EQ(r.undecodable, 0);
    const std::int64_t afterDrop = 1 + LineStore::kQueueRecords + 1;
    EXPECT_TRUE(isKeyFrame("full.Av", afterDrop)) << "record " << afterDrop;
    EXPECT_EQ(line.droppedFrames(), 2u);
}

// While the disk takes nothing, the capture thread keeps storing and the UI
// thread's questions are answered; when it answers again, every record that
// had room in the queue is in the store.
TEST_F(StalledDiskTest, CaptureAndQuestionsGoOnWhileTheDiskStalls)
{
    if (!inChild())
        return;
    LineStore line = makeSteppedStore(2);
    std::atomic<int> failures{0};
    line.setFailureHandler([&](const Error&) { ++failures; });
    line.adoptStore(newStore("slow.Av"));
    const QString path = line.storePath();
    stall();
    int stored = 0;
    std::atomic<bool> capturing{true};
    bool answersRight = true;
    std::int64_t lastStored = 0;
    ASSERT_TRUE(returnWhileStalled([&] {
        std::thread capture([&] {
            storeFrames(line, 40, &stored);
            capturing = false;
        });
        // The UI thread's once-a-second questions, over and over meanwhile.
        int asked = 0;
        while (capturing || asked < 3) {
            answersRight = answersRight && line.hasStore() && line.storePath() == path &&
                           line.lastError().isEmpty() && line.droppedFrames() == 0;
            lastStored = line.LastStoredAt();
            ++asked;
        }
        capture.join();
    }));
    ASSERT_TRUE(writerHeld()) << "the disk never stalled a write";
    EXPECT_TRUE(answersRight);
    EXPECT_GT(lastStored, 0);
    EXPECT_EQ(stored, 40);
    release();
    line.CloseFrameStore();
    const test::StoreReport r = test::checkStore(path);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.records, 40);
    EXPECT_EQ(r.undecodable, 0);
    EXPECT_EQ(failures, 0);
}

// A store that refuses a record is given up by the writer thread: the
// failure handler is told once, the line has no store, nothing more goes to
// it and what it took stays readable; the next store works.
TEST_F(StalledDiskTest, AFailedWriteGivesTheStoreUpOnce)
{
    if (!inChild())
        return;
    LineStore line = makeSteppedStore(5);
    std::mutex toldMutex;
    std::vector<Error> told; // toldMutex
    std::thread::id toldOn;
    line.setFailureHandler([&](const Error& error) {
        std::scoped_lock lock(toldMutex);
        told.push_back(error);
        toldOn = std::this_thread::get_id();
    });
    line.adoptStore(newStore("before.Av"));
    int stored = 0;
    storeFrames(line, 3, &stored);
    ASSERT_TRUE(line.flush(kBoundMs));
    fillDisk();
    storeFrames(line, 4, &stored);
    ASSERT_TRUE(line.flush(kBoundMs));
    EXPECT_FALSE(line.hasStore());
    EXPECT_TRUE(line.storePath().isEmpty());
    EXPECT_TRUE(line.lastError().startsWith(QStringLiteral("录像库写入失败")))
        << line.lastError().toStdString();
    EXPECT_FALSE(line.StoreFrame(m_frames[0])) << "a given-up store took a frame";
    {
        std::scoped_lock lock(toldMutex);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].code, ErrorCode::DiskFull) << told[0].text.toStdString();
        EXPECT_NE(toldOn, std::this_thread::get_id());
    }
    emptyDisk();
    const test::StoreReport before = test::checkStore(storeFolder() + "before.Av");
    EXPECT_TRUE(before.error.isEmpty()) << before.error.toStdString();
    EXPECT_EQ(before.records, 3);
    EXPECT_EQ(before.undecodable, 0);

    line.adoptStore(newStore("after.Av"));
    EXPECT_TRUE(line.lastError().isEmpty());
    storeFrames(line, 2, &stored);
    line.CloseFrameStore();
    const test::StoreReport after = test::checkStore(storeFolder() + "after.Av");
    EXPECT_EQ(after.records, 2);
    EXPECT_TRUE(after.firstIsKeyFrame);
    EXPECT_EQ(after.undecodable, 0);
    std::scoped_lock lock(toldMutex);
    EXPECT_EQ(told.size(), 1u);
}

// Quitting while the disk never answers: the line's destructor gives up
// after a bounded wait instead of hanging.
TEST_F(StalledDiskTest, QuitDoesNotHangOnADiskThatNeverAnswers)
{
    if (!inChild())
        return;
    auto line = std::make_unique<LineStore>(4, compress(), restart(), steppingClock());
    line->adoptStore(newStore("quit.Av"));
    stall();
    ASSERT_TRUE(returnWhileStalled([&] { storeFrames(*line, 5); }));
    ASSERT_TRUE(writerHeld());
    ASSERT_TRUE(returnWhileStalled([&] { line.reset(); })) << "quitting waited for the disk";
    release(); // the abandoned writer ends on its own
}

} // namespace
