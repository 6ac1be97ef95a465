// Records an AVI with the program's recorder and dies by SIGKILL before the
// recording is finished, as a killed process or a full disk leaves it: no
// index and no frame count in the header.
//   avi_cutoff_writer OUT.avi FRAMES
#include "device/avirecorder.h"
#include "media/ffmpeg.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    const int frames = std::atoi(argv[2]);
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    orvalo::Error error;
    auto recorder =
        orvalo::AviRecorder::create(QString::fromLocal8Bit(argv[1]), orvalo::VideoCodecChoice::H264,
                                    kWidth, kHeight, 100, &error);
    if (!recorder) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text));
        return 1;
    }
    // Noise over a moving bar: every picture is large, so the file grows
    // with each one.
    std::mt19937 random(7);
    orvalo::AvFramePtr frame = orvalo::makeFrame();
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = AV_PIX_FMT_BGR24;
    if (!frame || av_frame_get_buffer(frame.get(), 0) < 0)
        return 1;
    for (int k = 0; k < frames; ++k) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* p = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0] + x * 3;
                const bool bar = (x - k * 7) % kWidth < 40 && (x - k * 7) % kWidth >= 0;
                const std::uint8_t noise = std::uint8_t(random() & 0x3f);
                p[0] = std::uint8_t(bar ? 200 : noise);
                p[1] = std::uint8_t(noise + y / 2);
                p[2] = std::uint8_t(bar ? 60 : noise + x / 3);
            }
        }
        if (!recorder->write(frame.get(), k, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error.text));
            return 1;
        }
    }
    std::raise(SIGKILL); // the recording is never finished
    return 0;
}
