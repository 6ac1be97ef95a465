#include "surveillance/linestore.h"

#include "device/capturedevice.h"
#include "core/datetimetext.h"

#include <QFile>

#include <chrono>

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

LineStore::LineStore(int line, Compress compress, Restart restart)
    : m_line(line), m_compress(std::move(compress)), m_restart(std::move(restart))
{}

LineStore::LineStore(int line, CaptureDevice* device)
    : LineStore(
          line, [device](std::span<const std::uint8_t> bmp) { return device->CompressFrame(bmp); },
          [device] { device->RestartCompression(); })
{}

bool LineStore::OpenFrameStore(const QString& folder, QString* error)
{
    // The file is made outside the lock; frames keep going to the old store
    // meanwhile.
    FrameStoreWriter next;
    std::string failure;
    bool made = false;
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // A name no file has; the file is created exclusively, so a name taken
    // in between is tried again with another random part.
    for (int attempt = 0; attempt < kNameAttempts && !made; ++attempt) {
        const QString path = uniqueTimestampedPath(dir, m_line, QStringLiteral("Av"));
        if (path.isEmpty())
            break;
        made = next.create(QFile::encodeName(path).toStdString(), &failure);
    }
    QString why = QString::fromStdString(failure);
    if (!made && why.isEmpty())
        why = QStringLiteral("没有可用的文件名");
    FrameStoreWriter previous;
    {
        std::scoped_lock lock(m_mutex);
        std::swap(previous, m_store);
        if (made) {
            std::swap(m_store, next);
            m_wallBase = QDateTime::currentDateTime();
            m_uptimeBase = uptimeMs();
            m_restart(); // the store's first record is a key frame
        }
        m_lastError = made ? QString() : why;
    }
    previous.close(); // outside the lock: folding the WAL back takes a moment
    if (!made && error)
        *error = why;
    return made;
}

void LineStore::CloseFrameStore()
{
    FrameStoreWriter previous;
    {
        std::scoped_lock lock(m_mutex);
        std::swap(previous, m_store);
    }
    previous.close();
}

QString LineStore::storePath() const
{
    std::scoped_lock lock(m_mutex);
    return QFile::decodeName(QByteArray::fromStdString(m_store.path()));
}

bool LineStore::StoreFrame(std::span<const std::uint8_t> bmp)
{
    std::scoped_lock lock(m_mutex);
    if (!m_store.isOpen())
        return false;
    const std::optional<std::int64_t> slot = m_throttle.accept(uptimeMs(), m_framePeriod.load());
    if (!slot)
        return false;
    const QByteArray record = m_compress(bmp);
    if (record.isEmpty()) {
        // Nothing is stored: a record that does not decode would break
        // playback from here on. The compressor starts again with a key frame.
        m_lastError = QStringLiteral("压缩画面失败");
        return false;
    }
    const QDateTime time = m_wallBase.addMSecs(*slot - m_uptimeBase);
    std::string why;
    if (!m_store.append(
            {reinterpret_cast<const std::uint8_t*>(record.constData()), std::size_t(record.size())},
            time.toString(QString::fromLatin1(kFrameStoreTimeFormat)).toStdString(), &why)) {
        m_lastError = QString::fromStdString(why);
        // The next record must not depend on one that was lost.
        m_restart();
        return false;
    }
    return true;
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
