// Sound output: built-in WAV sounds and sound files (MP3 alarms), each played
// once without waiting, on the desktop's sound server.
//
// WAV sounds go to the PulseAudio server (or PipeWire's PulseAudio service)
// through one asynchronous player (pulseplayer.h): a sound can be started
// from any thread, several may sound together, and neither starting one nor
// closing the window waits for the server. Closing cuts off what still
// sounds. Sound files are decoded and played by Qt Multimedia's media
// player.
#pragma once

#include "platform/pulseplayer.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <optional>

class QMediaPlayer;
class QAudioOutput;

namespace orvalo {

// A PCM WAV image taken apart: its format and its sample bytes.
struct WavSound {
    QAudioFormat format;
    QByteArray samples;
};

// Reads a RIFF/WAVE image holding PCM samples of 8 or 16 bits, 1 or 2
// channels; empty for anything else (or a truncated image).
std::optional<WavSound> parseWav(const QByteArray& image);

class SoundOutput : public QObject {
    Q_OBJECT
public:
    explicit SoundOutput(QObject* parent = nullptr);
    ~SoundOutput() override;

    // Starts playing the WAV image and returns at once; several sounds may
    // play together. False when the image is not a PCM WAV. A sound server
    // that cannot be reached plays nothing. Any thread.
    bool playWav(const QByteArray& image);

    // Sounds started by playWav that have not finished yet. Any thread.
    int wavPlaying() const { return m_wav.playing(); }

    // Starts playing a sound file (MP3, WAV, ...) once; a file already playing
    // is stopped first. False when the file does not exist. UI thread.
    bool playFile(const QString& path);

    // Whether a file started by playFile is still sounding. Any thread.
    bool filePlaying() const { return m_filePlaying.load(); }

private:
    PulsePlayer m_wav;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_playerOutput = nullptr;
    // Written by the UI thread on player state changes, read by any thread.
    std::atomic<bool> m_filePlaying{false};
};

} // namespace orvalo
