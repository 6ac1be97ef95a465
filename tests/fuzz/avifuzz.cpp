// Fuzz target: opening and reading an AVI recording as the AVI player does:
// the header and index read at opening (or the whole file read through when
// the index is missing), pictures in order, and seeks by frame number. The
// reader opens files by name, so each input is written to a scratch ".avi"
// file. Its first twelve bytes are set to an AVI's "RIFF....AVI " so that
// every input is read as AVI and never as a playlist that names other files.
#include "playback/avireader.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET); // demuxers and decoders complain loudly about bad data
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path =
        QDir::tempPath() + QStringLiteral("/orvalo-avifuzz-%1.avi").arg(getpid());
    if (size < 12)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    bytes.replace(0, 4, "RIFF");
    bytes.replace(8, 4, "AVI ");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            return 0;
    }
    av_log_set_level(AV_LOG_QUIET); // also when the corpus replay runs this

    orvalo::AviReader reader;
    orvalo::Error error;
    int asked = 0;
    // Stops a read-through after a while, as closing the player would.
    const auto cancelled = [&asked] { return ++asked > 10000; };
    if (reader.open(path, cancelled, &error)) {
        orvalo::AviPicture picture;
        for (int i = 0; i < 4 && reader.next(&picture, &error); ++i) {
        }
        const std::int64_t count = reader.frameCount();
        for (const std::int64_t frame : {count - 1, count / 2, std::int64_t(0), count + 5})
            reader.seek(frame, &picture, &error);
        reader.next(&picture, &error);
    }
    QFile::remove(path);
    return 0;
}
