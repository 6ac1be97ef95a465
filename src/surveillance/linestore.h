// The frame store of one camera line: the throttle, the compression and the
// store file the line's frames go to.
//
// Frames arrive on the line's capture thread (StoreFrame): it throttles them,
// compresses the ones it keeps outside any lock, and hands each record to
// the line's writer thread through a bounded queue. Only the writer thread
// touches the store file: it appends the records, and it closes a store
// (folding its WAL back) after the store's last record. The line's mutex
// guards only the queue and small state (the throttle, the store's name,
// the last error) and is never held during disk work, so the UI thread's
// questions (hasStore, storePath, LastStoredAt, lastError, droppedFrames)
// and a store switch never wait for the disk, nor does the capture.
//
// A switch (adoptStore, takeStore) is queued like a record: the records
// queued before it go to the old store, those after it to the new one. It
// restarts the line's compressor, so the first record of every store is a
// key frame and every store plays from its start; a record compressed across
// a switch is dropped for the same reason. Making a store file is disk work
// for a background thread (createFrameStore).
//
// The queue holds kQueueRecords records: some 13 s at the default five
// records a second (2.5 s at 25), enough to ride out a WAL checkpoint or a
// slow disk's sync, while a line's queue stays a few MiB at the most (a
// record is some tens of KiB). When the writer falls that far behind, a
// record is dropped and counted (droppedFrames), and the compressor restarts
// so the next record is a key frame: the store still plays, with a gap.
//
// A store that fails to take a record is given up at once on the writer
// thread (it is closed, nothing more is written to it, everything committed
// stays readable) and the failure handler is told once, on that thread;
// also when the line had already switched to the next store, since records
// were lost all the same.
//
// The destructor lets the writer finish the queue and close the store. A
// disk that stops answering must not hold up closing the window or quitting:
// when the writer has finished nothing for kQuitStallMs (or kQuitLimitMs
// have passed in all), the remaining records are abandoned with a log line
// and the writer is left behind. It shares nothing with the LineStore but
// its own state, writes no more records, and closes its stores once the
// call it is stuck in returns; what they committed stays readable.
//
// The throttle keeps a grid of FramePeriod: a frame is taken when it comes
// no earlier than a small tolerance before the next grid point (and less
// than half a period after it), and its record is stamped with that grid
// time. A camera's frames come with a little jitter
// around the grid; a plain "at least FramePeriod since the last one" rule
// would drop about every other frame that arrives a millisecond early, and
// store far fewer frames than promised. Frames beyond the rate are dropped
// before they are compressed.
#pragma once

#include "core/error.h"
#include "store/framestore.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace orvalo {

class ArrivedFrame;
class CaptureDevice;

// Milliseconds of a steady clock (system uptime). Any thread.
std::int64_t uptimeMs();

// Which frames of a stream to keep for one record per `period` ms.
class FrameThrottle {
public:
    // How far before its grid point a frame is still taken.
    static int tolerance(int period) { return std::clamp(period / 10, 0, 20); }

    // The grid time of a frame arriving at `now`, or nothing when it is to be
    // dropped. Grid times are at least `period` apart.
    std::optional<std::int64_t> accept(std::int64_t now, int period);
    // Whether accept would take a frame arriving at `now` (changes nothing).
    bool wouldAccept(std::int64_t now, int period) const;
    // The grid time of the last frame taken (LastStoredAt); 0 before any.
    std::int64_t lastTaken() const { return m_last; }
    void setLastTaken(std::int64_t time) { m_last = time; }

private:
    std::int64_t m_last = 0;
    bool m_any = false;
};

class LineStore {
public:
    // Records the writer may be behind by before records are dropped.
    static constexpr int kQueueRecords = 64;
    // How long the destructor waits for a writer that finishes nothing, and
    // for the whole queue.
    static constexpr int kQuitStallMs = 1000;
    static constexpr int kQuitLimitMs = 5000;

    // `compress` turns a FrameArrived picture into a compressed frame record
    // (empty on failure) and `restart` makes the next record a key frame;
    // both may be called on any thread.
    using Compress = std::function<QByteArray(std::span<const std::uint8_t> bmp)>;
    using Restart = std::function<void()>;
    // Milliseconds of a steady clock; uptimeMs unless a test gives its own.
    using Clock = std::function<std::int64_t()>;

    // Called on the writer thread when the store failed to take a record;
    // the store has been given up.
    using FailureHandler = std::function<void(const Error& error)>;

    LineStore(int line, Compress compress, Restart restart, Clock clock = uptimeMs);
    // Uses the device's CompressFrame and RestartCompression.
    LineStore(int line, CaptureDevice* device);
    // The queue is written and the store closed, waiting at most as said
    // above. Nothing may call StoreFrame meanwhile.
    ~LineStore();
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    // A new store file for line `line` at `folder` + TimestampedName(line,
    // "Av"), never over an existing file; the error says why not. Any thread
    // (disk work: not the UI thread).
    static FrameStoreWriter createFrameStore(const QString& folder, int line, Error* error);
    // Makes `store` the line's store: records from now on go to it, those
    // queued before to the previous store, which the writer thread closes
    // after them. The next record is a key frame. Any thread; never waits
    // for the disk.
    void adoptStore(FrameStoreWriter store);
    // Ends the line's store the same way (the line stores nothing until the
    // next).
    void takeStore();

    // The same, done in place (tests and tools): a new store, the previous
    // one written and closed before it returns; false with `error`. Waits
    // for the disk: not on the UI thread.
    bool OpenFrameStore(const QString& folder, QString* error);
    void CloseFrameStore();
    // Waits until everything queued so far is written (and switched stores
    // closed); false when `timeoutMs` (< 0: no limit) passed first.
    bool flush(int timeoutMs = -1);

    // The line's store as the line sees it: adopted, not yet taken out or
    // given up. Any thread; never waits for the disk.
    QString storePath() const;
    bool hasStore() const;

    void setFailureHandler(FailureHandler handler);

    // The FrameArrived handler: at most one record per FramePeriod into the
    // open store. True when the frame's record was queued for the store.
    // Capture thread.
    bool StoreFrame(std::span<const std::uint8_t> bmp);
    // The same for the device's own picture: compressed straight from the
    // decoder's planes (no BMP is made). Capture thread.
    bool StoreFrame(const ArrivedFrame& frame);
    // Whether StoreFrame would store a frame arriving now: the device then
    // decodes only those at full size. Capture thread.
    bool WantsFrame() const;

    // Any thread.
    void setFramePeriod(int ms) { m_framePeriod.store(std::max(ms, 1)); }
    int framePeriod() const { return m_framePeriod.load(); }
    std::int64_t LastStoredAt() const;
    // The store's clock now.
    std::int64_t now() const { return m_clock(); }
    void setLastStoredAt(std::int64_t uptime);
    // The last failure to store, if any (for diagnostics).
    QString lastError() const;
    // Records dropped because the writer was kQueueRecords behind, since the
    // line was made.
    std::uint64_t droppedFrames() const;

private:
    struct Shared;
    // The writer thread's loop (see the .cpp).
    static void writeQueue(const std::shared_ptr<Shared>& shared, int line);
    bool storeWith(const std::function<QByteArray()>& compress);
    const int m_line;
    const Compress m_compress;
    std::function<QByteArray(const ArrivedFrame&)> m_compressArrived; // may be empty
    const Restart m_restart;
    const Clock m_clock;
    std::atomic<int> m_framePeriod{200}; // UI thread writes, capture thread reads
    // The queue and the line's state, shared with the writer thread (which
    // may outlive the LineStore when the disk never answers).
    const std::shared_ptr<Shared> m_shared;
};

} // namespace orvalo
