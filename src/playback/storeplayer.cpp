#include "playback/storeplayer.h"

#include "playback/framerecordview.h"
#include "store/framerecord.h"

namespace orvalo {

StorePlayer::StorePlayer(FrameRecordView* view, QObject* parent)
    : QObject(parent), m_view(view), m_latestShow(std::make_shared<std::atomic<quint64>>(0))
{
    m_thread.setObjectName(QStringLiteral("StorePlayer"));
    QPointer<StorePlayer> self(this);
    auto toUi = [self](auto call) {
        QMetaObject::invokeMethod(
            self,
            [self, call] {
                if (self)
                    call(self.data());
            },
            Qt::QueuedConnection);
    };
    StoreWorker::Reports reports;
    reports.opened = [toUi](quint64 gen, const StoreInfo& info) {
        toUi([gen, info](StorePlayer* p) { p->onOpened(gen, info); });
    };
    reports.batch = [toUi](const StoreBatch& batch) {
        toUi([batch](StorePlayer* p) { p->onBatch(batch); });
    };
    reports.deleted = [toUi](const QString& path, bool ok, const QString& error) {
        toUi([path, ok, error](StorePlayer* p) { emit p->deleted(path, ok, error); });
    };
    reports.blank = [toUi](const QByteArray& record) {
        toUi([record](StorePlayer* p) { p->onBlank(record); });
    };
    reports.saved = [toUi](const QString& path, const QString& error) {
        toUi([path, error](StorePlayer* p) { emit p->pictureSaved(path, error); });
    };
    m_worker = new StoreWorker(std::move(reports), m_latestShow, m_latestOpen);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

StorePlayer::~StorePlayer()
{
    // A walk through the store stops at its next read; the worker (and the
    // store it holds) is deleted on its thread as the thread finishes.
    m_latestShow->fetch_add(1);
    // An opening under way (a large Jet store's listing) gives up at its
    // next row.
    m_latestOpen->store(0);
    m_worker->deleteLater();
    m_thread.quit();
    m_thread.wait();
}

template <typename F> void StorePlayer::post(F&& call)
{
    QMetaObject::invokeMethod(m_worker, std::forward<F>(call), Qt::QueuedConnection);
}

void StorePlayer::open(const QString& path)
{
    const quint64 gen = ++m_gen;
    m_latestShow->fetch_add(1); // drops a walk through the previous store
    m_latestOpen->store(gen);   // and an opening of the previous store
    m_info = StoreInfo{};
    m_info.path = path;
    m_shownId = 0;
    m_showing = false;
    m_decoderAt = 0; // the view's decoder follows the previous store
    StoreWorker* worker = m_worker;
    post([worker, gen, path] { worker->open(gen, path); });
}

void StorePlayer::onOpened(quint64 gen, const StoreInfo& info)
{
    if (gen != m_gen)
        return;
    m_info = info;
    emit opened(info);
}

void StorePlayer::show(qint64 id)
{
    const quint64 serial = ++m_showSerial;
    m_latestShow->store(serial);
    m_showing = true;
    StoreWorker* worker = m_worker;
    const quint64 gen = m_gen;
    const qint64 decoderAt = m_decoderAt;
    post([worker, gen, serial, id, decoderAt] { worker->show(gen, serial, id, decoderAt); });
}

void StorePlayer::onBatch(const StoreBatch& batch)
{
    if (batch.gen != m_gen || batch.serial != m_showSerial)
        return; // a newer request has replaced it
    if (!batch.found) {
        m_showing = false;
        emit shown(batch.targetId, 0, false, false, false);
        return;
    }
    // The batch goes on from where the view's decoder stands, or starts at a
    // key frame; otherwise the decoder is not where the records assume.
    const bool onTrack = batch.startsChain || (m_decoderAt > 0 && batch.firstId == m_decoderAt + 1);
    bool pictureShown = false;
    qint64 id = batch.firstId;
    for (qsizetype i = 0; i < batch.records.size(); ++i, ++id) {
        const bool target = batch.final && i == batch.records.size() - 1;
        // A record that does not decode is skipped; the decoder keeps its
        // state and the sequence goes on with the next record.
        if (target && onTrack) {
            pictureShown = m_view->ShowCompressedFrame(batch.records[i]);
            const QByteArray& bytes = batch.records[i];
            const auto record =
                parseFrameRecord({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  std::size_t(bytes.size())},
                                 nullptr);
            if (pictureShown && record)
                m_pictureSize = QSize(record->width, record->height);
        } else {
            m_view->DecodeCompressedFrame(batch.records[i]);
        }
    }
    m_decoderAt = onTrack ? id - 1 : 0;
    if (!batch.final)
        return;
    m_showing = false;
    if (pictureShown)
        m_shownId = batch.targetId;
    emit shown(batch.targetId, batch.timeMs, batch.hasTime, pictureShown, true);
}

// Answers still on their way from the old store are dropped, and a walk
// through it stops at its next read.
void StorePlayer::forgetStore()
{
    ++m_gen;
    m_decoderAt = 0;
    m_latestShow->fetch_add(1);
    m_info = StoreInfo{};
    m_showing = false;
}

void StorePlayer::close()
{
    forgetStore();
    StoreWorker* worker = m_worker;
    post([worker] { worker->close(); });
}

void StorePlayer::closeAndDelete(const QString& path)
{
    forgetStore();
    StoreWorker* worker = m_worker;
    post([worker, path] { worker->closeAndDelete(path); });
}

void StorePlayer::savePicture(const QString& path, bool replace)
{
    StoreWorker* worker = m_worker;
    const quint64 gen = m_gen;
    const qint64 id = m_shownId;
    post([worker, gen, id, path, replace] { worker->savePicture(gen, id, path, replace); });
}

void StorePlayer::blank()
{
    m_shownId = 0;
    m_pictureSize = QSize();
    m_decoderAt = 0;
    if (m_blank.isEmpty()) {
        // Made once, on the worker (an encoder), when first needed.
        if (!m_blankWanted) {
            StoreWorker* worker = m_worker;
            post([worker] { worker->makeBlank(); });
        }
        m_blankWanted = true;
        return;
    }
    m_view->ShowCompressedFrame(m_blank);
}

void StorePlayer::onBlank(const QByteArray& record)
{
    m_blank = record;
    const bool stillWanted = m_blankWanted && m_shownId == 0; // nothing shown since
    m_blankWanted = false;
    if (stillWanted)
        m_view->ShowCompressedFrame(m_blank);
}

} // namespace orvalo
