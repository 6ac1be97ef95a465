// Sound output: built-in WAV sounds and sound files (MP3 alarms), each played
// once without waiting, on the desktop's sound server.
//
// WAV sounds go to the PulseAudio server (or PipeWire's PulseAudio service)
// through one asynchronous player (pulseplayer.h): a sound can be started
// from any thread, several may sound together, and neither starting one nor
// closing the window waits for the server. Closing cuts off what still
// sounds. Sound files are decoded and played by Qt Multimedia's media
// player, which lives in the plugin orvalo-soundfile.so (soundfileplayer.h):
// Qt Multimedia and the sound server's codec libraries are loaded when the
// first sound file plays, not when the program starts.
#pragma once

#include "platform/pulseplayer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace orvalo {

class SoundFilePlayer;

// A PCM WAV image taken apart: its format and its sample bytes.
struct WavSound {
    PcmFormat format;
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
    // is stopped first. False when the file does not exist or the player
    // plugin cannot be loaded (fileFailure() then says why). UI thread.
    bool playFile(const QString& path);

    // The user's words for the last playFile that could not play because the
    // player plugin is missing or does not load; empty otherwise. UI thread.
    QString fileFailure() const { return m_fileFailure; }

    // Whether a file started by playFile is still sounding. Any thread.
    bool filePlaying() const { return m_filePlaying.load(); }

private:
    PulsePlayer m_wav;
    std::unique_ptr<SoundFilePlayer> m_player;
    QString m_fileFailure;
    // Written by the UI thread on player state changes, read by any thread.
    std::atomic<bool> m_filePlaying{false};
};

} // namespace orvalo
