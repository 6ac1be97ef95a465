// The recording of one camera line: it owns the line's LineStore, opens and
// switches its stores segment by segment, keeps the line's capture running
// and counts its recording seconds. The window shows what the recorder says
// (recording or not, the clock, why it stopped); it never reads that state
// back from its widgets.
//
// Store files are made on background threads (core/background.h) and
// written and closed by the line's writer thread (see linestore.h); the
// recorder, its signals and every method run on the UI thread. While a
// new store is being made, frames go on into the previous one. A store that
// fails (it cannot be made, or it refuses a record) stops the line: nothing
// pretends to record, and the failure says why.
#pragma once

#include "core/error.h"
#include "surveillance/linestore.h"

#include <QObject>
#include <QString>

namespace orvalo {

class CaptureDevice;

class LineRecorder : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Recording, Failed };

    // Line `line` (1 ... 6) recording the frames of `device`, which must
    // outlive the recorder's use of it (the window ends both together).
    LineRecorder(int line, CaptureDevice* device, QObject* parent = nullptr);
    // A store still open is closed in the background.
    ~LineRecorder() override;

    int line() const { return m_line; }
    LineStore& store() { return m_store; }
    State state() const { return m_state; }
    bool recording() const { return m_state == State::Recording; }
    // The line's counter (1 when recording starts, then one more a second,
    // back to 2 at each new segment); 0 when not recording.
    int seconds() const { return m_seconds; }
    // Records lost since recording started because the disk fell behind
    // (see LineStore::droppedFrames).
    std::uint64_t droppedFrames() const { return m_store.droppedFrames() - m_droppedBefore; }
    // Why the line stopped, when its state is Failed.
    const Error& failure() const { return m_failure; }

    // Starts recording into a new store in `folder`, one record per
    // `framePeriod` ms. The store is made in the background; the capture
    // starts once it is ready.
    void start(const QString& folder, int framePeriod);
    void stop();
    // The display tick, once a second while recording: advances the counter;
    // after `segmentSeconds` a new store takes over (the capture goes on);
    // with `watchdog`, a capture that stored nothing for ten seconds starts
    // again at `framePeriod`. False when the watchdog's restart failed (the
    // caller skips the rest of its tick).
    bool tick(int segmentSeconds, bool watchdog, int framePeriod);
    // The device connected another source or format: a new store, and the
    // capture starts again as soon as the source delivers.
    void sourceChanged();

signals:
    // Started, stopped, failed, or a new segment (see state, seconds, failure).
    void stateChanged(int line);
    // The line stopped because of `error`; `userStarted` when it failed
    // while starting the recording the user asked for.
    void failed(int line, const orvalo::Error& error, bool userStarted);

private:
    void switchStore();
    void adoptNewStore(FrameStoreWriter store, const Error& error, int generation);
    bool ensureCapture();
    bool watchdogRestart(int framePeriod);
    void fail(const Error& error);
    // Closes a store the line never adopted, and removes its file.
    void removeUnusedStore(FrameStoreWriter store);

    const int m_line;
    CaptureDevice* const m_device;
    LineStore m_store;
    State m_state = State::Idle;
    Error m_failure;
    QString m_folder;
    int m_framePeriod = 200;
    int m_seconds = 0;
    std::uint64_t m_droppedBefore = 0; // the store's count when recording started
    bool m_starting = false;           // no store has been adopted since start()
    bool m_switchPending = false;
    int m_generation = 0; // a stop or failure makes pending answers stale
};

// The period at which the capture hands a line's frames to its throttle: a
// few times per stored frame, so the throttle, not the capture's own slots,
// picks them (see linestore.h).
int deliveryPeriod(int framePeriod);

} // namespace orvalo
