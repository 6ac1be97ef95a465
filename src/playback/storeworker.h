// The frame-store player's worker: it lives on the player's own thread and
// does all the store's disk work there: opening, reading records, closing
// and deleting. Decoding stays with the view on the UI thread (the view's
// decoder is the one that must follow the sequence).
//
// To show record k it sends the records from the nearest key frame at or
// before k up to k, in order, in batches of a few; when the view's decoder
// already stands at a record between that key frame and k, it sends only
// the records after it (for sequential play: just k). Every request carries
// a serial; a newer request makes the worker drop an older one between two
// reads, so a slider dragged across a long store costs only the last
// position.
#pragma once

#include "store/storereader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace orvalo {

struct StoreInfo {
    QString path;
    bool ok = false;    // the store could be opened
    QString error;      // why not
    bool empty = false; // it holds no record
    bool inUse = false; // empty, and another connection still writes to it
    qint64 firstId = 0;
    qint64 lastId = 0;
    qint64 firstMs = 0; // wall times (storetime.h) of the first and last record
    qint64 lastMs = 0;
    bool timesKnown = false;
    qint64 bytes = 0; // the file's size
};

// Records on their way to the view. The records run from `firstId` on
// without gaps; a record that could not be read is an empty QByteArray.
struct StoreBatch {
    quint64 gen = 0;
    quint64 serial = 0;
    qint64 targetId = 0;
    bool found = true;        // record targetId exists (else nothing to show)
    bool startsChain = false; // the first record is a key frame the view starts at
    bool final = false;       // the last batch: its last record is targetId
    qint64 firstId = 0;
    QList<QByteArray> records;
    qint64 timeMs = 0; // of targetId, in the final batch
    bool hasTime = false;
};

class StoreWorker : public QObject {
public:
    // Called on the worker's thread; each hands its news to the UI thread.
    struct Reports {
        std::function<void(quint64 gen, const StoreInfo& info)> opened;
        std::function<void(const StoreBatch& batch)> batch;
        std::function<void(const QString& path, bool ok, const QString& error)> deleted;
        std::function<void(const QByteArray& record)> blank;
        std::function<void(const QString& path, const QString& error)> saved;
    };

    // `latestShow` is the newest show request's serial, `latestOpen` the
    // newest opening's generation (both written by the UI thread): an
    // opening whose generation is no longer the newest is given up, also
    // in the middle of listing a Jet store's rows.
    StoreWorker(Reports reports, std::shared_ptr<std::atomic<quint64>> latestShow,
                std::shared_ptr<std::atomic<quint64>> latestOpen = nullptr);

    void open(quint64 gen, const QString& path);
    // `decoderAt`: the record the view's decoder last decoded cleanly in
    // sequence, 0 when unknown.
    void show(quint64 gen, quint64 serial, qint64 id, qint64 decoderAt);
    void close();
    // Closes the store, then deletes `path` (with the SQLite journal files
    // beside it).
    void closeAndDelete(const QString& path);
    // A record of a small black picture, to blank the view with.
    void makeBlank();
    // Writes the picture of record `id` at its own size as a new 24-bit BMP
    // file at `path` (store/newfile.h; an existing file is replaced only with
    // `replace`). The picture is decoded afresh from the key frame before it,
    // records that do not decode skipped, as the view decoded it.
    void savePicture(quint64 gen, qint64 id, const QString& path, bool replace);

private:
    bool stale(quint64 serial) const { return serial != m_latestShow->load(); }
    qint64 keyFrameAtOrBefore(qint64 id);
    void sendChain(quint64 serial, const StoreRecord& target, qint64 fromId, bool startsChain,
                   std::vector<std::vector<std::uint8_t>> held);

    const Reports m_reports;
    const std::shared_ptr<std::atomic<quint64>> m_latestShow;
    const std::shared_ptr<std::atomic<quint64>> m_latestOpen; // may be null
    std::unique_ptr<StoreReader> m_reader;
    quint64 m_gen = 0;
    qint64 m_firstId = 0;
};

} // namespace orvalo
