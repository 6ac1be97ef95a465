// Frame stores for tests, written the way a surveillance line writes them:
// pictures compressed in sequence into H.264 records, one record per
// picture, with times on a fixed step. Also the legacy Jet fixtures.
#pragma once

#include "media/bitmap.h"
#include "store/framecodec.h"
#include "store/framestore.h"
#include "store/storetime.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <functional>
#include <vector>

namespace orvalo::test {

inline const QString kLegacyFixtures =
    QStringLiteral(ORVALO_SOURCE_DIR "/../shared/fixtures/legacy/");
inline const QString kLegacyStore =
    kLegacyFixtures + QStringLiteral("2013年5月8日14时3分9秒--(1)57.Av");
inline const QString kLegacyEmptyStore =
    kLegacyFixtures + QStringLiteral("2013年5月8日14时--(2)33.Av");

inline bool legacyFixturesPresent()
{
    return QFile::exists(kLegacyStore) && QFile::exists(kLegacyEmptyStore);
}

// 2013-05-08 14:03:09.000, the start of the legacy store.
inline std::int64_t legacyStartMs()
{
    return daysFromCivil(2013, 5, 8) * 86'400'000 + ((14 * 60 + 3) * 60 + 9) * 1000;
}

// The decoder's pictures hashed per frame, as in the fixture's framemd5 files.
inline std::vector<QByteArray> framemd5Hashes(const QString& file)
{
    QFile in(file);
    std::vector<QByteArray> hashes;
    if (!in.open(QIODevice::ReadOnly))
        return hashes;
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        hashes.push_back(line.split(',').last().trimmed());
    }
    return hashes;
}

// MD5 of a decoded 4:2:0 picture, its planes packed without padding.
inline QByteArray yuv420Md5(const AVFrame* frame)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? (frame->width + 1) / 2 : frame->width;
        const int h = plane ? (frame->height + 1) / 2 : frame->height;
        for (int y = 0; y < h; ++y)
            md5.addData(QByteArrayView(frame->data[plane] + y * frame->linesize[plane], w));
    }
    return md5.result().toHex();
}

struct StoreSpec {
    std::int64_t startMs = legacyStartMs(); // wall time of the first record
    int stepMs = 200;
    // Extra time added before record k (0-based), for gaps.
    std::function<std::int64_t(int k)> gapBefore = {};
    // Changes the stored bytes of record k (0-based), for damaged records.
    std::function<void(int k, std::vector<std::uint8_t>& pic)> damage = {};
};

// Writes a new store at `path` holding one record per picture. The records
// before damage are what FrameCompressor gives, as a line stores them.
inline bool writeStore(const QString& path, const std::vector<BgrPicture>& pictures,
                       const StoreSpec& spec, Error* error,
                       std::vector<std::vector<std::uint8_t>>* records = nullptr)
{
    FrameStoreWriter writer;
    if (!writer.create(QFile::encodeName(path).toStdString(), error))
        return false;
    FrameCompressor compressor;
    std::int64_t time = spec.startMs;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        if (k > 0)
            time += spec.stepMs;
        if (spec.gapBefore)
            time += spec.gapBefore(int(k));
        std::vector<std::uint8_t> pic = compressor.compress(encodeBmp24(pictures[k].view()), error);
        if (pic.empty())
            return false;
        if (records)
            records->push_back(pic);
        if (spec.damage)
            spec.damage(int(k), pic);
        if (!writer.append(pic, formatStoreTime(time), error))
            return false;
    }
    writer.close();
    return true;
}

} // namespace orvalo::test
