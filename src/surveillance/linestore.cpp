#include "surveillance/linestore.h"

#include "core/datetimetext.h"
#include "deviceui/capturedevice.h"

#include <QFile>
#include <QFileInfo>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace orvalo {

namespace {
constexpr int kNameAttempts = 3;
} // namespace

std::int64_t uptimeMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::optional<std::int64_t> FrameThrottle::accept(std::int64_t now, int period)
{
    if (!m_any) {
        m_any = true;
        m_last = now;
        return now;
    }
    const std::int64_t due = m_last + period;
    if (now < due - tolerance(period))
        return std::nullopt;
    // A frame delivered late (a busy machine) still takes its grid point;
    // starting the grid from it would make the next, punctual frame look
    // early and drop it. Only a gap of half a period or more starts a new grid.
    m_last = now < due + period / 2 ? due : now;
    return m_last;
}

bool FrameThrottle::wouldAccept(std::int64_t now, int period) const
{
    return !m_any || now >= m_last + period - tolerance(period);
}

// One entry of a line's queue: a record for the current store, or a switch
// to the next store (`store`, possibly none).
struct QueueEntry {
    bool isSwitch = false;
    QByteArray record;
    std::string time;
    FrameStoreWriter store;
    std::uint64_t generation = 0; // the line's generation the switch starts
};

struct LineStore::Shared {
    mutable std::mutex mutex;
    std::condition_variable wake;     // the writer: an entry, or the end
    std::condition_variable progress; // flush, the destructor: an entry done
    std::deque<QueueEntry> queue;     // mutex
    int queuedRecords = 0;            // mutex; records in `queue`
    std::uint64_t queued = 0;         // mutex; entries ever queued
    std::uint64_t done = 0;           // mutex; entries the writer finished
    bool ending = false;              // mutex; the writer ends once the queue is empty
    bool abandoned = false;           // mutex; the writer writes no more records
    bool finished = false;            // mutex; the writer has closed its store

    // The line's state; mutex. The capture thread and the UI thread read and
    // change it, the writer thread when a store fails.
    bool open = false;      // a store is adopted and not given up
    std::string path;       // its file
    FrameThrottle throttle; // capture thread, UI thread (watchdog)
    QDateTime wallBase;     // local time at uptimeBase, set per store
    std::int64_t uptimeBase = 0;
    QString lastError;
    FailureHandler failed;        // UI thread sets, writer thread calls
    std::uint64_t generation = 0; // one more at every change of store
    bool restartDue = false;      // the capture thread restarts the compressor

    std::atomic<std::uint64_t> dropped{0};

    void push(QueueEntry entry)
    {
        if (!entry.isSwitch)
            ++queuedRecords;
        queue.push_back(std::move(entry));
        ++queued;
        wake.notify_one();
    }
};

LineStore::LineStore(int line, Compress compress, Restart restart, Clock clock)
    : m_line(line), m_compress(std::move(compress)), m_restart(std::move(restart)),
      m_clock(std::move(clock)), m_shared(std::make_shared<Shared>())
{
    std::thread([shared = m_shared, line] { writeQueue(shared, line); }).detach();
}

LineStore::LineStore(int line, CaptureDevice* device)
    : LineStore(
          line, [device](std::span<const std::uint8_t> bmp) { return device->CompressFrame(bmp); },
          [device] { device->RestartCompression(); })
{
    m_compressArrived = [device](const ArrivedFrame& frame) {
        return device->CompressFrame(frame);
    };
}

// The writer is detached from the start: it holds the shared state, so it
// may outlive the LineStore safely, and here it is waited for through that
// state (a join could not be given up).
LineStore::~LineStore()
{
    using Clock = std::chrono::steady_clock;
    Shared& s = *m_shared;
    std::unique_lock lock(s.mutex);
    s.failed = {};
    ++s.generation;
    s.open = false;
    s.push({true, {}, {}, FrameStoreWriter(), s.generation});
    s.ending = true;
    const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(kQuitLimitMs);
    std::uint64_t seen = s.done;
    Clock::time_point stall = Clock::now() + std::chrono::milliseconds(kQuitStallMs);
    while (!s.finished) {
        s.progress.wait_until(lock, std::min(stall, limit));
        if (s.finished)
            break;
        if (s.done != seen) {
            seen = s.done;
            stall = Clock::now() + std::chrono::milliseconds(kQuitStallMs);
        }
        if (Clock::now() >= std::min(stall, limit)) {
            s.abandoned = true;
            qWarning("surveillance: line %d: the store's disk is not answering; %d queued "
                     "records are abandoned",
                     m_line, s.queuedRecords);
            break;
        }
    }
}

FrameStoreWriter LineStore::createFrameStore(const QString& folder, int line, Error* error)
{
    FrameStoreWriter store;
    Error failure;
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // A name no file has; the file is created exclusively, so a name taken
    // in between is tried again with another random part.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString path = uniqueTimestampedPath(dir, line, QStringLiteral("Av"));
        if (path.isEmpty())
            break;
        if (store.create(QFile::encodeName(path).toStdString(), &failure))
            return store;
    }
    if (error) {
        const ErrorCode code = failure.code == ErrorCode::DiskFull ? ErrorCode::DiskFull
                               : !QFileInfo(dir).isWritable()      ? ErrorCode::AccessDenied
                                                                   : ErrorCode::StoreFailed;
        const QString why = failure.failed() ? failure.text : QStringLiteral("没有可用的文件名");
        *error = {code, QStringLiteral("无法在 %1 建立录像库（%2）").arg(dir, why)};
    }
    return {};
}

// The writer thread of line `line`: appends the queued records to the store
// the last switch named and closes each store after its last record. The
// line's mutex is released for all disk work.
//
// Once the LineStore has given up waiting for it (abandoned), the writer
// writes no more records: when the call it is stuck in returns, it closes
// its stores and ends. It may wake while the process is ending; closing is
// safe then (the store module's list of open stores is never destroyed). If
// the process ends first, what the stores committed stays readable, and
// SQLite takes up the WAL when a store is next opened.
void LineStore::writeQueue(const std::shared_ptr<Shared>& shared, int line)
{
    const std::string name = "store " + std::to_string(line);
    pthread_setname_np(pthread_self(), name.c_str());
    Shared& s = *shared;
    FrameStoreWriter store;
    std::uint64_t storeGeneration = 0;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&] { return !s.queue.empty() || s.ending; });
        if (s.abandoned || s.queue.empty())
            break;
        QueueEntry entry = std::move(s.queue.front());
        s.queue.pop_front();
        if (!entry.isSwitch)
            --s.queuedRecords;
        lock.unlock();
        if (entry.isSwitch) {
            std::swap(store, entry.store);
            storeGeneration = entry.generation;
            entry.store.close(); // the previous store, after its last record
            lock.lock();
        } else if (!store.isOpen()) {
            lock.lock(); // given up: nothing more goes to it
        } else {
            Error why;
            const bool appended =
                store.append({reinterpret_cast<const std::uint8_t*>(entry.record.constData()),
                              std::size_t(entry.record.size())},
                             entry.time, &why);
            lock.lock();
            if (!appended && !s.abandoned) {
                // The store is given up: what it holds stays readable, and
                // the line says so instead of pretending to record.
                const Error failure{why.code == ErrorCode::DiskFull ? ErrorCode::DiskFull
                                                                    : ErrorCode::StoreFailed,
                                    QStringLiteral("录像库写入失败（%1）").arg(why.text)};
                s.lastError = failure.text;
                const FailureHandler tell = s.failed;
                if (s.generation == storeGeneration) {
                    // Still the line's store: the line has none now.
                    s.open = false;
                    s.path.clear();
                    ++s.generation;
                    s.restartDue = true; // the next record must not depend on one that was lost
                }
                lock.unlock();
                store.close();
                if (tell)
                    tell(failure);
                lock.lock();
            }
        }
        ++s.done;
        s.progress.notify_all();
    }
    if (s.abandoned) {
        // Nobody waits for this any more; closing may block on the disk
        // again, which holds up no one.
        std::deque<QueueEntry> rest = std::move(s.queue);
        s.queue.clear();
        lock.unlock();
        rest.clear(); // closes the stores queued for later switches
        store.close();
        return;
    }
    lock.unlock();
    store.close();
    lock.lock();
    s.finished = true;
    s.progress.notify_all();
}

void LineStore::adoptStore(FrameStoreWriter store)
{
    Shared& s = *m_shared;
    std::scoped_lock lock(s.mutex);
    ++s.generation;
    s.open = store.isOpen();
    s.path = s.open ? store.path() : std::string();
    if (s.open) {
        s.wallBase = QDateTime::currentDateTime();
        s.uptimeBase = m_clock();
        s.restartDue = true; // the store's first record is a key frame
    }
    s.lastError.clear();
    s.push({true, {}, {}, std::move(store), s.generation});
}

void LineStore::takeStore()
{
    adoptStore({});
}

bool LineStore::OpenFrameStore(const QString& folder, QString* error)
{
    Error failure;
    FrameStoreWriter next = createFrameStore(folder, m_line, &failure);
    const bool made = next.isOpen();
    adoptStore(std::move(next));
    flush();
    if (!made) {
        std::scoped_lock lock(m_shared->mutex);
        m_shared->lastError = failure.text;
    }
    if (!made && error)
        *error = failure.text;
    return made;
}

void LineStore::CloseFrameStore()
{
    takeStore();
    flush();
}

bool LineStore::flush(int timeoutMs)
{
    Shared& s = *m_shared;
    std::unique_lock lock(s.mutex);
    const std::uint64_t target = s.queued;
    const auto written = [&] { return s.done >= target || s.finished; };
    if (timeoutMs < 0) {
        s.progress.wait(lock, written);
        return true;
    }
    return s.progress.wait_for(lock, std::chrono::milliseconds(timeoutMs), written);
}

QString LineStore::storePath() const
{
    std::scoped_lock lock(m_shared->mutex);
    return QFile::decodeName(QByteArray::fromStdString(m_shared->path));
}

bool LineStore::hasStore() const
{
    std::scoped_lock lock(m_shared->mutex);
    return m_shared->open;
}

void LineStore::setFailureHandler(FailureHandler handler)
{
    std::scoped_lock lock(m_shared->mutex);
    m_shared->failed = std::move(handler);
}

// The frame is compressed outside the line's lock (that takes milliseconds,
// and a store switch on the UI thread must not wait for it). A switch that
// happens meanwhile makes the record useless, a picture of the old sequence
// that the new store cannot start with: it is dropped and the compressor
// starts again, so the new store's first record is a key frame.
bool LineStore::StoreFrame(std::span<const std::uint8_t> bmp)
{
    return storeWith([&] { return m_compress(bmp); });
}

bool LineStore::StoreFrame(const ArrivedFrame& frame)
{
    if (!m_compressArrived)
        return StoreFrame(frame.bmp());
    return storeWith([&] { return m_compressArrived(frame); });
}

bool LineStore::WantsFrame() const
{
    std::scoped_lock lock(m_shared->mutex);
    return m_shared->open && m_shared->throttle.wouldAccept(m_clock(), m_framePeriod.load());
}

bool LineStore::storeWith(const std::function<QByteArray()>& compress)
{
    Shared& s = *m_shared;
    std::int64_t slot = 0;
    std::uint64_t generation = 0;
    bool restart = false;
    {
        std::scoped_lock lock(s.mutex);
        if (!s.open)
            return false;
        const std::optional<std::int64_t> accepted =
            s.throttle.accept(m_clock(), m_framePeriod.load());
        if (!accepted)
            return false;
        slot = *accepted;
        generation = s.generation;
        restart = std::exchange(s.restartDue, false);
    }
    if (restart)
        m_restart();
    const QByteArray record = compress();

    std::scoped_lock lock(s.mutex);
    if (generation != s.generation || !s.open) {
        s.restartDue = true;
        return false;
    }
    if (record.isEmpty()) {
        // Nothing is stored: a record that does not decode would break
        // playback from here on. The compressor starts again with a key frame.
        s.lastError = QStringLiteral("压缩画面失败");
        s.restartDue = true;
        return false;
    }
    if (s.queuedRecords >= kQueueRecords) {
        // The writer is that far behind: this record is lost, and the next
        // one must not depend on it.
        s.dropped.fetch_add(1);
        s.restartDue = true;
        return false;
    }
    const QDateTime time = s.wallBase.addMSecs(slot - s.uptimeBase);
    s.push({false, record, time.toString(QString::fromLatin1(kFrameStoreTimeFormat)).toStdString(),
            FrameStoreWriter(), generation});
    return true;
}

std::int64_t LineStore::LastStoredAt() const
{
    std::scoped_lock lock(m_shared->mutex);
    return m_shared->throttle.lastTaken();
}

void LineStore::setLastStoredAt(std::int64_t uptime)
{
    std::scoped_lock lock(m_shared->mutex);
    m_shared->throttle.setLastTaken(uptime);
}

QString LineStore::lastError() const
{
    std::scoped_lock lock(m_shared->mutex);
    return m_shared->lastError;
}

std::uint64_t LineStore::droppedFrames() const
{
    return m_shared->dropped.load();
}

} // namespace orvalo
