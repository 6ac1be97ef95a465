#include "surveillance/linerecorder.h"

#include "core/background.h"
#include "deviceui/capturedevice.h"

#include <QFile>
#include <QPointer>

#include <memory>

namespace orvalo {

namespace {
constexpr int kWatchdogSilenceMs = 10000;
constexpr int kWatchdogRetryMs = 5000;
} // namespace

int deliveryPeriod(int framePeriod)
{
    return std::max(framePeriod / 4, 10);
}

LineRecorder::LineRecorder(int line, CaptureDevice* device, QObject* parent)
    : QObject(parent), m_line(line), m_device(device), m_store(line, device)
{
    QPointer<LineRecorder> self(this);
    // The store's writer thread: the UI thread stops the line. The handler
    // only posts; the posted call checks that the recorder is still there.
    m_store.setFailureHandler([self](const Error& error) {
        QMetaObject::invokeMethod(
            qApp,
            [self, error] {
                if (self && self->m_state == State::Recording)
                    self->fail(error);
            },
            Qt::QueuedConnection);
    });
}

LineRecorder::~LineRecorder()
{
    // The store's writer writes what is queued and closes the store; the
    // LineStore's destructor waits for it, a bounded time.
    m_store.setFailureHandler({});
    m_store.takeStore();
}

void LineRecorder::removeUnusedStore(FrameStoreWriter store)
{
    if (!store.isOpen())
        return;
    auto shared = std::make_shared<FrameStoreWriter>(std::move(store));
    runInBackground([shared] {
        const QString path = QFile::decodeName(QByteArray::fromStdString(shared->path()));
        shared->close();
        QFile::remove(path);
    });
}

void LineRecorder::start(const QString& folder, int framePeriod)
{
    m_folder = folder;
    m_framePeriod = framePeriod;
    m_store.setFramePeriod(framePeriod);
    m_failure = {};
    m_droppedBefore = m_store.droppedFrames();
    m_seconds = 1;
    m_state = State::Recording;
    m_starting = true;
    ++m_generation;
    m_switchPending = false;
    switchStore();
    emit stateChanged(m_line);
}

void LineRecorder::stop()
{
    ++m_generation;
    m_switchPending = false;
    m_state = State::Idle;
    m_seconds = 0;
    m_device->StopCapture();
    m_store.takeStore(); // the writer closes it after its last record
    emit stateChanged(m_line);
}

void LineRecorder::fail(const Error& error)
{
    const bool userStarted = m_starting;
    ++m_generation;
    m_switchPending = false;
    m_state = State::Failed;
    m_failure = error;
    m_seconds = 0;
    m_starting = false;
    m_device->StopCapture();
    m_store.takeStore();
    emit stateChanged(m_line);
    emit failed(m_line, error, userStarted);
}

// A new store file is made in the background; frames keep going to the
// current one until it is ready.
void LineRecorder::switchStore()
{
    if (m_switchPending)
        return;
    m_switchPending = true;
    const int generation = m_generation;
    const QString folder = m_folder;
    const int line = m_line;
    using Made = std::pair<FrameStoreWriter, Error>;
    runInBackground(
        this,
        [folder, line] {
            Made made;
            made.first = LineStore::createFrameStore(folder, line, &made.second);
            return made;
        },
        [this, generation](Made made) {
            adoptNewStore(std::move(made.first), made.second, generation);
        });
}

void LineRecorder::adoptNewStore(FrameStoreWriter store, const Error& error, int generation)
{
    if (generation != m_generation) {
        // Stopped meanwhile: the store never took a record.
        removeUnusedStore(std::move(store));
        return;
    }
    m_switchPending = false;
    if (!store.isOpen()) {
        fail(error);
        return;
    }
    // The writer closes the previous store after its last record.
    m_store.adoptStore(std::move(store));
    m_starting = false;
    ensureCapture();
}

// The capture runs whenever a store is open; a source that is not ready yet
// is tried again at the next tick.
bool LineRecorder::ensureCapture()
{
    if (m_device->isCapturing())
        return true;
    return m_device->StartCapture(false, QString(), deliveryPeriod(m_framePeriod), false, false,
                                  false, -1);
}

// Restarts a capture that stored nothing for ten seconds (not in the first
// seconds of a recording).
bool LineRecorder::watchdogRestart(int framePeriod)
{
    const std::int64_t now = m_store.now();
    if (now - m_store.LastStoredAt() <= kWatchdogSilenceMs || m_seconds <= 4)
        return true;
    m_framePeriod = framePeriod;
    m_store.setFramePeriod(framePeriod);
    if (m_device->StartCapture(false, QString(), deliveryPeriod(m_framePeriod), false, false, false,
                               -1))
        return true;
    m_store.setLastStoredAt(now - kWatchdogRetryMs);
    return false;
}

bool LineRecorder::tick(int segmentSeconds, bool watchdog, int framePeriod)
{
    if (m_state != State::Recording)
        return true;
    ++m_seconds;
    if (watchdog && !watchdogRestart(framePeriod))
        return false;
    if (m_seconds >= segmentSeconds) {
        m_seconds = 2;
        switchStore(); // the capture goes on into the new store
    } else if (!m_switchPending && m_store.hasStore()) {
        ensureCapture();
    }
    emit stateChanged(m_line);
    return true;
}

void LineRecorder::sourceChanged()
{
    if (m_state != State::Recording)
        return;
    switchStore(); // the capture starts again once the new store is ready
}

} // namespace orvalo
