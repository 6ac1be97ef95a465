#include "playback/storeworker.h"
#include "core/errortext.h"

#include "media/bitmap.h"
#include "store/framecodec.h"
#include "store/framerecord.h"
#include "store/newfile.h"

#include <QFile>
#include <QFileInfo>

#include <deque>

namespace orvalo {

namespace {

constexpr int kBatchRecords = 16;
// Records kept while looking back for a key frame; beyond this they are
// read again on the way forward, so memory stays flat.
constexpr std::size_t kMaxHeldBytes = 16u << 20;

QByteArray bytesOf(const std::vector<std::uint8_t>& pic)
{
    return QByteArray(reinterpret_cast<const char*>(pic.data()), qsizetype(pic.size()));
}

bool isKeyFrame(const std::vector<std::uint8_t>& pic)
{
    const std::optional<FrameRecord> record = parseFrameRecord(pic, nullptr);
    return record && recordIsKeyFrame(*record);
}

} // namespace

StoreWorker::StoreWorker(Reports reports, std::shared_ptr<std::atomic<quint64>> latestShow,
                         std::shared_ptr<std::atomic<quint64>> latestOpen)
    : m_reports(std::move(reports)), m_latestShow(std::move(latestShow)),
      m_latestOpen(std::move(latestOpen))
{}

void StoreWorker::open(quint64 gen, const QString& path)
{
    m_reader.reset();
    m_gen = gen;
    StoreInfo info;
    info.path = path;
    info.bytes = QFileInfo(path).size();
    Error error;
    const auto givenUp = [latest = m_latestOpen, gen] { return latest && latest->load() != gen; };
    std::unique_ptr<StoreReader> reader =
        openStoreReader(QFile::encodeName(path).toStdString(), &error, givenUp);
    if (givenUp())
        return; // a newer opening, or the player is going: nobody waits for this one
    std::int64_t first = 0, last = 0;
    if (!reader || !reader->bounds(&first, &last, &error)) {
        info.error = error.text;
        m_reports.opened(gen, info);
        return;
    }
    info.ok = true;
    info.firstId = first;
    info.lastId = last;
    info.empty = last <= 0;
    if (info.empty) {
        // Closed first, so that only another connection keeps the log.
        const bool sqlite = reader->format() == StoreFormat::Sqlite;
        reader.reset();
        info.inUse = sqlite && storeInUse(QFile::encodeName(path).toStdString());
        m_reports.opened(gen, info);
        return;
    }
    bool firstKnown = false, lastKnown = false;
    std::int64_t firstMs = 0, lastMs = 0;
    reader->readTime(first, &firstMs, &firstKnown, &error);
    reader->readTime(last, &lastMs, &lastKnown, &error);
    info.firstMs = firstMs;
    info.lastMs = lastMs;
    info.timesKnown = firstKnown && lastKnown;
    m_reader = std::move(reader);
    m_firstId = first;
    m_reports.opened(gen, info);
}

void StoreWorker::close()
{
    m_reader.reset();
}

void StoreWorker::closeAndDelete(const QString& path)
{
    m_reader.reset();
    QFile file(path);
    const bool ok = file.remove();
    if (ok) {
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
    m_reports.deleted(path, ok, ok ? QString() : qtSystemErrorText(file.errorString()));
}

void StoreWorker::makeBlank()
{
    std::vector<std::uint8_t> bmp = makeBmp(16, 16); // zeroed pixels: black
    FrameCompressor compressor;
    Error error;
    const std::vector<std::uint8_t> record = compressor.compress(bmp, &error);
    if (!record.empty())
        m_reports.blank(bytesOf(record));
}

qint64 StoreWorker::keyFrameAtOrBefore(qint64 id)
{
    Error error;
    for (qint64 j = id; j > m_firstId; --j) {
        StoreRecord record;
        if (m_reader->read(j, &record, &error) == ReadStatus::Ok && isKeyFrame(record.pic))
            return j;
    }
    return m_firstId;
}

void StoreWorker::savePicture(quint64 gen, qint64 id, const QString& path, bool replace)
{
    if (gen != m_gen || !m_reader || id < m_firstId) {
        m_reports.saved(path, QStringLiteral("还没有可保存的画面"));
        return;
    }
    FrameRecordDecoder decoder;
    BgrPicture picture;
    Error error;
    bool decoded = false;
    for (qint64 k = keyFrameAtOrBefore(id); k <= id; ++k) {
        StoreRecord record;
        if (m_reader->read(k, &record, &error) != ReadStatus::Ok)
            continue;
        if (k < id)
            decoder.decodeFrame(record.pic, &error); // one that fails is skipped
        else
            decoded = decoder.decode(record.pic, picture, &error);
    }
    if (!decoded) {
        m_reports.saved(path, error.text);
        return;
    }
    const std::vector<std::uint8_t> bmp = encodeBmp24(picture.view());
    const bool ok = writeNewFile(QFile::encodeName(path).toStdString(), bmp, replace, &error);
    m_reports.saved(path, ok ? QString() : error.text);
}

void StoreWorker::show(quint64 gen, quint64 serial, qint64 id, qint64 decoderAt)
{
    if (stale(serial))
        return;
    StoreBatch missing;
    missing.gen = gen;
    missing.serial = serial;
    missing.targetId = id;
    missing.found = false;
    missing.final = true;
    StoreRecord target;
    Error error;
    if (gen != m_gen || !m_reader || m_reader->read(id, &target, &error) != ReadStatus::Ok) {
        m_reports.batch(missing);
        return;
    }
    // Back from the target to a key frame, or to the record the view's
    // decoder stands at.
    std::deque<std::vector<std::uint8_t>> held{target.pic};
    std::size_t heldBytes = target.pic.size();
    bool dropped = false;
    qint64 from = id;
    bool startsChain = true;
    if (decoderAt == id - 1 && decoderAt >= m_firstId) {
        startsChain = false;
    } else if (!isKeyFrame(target.pic)) {
        for (qint64 j = id - 1;; --j) {
            if (j < m_firstId) { // no key frame before it at all: from the first record
                from = m_firstId;
                break;
            }
            if (j == decoderAt) { // the decoder stands on the way: go on from there
                from = j + 1;
                startsChain = false;
                break;
            }
            if (stale(serial))
                return;
            StoreRecord record;
            m_reader->read(j, &record, &error); // a record that fails stays empty
            from = j;
            if (!dropped && heldBytes + record.pic.size() <= kMaxHeldBytes) {
                heldBytes += record.pic.size();
                held.push_front(std::move(record.pic));
            } else if (!dropped) {
                dropped = true;
                held.clear();
            }
            if (isKeyFrame(dropped ? record.pic : held.front()))
                break;
        }
    }
    std::vector<std::vector<std::uint8_t>> kept;
    if (!dropped) {
        // held runs from `from` (or later, when the decoder's record was hit) to id.
        const std::size_t skip = held.size() - std::size_t(id - from + 1);
        kept.assign(std::make_move_iterator(held.begin() + std::ptrdiff_t(skip)),
                    std::make_move_iterator(held.end()));
    }
    sendChain(serial, target, from, startsChain, std::move(kept));
}

// Sends records `fromId` ... target.id in batches; `held`, when not empty,
// holds them all already.
void StoreWorker::sendChain(quint64 serial, const StoreRecord& target, qint64 fromId,
                            bool startsChain, std::vector<std::vector<std::uint8_t>> held)
{
    StoreBatch batch;
    batch.gen = m_gen;
    batch.serial = serial;
    batch.targetId = target.id;
    batch.startsChain = startsChain;
    batch.firstId = fromId;
    Error error;
    for (qint64 k = fromId; k <= target.id; ++k) {
        if (stale(serial))
            return;
        const std::size_t index = std::size_t(k - fromId);
        if (k == target.id) {
            batch.records.append(bytesOf(target.pic));
        } else if (index < held.size()) {
            batch.records.append(bytesOf(held[index]));
        } else {
            StoreRecord record;
            m_reader->read(k, &record, &error);
            batch.records.append(bytesOf(record.pic));
        }
        if (k == target.id) {
            batch.final = true;
            batch.timeMs = target.timeMs;
            batch.hasTime = target.hasTime;
        }
        if (batch.records.size() == kBatchRecords || batch.final) {
            m_reports.batch(batch);
            batch.startsChain = false;
            batch.firstId = k + 1;
            batch.records.clear();
        }
    }
}

} // namespace orvalo
