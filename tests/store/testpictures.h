// Test pictures made by the ffmpeg command line from its lavfi sources, and
// the picture comparison the codec tests share.
#pragma once

#include "media/bitmap.h"

#include <QProcess>
#include <QStringList>

#include <cmath>
#include <vector>

namespace orvalo::test {

// `count` top-down BGR24 pictures of the lavfi source `source` (for example
// "testsrc2=size=640x480:rate=15"); empty when ffmpeg is missing or fails.
inline std::vector<BgrPicture> lavfiPictures(const QString& source, int width, int height,
                                             int count)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-f", "lavfi", "-i", source, "-frames:v", QString::number(count),
                  "-pix_fmt", "bgr24", "-f", "rawvideo", "-"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    const qsizetype size = qsizetype(width) * height * 3;
    std::vector<BgrPicture> pictures;
    for (qsizetype at = 0; at + size <= bytes.size(); at += size) {
        BgrPicture picture;
        picture.width = width;
        picture.height = height;
        picture.pixels.assign(bytes.begin() + at, bytes.begin() + at + size);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// Peak signal-to-noise ratio in dB of two views of the same size (99 when equal).
inline double psnr(const PixelRows& a, const PixelRows& b)
{
    if (a.width != b.width || a.height != b.height)
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height; ++y) {
        const std::uint8_t* ra = a.top + y * a.stride;
        const std::uint8_t* rb = b.top + y * b.stride;
        for (int x = 0; x < a.width * 3; ++x) {
            const double d = double(ra[x]) - double(rb[x]);
            sum += d * d;
        }
    }
    const double mse = sum / (double(a.width) * a.height * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace orvalo::test
