#include "surveillance/linestore.h"

#include "core/datetimetext.h"
#include "device/capturedevice.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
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

LineStore::LineStore(int line, Compress compress, Restart restart, Clock clock)
    : m_line(line), m_compress(std::move(compress)), m_restart(std::move(restart)),
      m_clock(std::move(clock))
{}

LineStore::LineStore(int line, CaptureDevice* device)
    : LineStore(
          line, [device](std::span<const std::uint8_t> bmp) { return device->CompressFrame(bmp); },
          [device] { device->RestartCompression(); })
{
    m_compressArrived = [device](const ArrivedFrame& frame) {
        return device->CompressFrame(frame);
    };
}

FrameStoreWriter LineStore::createFrameStore(const QString& folder, int line, Error* error)
{
    FrameStoreWriter store;
    std::string failure;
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
        const ErrorCode code = store.lastFailureWasDiskFull() ? ErrorCode::DiskFull
                               : !QFileInfo(dir).isWritable() ? ErrorCode::AccessDenied
                                                              : ErrorCode::StoreFailed;
        const QString why =
            failure.empty() ? QStringLiteral("没有可用的文件名") : QString::fromStdString(failure);
        *error = {code, QStringLiteral("无法在 %1 建立录像库（%2）").arg(dir, why)};
    }
    return {};
}

FrameStoreWriter LineStore::adoptStore(FrameStoreWriter store)
{
    std::scoped_lock lock(m_mutex);
    std::swap(store, m_store);
    ++m_generation;
    if (m_store.isOpen()) {
        m_wallBase = QDateTime::currentDateTime();
        m_uptimeBase = m_clock();
        m_restartDue = true; // the store's first record is a key frame
    }
    m_lastError.clear();
    return store;
}

FrameStoreWriter LineStore::takeStore()
{
    return adoptStore({});
}

bool LineStore::OpenFrameStore(const QString& folder, QString* error)
{
    Error failure;
    FrameStoreWriter next = createFrameStore(folder, m_line, &failure);
    const bool made = next.isOpen();
    adoptStore(std::move(next)).close();
    if (!made) {
        std::scoped_lock lock(m_mutex);
        m_lastError = failure.text;
    }
    if (!made && error)
        *error = failure.text;
    return made;
}

void LineStore::CloseFrameStore()
{
    takeStore().close();
}

QString LineStore::storePath() const
{
    std::scoped_lock lock(m_mutex);
    return QFile::decodeName(QByteArray::fromStdString(m_store.path()));
}

bool LineStore::hasStore() const
{
    std::scoped_lock lock(m_mutex);
    return m_store.isOpen();
}

void LineStore::setFailureHandler(FailureHandler handler)
{
    std::scoped_lock lock(m_mutex);
    m_failed = std::move(handler);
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
    std::scoped_lock lock(m_mutex);
    return m_store.isOpen() && m_throttle.wouldAccept(m_clock(), m_framePeriod.load());
}

bool LineStore::storeWith(const std::function<QByteArray()>& compress)
{
    std::int64_t slot = 0;
    std::uint64_t generation = 0;
    bool restart = false;
    {
        std::scoped_lock lock(m_mutex);
        if (!m_store.isOpen())
            return false;
        const std::optional<std::int64_t> accepted =
            m_throttle.accept(m_clock(), m_framePeriod.load());
        if (!accepted)
            return false;
        slot = *accepted;
        generation = m_generation;
        restart = std::exchange(m_restartDue, false);
    }
    if (restart)
        m_restart();
    const QByteArray record = compress();

    FrameStoreWriter failedStore;
    FailureHandler tell;
    Error failure;
    {
        std::scoped_lock lock(m_mutex);
        if (generation != m_generation || !m_store.isOpen()) {
            m_restartDue = true;
            return false;
        }
        if (record.isEmpty()) {
            // Nothing is stored: a record that does not decode would break
            // playback from here on. The compressor starts again with a key frame.
            m_lastError = QStringLiteral("压缩画面失败");
            m_restartDue = true;
            return false;
        }
        const QDateTime time = m_wallBase.addMSecs(slot - m_uptimeBase);
        std::string why;
        if (m_store.append({reinterpret_cast<const std::uint8_t*>(record.constData()),
                            std::size_t(record.size())},
                           time.toString(QString::fromLatin1(kFrameStoreTimeFormat)).toStdString(),
                           &why))
            return true;
        // The store is given up: what it holds stays readable, and the line
        // says so instead of pretending to record.
        failure = {m_store.lastFailureWasDiskFull() ? ErrorCode::DiskFull : ErrorCode::StoreFailed,
                   QStringLiteral("录像库写入失败（%1）").arg(QString::fromStdString(why))};
        m_lastError = failure.text;
        std::swap(failedStore, m_store);
        ++m_generation;
        m_restartDue = true; // the next record must not depend on one that was lost
        tell = m_failed;
    }
    failedStore.close();
    if (tell)
        tell(failure);
    return false;
}

std::int64_t LineStore::LastStoredAt() const
{
    std::scoped_lock lock(m_mutex);
    return m_throttle.lastTaken();
}

void LineStore::setLastStoredAt(std::int64_t uptime)
{
    std::scoped_lock lock(m_mutex);
    m_throttle.setLastTaken(uptime);
}

QString LineStore::lastError() const
{
    std::scoped_lock lock(m_mutex);
    return m_lastError;
}

} // namespace orvalo
