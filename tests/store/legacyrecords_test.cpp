// The records of the legacy frame store (Windows Media Video 9) decode to the
// reference pictures. The Pic fields are read with the mdb-export tool.
#include "store/framecodec.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace orvalo {
namespace {

const QString kFixtures = QStringLiteral(ORVALO_SOURCE_DIR "/../shared/fixtures/legacy/");

std::vector<QByteArray> legacyRecords()
{
    QProcess tool;
    tool.start(QStringLiteral("mdb-export"),
               {"-b", "hex", kFixtures + QStringLiteral("2013年5月8日14时3分9秒--(1)57.Av"), "D"});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    std::vector<QByteArray> records;
    static const QRegularExpression hex(QStringLiteral("\"([0-9A-F]+)\""));
    auto it = hex.globalMatch(QString::fromLatin1(tool.readAllStandardOutput()));
    while (it.hasNext())
        records.push_back(QByteArray::fromHex(it.next().captured(1).toLatin1()));
    return records;
}

std::vector<QByteArray> expectedHashes()
{
    QFile file(kFixtures + QStringLiteral("frames-yuv420p.framemd5"));
    std::vector<QByteArray> hashes;
    if (!file.open(QIODevice::ReadOnly))
        return hashes;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        hashes.push_back(line.split(',').last().trimmed());
    }
    return hashes;
}

QByteArray yuv420Md5(const AVFrame* frame)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? frame->width / 2 : frame->width;
        const int h = plane ? frame->height / 2 : frame->height;
        for (int y = 0; y < h; ++y)
            md5.addData(QByteArrayView(frame->data[plane] + y * frame->linesize[plane], w));
    }
    return md5.result().toHex();
}

TEST(LegacyRecords, DecodeToReferenceHashes)
{
    if (!QFile::exists(kFixtures + QStringLiteral("frames-yuv420p.framemd5")))
        GTEST_SKIP() << "legacy fixtures not present";
    const std::vector<QByteArray> records = legacyRecords();
    if (records.empty())
        GTEST_SKIP() << "mdb-export not available";
    const std::vector<QByteArray> hashes = expectedHashes();
    ASSERT_EQ(records.size(), 30u);
    ASSERT_EQ(hashes.size(), 30u);

    FrameRecordDecoder decoder(true);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(records[i].constData()),
            std::size_t(records[i].size()));
        const auto record = parseFrameRecord(bytes, nullptr);
        ASSERT_TRUE(record) << "record " << i;
        EXPECT_EQ(record->codec, RecordCodec::Wmv3);
        EXPECT_EQ(recordIsKeyFrame(*record), i == 0) << "record " << i;
        Error error;
        const AVFrame* frame = decoder.decodeFrame(bytes, &error);
        ASSERT_NE(frame, nullptr) << "record " << i << ": " << error.text.toStdString();
        ASSERT_EQ(frame->format, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(yuv420Md5(frame), hashes[i]) << "record " << i;
    }
}

} // namespace
} // namespace orvalo
