// Plays PCM sounds on the desktop's sound server (PulseAudio, or PipeWire's
// PulseAudio service) without ever waiting for it.
//
// One connection and one thread of libpulse's threaded main loop serve all
// the sounds of a player: each sound is a stream that is fed as the server
// asks for data, drained and let go by the loop's callbacks. Nothing the
// caller does waits on the server: starting a sound only hands it to the
// loop, and destroying the player cuts off what still sounds and stops the
// loop thread, which runs nothing but short callbacks. A stream that has
// not drained by its own length plus a margin (a stuck server) is let go
// all the same. Without a sound server the sounds are not heard, and the
// next sound tries to connect again.
#pragma once

#include <QByteArray>

#include <memory>

namespace orvalo {

// The layout of PCM samples: 8-bit unsigned or 16-bit signed little-endian,
// interleaved channels.
struct PcmFormat {
    enum Sample { UInt8, Int16 };
    int sampleRate = 0;
    int channels = 0;
    Sample sample = Int16;
    bool operator==(const PcmFormat&) const = default;
};

class PulsePlayer {
public:
    PulsePlayer();
    ~PulsePlayer();
    PulsePlayer(const PulsePlayer&) = delete;
    PulsePlayer& operator=(const PulsePlayer&) = delete;

    // Starts `samples` (8-bit unsigned or 16-bit signed PCM, 1 or 2
    // channels) and returns at once. Any thread.
    void play(const PcmFormat& format, const QByteArray& samples);

    // Sounds handed to play that have not ended or been given up. Any thread.
    int playing() const;

    struct Loop; // the main loop, its connection and the sounds on it

private:
    std::unique_ptr<Loop> m_loop;
};

} // namespace orvalo
