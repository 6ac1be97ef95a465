// AVI files for the player tests, made by the ffmpeg command line from its
// lavfi sources, and one cut off by a killed recorder.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

namespace orvalo::test {

// `frames` pictures of testsrc2 at `rate` per second, H.264 without
// B-frames, a key frame every 18 pictures. False when ffmpeg is missing.
inline bool makeAvi(const QString& path, int rate, int frames, const QString& size = "160x120")
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                            QString("testsrc2=size=%1:rate=%2").arg(size).arg(rate), "-frames:v",
                            QString::number(frames), "-c:v", "libx264", "-g", "18", "-bf", "0",
                            "-pix_fmt", "yuv420p", "-y", path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0 && QFile::exists(path);
}

// A recording by the program's recorder whose process was killed while it
// recorded. False when the writer did not die that way.
inline bool makeCutOffAvi(const QString& path, int frames)
{
    QProcess writer;
    writer.start(AVI_CUTOFF_WRITER, {path, QString::number(frames)});
    return writer.waitForFinished(120000) && writer.exitStatus() == QProcess::CrashExit &&
           QFile::exists(path);
}

} // namespace orvalo::test
