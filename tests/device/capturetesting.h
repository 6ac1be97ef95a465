// Helpers of the CaptureDevice tests: waiting with the event loop running,
// choosing sources, and asking ffprobe about a recording.
#pragma once

#include "support/testwaits.h"
#include "core/error.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>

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

// A network camera on 127.0.0.1: ffmpeg serving testsrc2 as MJPEG over
// HTTP to one client, then ending. A device that connects before it listens
// keeps trying, as with a real camera that is still starting.
class LocalMjpegCamera {
public:
    LocalMjpegCamera()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return;
        m_url = QStringLiteral("http://127.0.0.1:%1/cam.mjpg").arg(probe.serverPort());
        probe.close();
        m_server.start(QStringLiteral("ffmpeg"),
                       {"-v", "error", "-re", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=15",
                        "-c:v", "mjpeg", "-q:v", "5", "-f", "mpjpeg", "-listen", "1", m_url});
        m_started = m_server.waitForStarted(5000);
    }
    ~LocalMjpegCamera() { stop(); }
    bool started() const { return m_started; }
    const QString& url() const { return m_url; }
    void stop()
    {
        m_server.kill();
        m_server.waitForFinished(5000);
    }

private:
    QProcess m_server;
    QString m_url;
    bool m_started = false;
};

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
