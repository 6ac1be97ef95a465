// Reads a frame store back through the reader playback uses and reports
// what a store must hold: IDs 1 ... N, times in the writer's form and in
// order, records that all decode in sequence, and a first record that
// decodes on its own.
#pragma once

#include "store/framecodec.h"
#include "store/framestore.h"
#include "store/storereader.h"

#include <QFile>
#include <QString>

#include <memory>

namespace orvalo::test {

struct StoreReport {
    QString error; // empty when the store opened and was read through
    std::int64_t records = 0;
    bool idsInOrder = true;     // record k has ID k
    std::int64_t minGapMs = -1; // least time between consecutive records
    std::int64_t spanMs = 0;    // first to last record
    int undecodable = 0;        // records that do not decode in sequence
    bool firstIsKeyFrame = false;
    bool firstDecodesAlone = false;
};

// Record IDs of a store as the program's reader sees them: the lowest and
// the highest, both 0 for an empty store; false with `error`.
inline bool storeBounds(const QString& path, std::int64_t* first, std::int64_t* last,
                        Error* error = nullptr)
{
    const std::unique_ptr<StoreReader> reader =
        openStoreReader(QFile::encodeName(path).toStdString(), error);
    return reader && reader->bounds(first, last, error);
}

// Records in the store at `path` (its IDs run 1 ... N without gaps); -1 when
// it cannot be read.
inline std::int64_t storedRecords(const QString& path)
{
    std::int64_t first = 0, last = 0;
    if (!storeBounds(path, &first, &last))
        return -1;
    return last > 0 ? last - first + 1 : 0;
}

// How many records' Time text is not in the writer's form (kFrameStoreTimeFormat):
// what playback reads is checked through the reader, the exact text here.
inline std::int64_t badTimeTexts(const QString& path, QString* error)
{
    SqliteDatabase db;
    Error why;
    SqliteStatement count;
    bool row = false;
    if (!db.openToRead(QFile::encodeName(path).toStdString(), &why) ||
        !(count = db.prepare("SELECT count(*) FROM D WHERE length(Time) != 23 OR Time NOT GLOB "
                             "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] "
                             "[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]'",
                             &why))
             .isValid() ||
        !count.step(&row, &why) || !row) {
        *error = why.text;
        return -1;
    }
    return count.columnInt64(0);
}

inline StoreReport checkStore(const QString& path)
{
    StoreReport report;
    Error error;
    const std::unique_ptr<StoreReader> reader =
        openStoreReader(QFile::encodeName(path).toStdString(), &error);
    std::int64_t firstId = 0, lastId = 0;
    if (!reader || !reader->bounds(&firstId, &lastId, &error)) {
        report.error = error.text;
        return report;
    }
    if (lastId > 0 && firstId != 1)
        report.idsInOrder = false;
    report.records = lastId > 0 ? lastId - firstId + 1 : 0;
    if (const std::int64_t bad = badTimeTexts(path, &report.error); bad > 0)
        report.error = QStringLiteral("%1 records with a time not in the form %2")
                           .arg(bad)
                           .arg(QString::fromLatin1(kFrameStoreTimeFormat));
    FrameRecordDecoder sequence;
    std::int64_t first = 0;
    std::int64_t previous = 0;
    for (std::int64_t id = firstId; id <= lastId && lastId > 0; ++id) {
        StoreRecord record;
        if (reader->read(id, &record, &error) != ReadStatus::Ok) {
            report.idsInOrder = false;
            report.error = error.text;
            return report;
        }
        if (!record.hasTime)
            report.error = QStringLiteral("record %1: no readable time").arg(id);
        if (id == firstId) {
            first = record.timeMs;
            const auto parsed = parseFrameRecord(record.pic, nullptr);
            report.firstIsKeyFrame = parsed && recordIsKeyFrame(*parsed);
            FrameRecordDecoder alone;
            BgrPicture picture;
            report.firstDecodesAlone = alone.decode(record.pic, picture, nullptr);
        } else {
            const std::int64_t gap = record.timeMs - previous;
            if (report.minGapMs < 0 || gap < report.minGapMs)
                report.minGapMs = gap;
        }
        previous = record.timeMs;
        BgrPicture picture;
        if (!sequence.decode(record.pic, picture, nullptr))
            ++report.undecodable;
    }
    if (report.records > 0)
        report.spanMs = previous - first;
    return report;
}

} // namespace orvalo::test
