// The frame store of one camera line: the throttle, the compression and the
// store file the line's frames go to.
//
// Frames arrive on the line's capture thread (StoreFrame) and are compressed
// outside the lock; the UI thread switches stores while frames keep arriving. Making a store file
// and closing one (folding its WAL back) are disk work for a background thread (createFrameStore,
// and closing what adoptStore/takeStore hand back); only the swap itself happens under the line's
// mutex, so a frame is stored whole into exactly one store and a store is never switched under a
// frame. A store that fails to take a record is given up at once (nothing more is written to it,
// everything committed stays readable) and the failure handler is told once. Switching restarts the
// line's compressor, so the first record of every store is a key frame and every store plays from
// its start.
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
#include <mutex>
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
    // `compress` turns a FrameArrived picture into a compressed frame record
    // (empty on failure) and `restart` makes the next record a key frame;
    // both may be called on any thread.
    using Compress = std::function<QByteArray(std::span<const std::uint8_t> bmp)>;
    using Restart = std::function<void()>;
    // Milliseconds of a steady clock; uptimeMs unless a test gives its own.
    using Clock = std::function<std::int64_t()>;

    // Called on the capture thread when the open store failed to take a
    // record; the store has been given up.
    using FailureHandler = std::function<void(const Error& error)>;

    LineStore(int line, Compress compress, Restart restart, Clock clock = uptimeMs);
    // Uses the device's CompressFrame and RestartCompression.
    LineStore(int line, CaptureDevice* device);

    // A new store file for line `line` at `folder` + TimestampedName(line,
    // "Av"), never over an existing file; the error says why not. Any thread
    // (disk work: not the UI thread).
    static FrameStoreWriter createFrameStore(const QString& folder, int line, Error* error);
    // Makes `store` the line's open store and hands back the previous one,
    // still open, to be closed off the UI thread. The next record is a key
    // frame. Any thread.
    FrameStoreWriter adoptStore(FrameStoreWriter store);
    // Takes the open store out (the line stores nothing until the next).
    FrameStoreWriter takeStore();

    // The same, done in place (tests and tools): a new store, the previous
    // one closed; false with `error`.
    bool OpenFrameStore(const QString& folder, QString* error);
    void CloseFrameStore();
    QString storePath() const;
    bool hasStore() const;

    void setFailureHandler(FailureHandler handler);

    // The FrameArrived handler: at most one record per FramePeriod into the
    // open store. True when the frame was stored. Capture thread.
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

private:
    bool storeWith(const std::function<QByteArray()>& compress);
    const int m_line;
    const Compress m_compress;
    std::function<QByteArray(const ArrivedFrame&)> m_compressArrived; // may be empty
    const Restart m_restart;
    const Clock m_clock;
    std::atomic<int> m_framePeriod{200}; // UI thread writes, capture thread reads

    mutable std::mutex m_mutex;
    FrameStoreWriter m_store;       // m_mutex; UI thread switches, capture thread appends
    FrameThrottle m_throttle;       // m_mutex; capture thread, UI thread (watchdog)
    QDateTime m_wallBase;           // m_mutex; local time at m_uptimeBase, set per store
    std::int64_t m_uptimeBase = 0;  // m_mutex
    QString m_lastError;            // m_mutex
    FailureHandler m_failed;        // m_mutex; UI thread sets, capture thread calls
    std::uint64_t m_generation = 0; // m_mutex; one more at every change of store
    bool m_restartDue = false;      // m_mutex; the capture thread restarts the compressor
};

} // namespace orvalo
