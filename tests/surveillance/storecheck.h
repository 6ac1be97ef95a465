// Reads a frame store back the way playback does and reports what a store
// must hold: IDs 1 ... N, times in order, records that all decode in
// sequence, and a first record that decodes on its own.
#pragma once

#include "store/framecodec.h"
#include "store/framestore.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <span>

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

inline StoreReport checkStore(const QString& path)
{
    StoreReport report;
    FrameStoreReader reader;
    std::string error;
    if (!reader.open(QFile::encodeName(path).toStdString(), &error)) {
        report.error = QString::fromStdString(error);
        return report;
    }
    report.records = reader.count(&error);
    if (report.records < 0) {
        report.error = QString::fromStdString(error);
        return report;
    }
    FrameRecordDecoder sequence;
    QDateTime first;
    QDateTime previous;
    for (std::int64_t id = 1; id <= report.records; ++id) {
        StoredFrame frame;
        if (!reader.read(id, &frame, &error)) {
            report.idsInOrder = false;
            report.error = QString::fromStdString(error);
            return report;
        }
        const QDateTime time = QDateTime::fromString(QString::fromStdString(frame.time),
                                                     QString::fromLatin1(kFrameStoreTimeFormat));
        if (!time.isValid())
            report.error = QStringLiteral("record %1: bad time %2")
                               .arg(id)
                               .arg(QString::fromStdString(frame.time));
        if (id == 1) {
            first = time;
            std::string why;
            const auto parsed = parseFrameRecord(frame.pic, &why);
            report.firstIsKeyFrame = parsed && recordIsKeyFrame(*parsed);
            FrameRecordDecoder alone;
            BgrPicture picture;
            report.firstDecodesAlone = alone.decode(frame.pic, picture, &why);
        } else {
            const std::int64_t gap = previous.msecsTo(time);
            if (report.minGapMs < 0 || gap < report.minGapMs)
                report.minGapMs = gap;
        }
        previous = time;
        BgrPicture picture;
        std::string why;
        if (!sequence.decode(frame.pic, picture, &why))
            ++report.undecodable;
    }
    if (report.records > 0)
        report.spanMs = first.msecsTo(previous);
    return report;
}

} // namespace orvalo::test
