// StorePlayer: shows the records of one frame store in a FrameRecordView (the
// playback window's V1). The store's disk work runs on the player's worker
// thread (storeworker.h); the records come back in order and are decoded by
// the view on the UI thread: the records before the one asked for only
// decoded, that one drawn. A record that does not decode (damaged, cut
// short, empty) is skipped: the decoder goes on with the next one, and the
// next record that decodes is drawn; the picture shown stays until then.
//
// UI thread, except where a comment says otherwise.
#pragma once

#include "playback/storeworker.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QThread>

namespace orvalo {

class FrameRecordView;

class StorePlayer : public QObject {
    Q_OBJECT
public:
    explicit StorePlayer(FrameRecordView* view, QObject* parent = nullptr);
    ~StorePlayer() override; // ends the worker thread; an open store is closed

    // Opens the store at `path` (closing the one before); opened() answers.
    void open(const QString& path);
    // Shows record `id`; shown() answers. A newer request replaces an older
    // one that has not been answered yet.
    void show(qint64 id);
    void close();
    // Closes the store, then deletes the file; deleted() answers.
    void closeAndDelete(const QString& path);
    // Blanks the view (black) and forgets where its decoder stands.
    void blank();
    // Writes the picture shown, at its own size, as a new BMP file at `path`
    // (replacing a file there only with `replace`); pictureSaved answers.
    void savePicture(const QString& path, bool replace);

    const StoreInfo& info() const { return m_info; }
    bool isOpen() const { return m_info.ok && !m_info.empty; }
    qint64 shownId() const { return m_shownId; }        // 0 when none
    QSize pictureSize() const { return m_pictureSize; } // of the picture shown
    bool isShowing() const { return m_showing; }        // a request is under way

signals:
    void opened(const orvalo::StoreInfo& info);
    // Record `id` has been handled: `pictureShown` when its picture is now
    // drawn, `found` false when the store has no such record.
    // A found record whose picture is not shown did not decode: it was
    // skipped.
    void shown(qint64 id, qint64 timeMs, bool hasTime, bool pictureShown, bool found);
    // `error` is empty when the picture has been written.
    void pictureSaved(const QString& path, const QString& error);
    void deleted(const QString& path, bool ok, const QString& error);

private:
    template <typename F> void post(F&& call);
    void forgetStore();
    void onOpened(quint64 gen, const StoreInfo& info);
    void onBatch(const StoreBatch& batch);
    void onBlank(const QByteArray& record);

    FrameRecordView* m_view;
    QThread m_thread;
    StoreWorker* m_worker = nullptr;                          // lives on m_thread; deleted there
    const std::shared_ptr<std::atomic<quint64>> m_latestShow; // UI writes, worker reads
    // The newest opening's generation, 0 once the player goes; UI writes,
    // worker reads.
    const std::shared_ptr<std::atomic<quint64>> m_latestOpen =
        std::make_shared<std::atomic<quint64>>(0);

    quint64 m_gen = 0;
    quint64 m_showSerial = 0;
    StoreInfo m_info;
    // The last record the view's decoder has taken in sequence from a key
    // frame (decoded or skipped), 0 when it follows no sequence.
    qint64 m_decoderAt = 0;
    qint64 m_shownId = 0;
    QSize m_pictureSize;
    bool m_showing = false;
    QByteArray m_blank;
    bool m_blankWanted = false;
};

} // namespace orvalo
