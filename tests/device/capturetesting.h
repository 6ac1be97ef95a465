// Helpers of the CaptureDevice tests: waiting with the event loop running,
// choosing sources, and asking ffprobe about a recording.
#pragma once

#include "support/testwaits.h"
#include "core/error.h"

#include <QSignalSpy>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <optional>

namespace orvalo::test {

// The extra sources of the next DeviceCount / SetDeviceIndex.
inline void setSources(const QString& sources)
{
    qputenv("ORVALO_SOURCES", sources.toUtf8());
}

// Waits for the captureStarted (or fileFinished) of `path` among the
// signals `spy` has seen; the error it carried, or nothing on time-out.
inline std::optional<Error> waitForSignalOf(QSignalSpy& spy, const QString& path, int ms = 10000)
{
    std::optional<Error> seen;
    waitUntil(
        [&] {
            for (const QList<QVariant>& args : spy)
                if (args.at(0).toString() == path)
                    seen = args.at(1).value<Error>();
            return seen.has_value();
        },
        ms);
    return seen;
}

struct ProbeResult {
    QString codec;
    int frames = -1;
    double duration = -1;
    bool decodesClean = false;
    bool hasIndex = false;
};

inline ProbeResult probeAvi(const QString& path)
{
    ProbeResult result;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 "stream=codec_name,nb_read_frames:format=duration", "-of", "default=nw=1", path});
    if (!probe.waitForFinished(60000))
        return result;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        if (line.startsWith("codec_name="))
            result.codec = QString::fromLatin1(line.mid(11));
        else if (line.startsWith("nb_read_frames="))
            result.frames = line.mid(15).toInt();
        else if (line.startsWith("duration="))
            result.duration = line.mid(9).toDouble();
    }
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "null", "-"});
    result.decodesClean = decode.waitForFinished(60000) && decode.exitCode() == 0 &&
                          decode.readAllStandardError().trimmed().isEmpty();
    QFile file(path);
    // The AVI index is the "idx1" chunk after the "movi" list.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const qsizetype movi = bytes.indexOf("movi");
        result.hasIndex = movi > 0 && bytes.indexOf("idx1", movi) > movi;
    }
    return result;
}

} // namespace orvalo::test
