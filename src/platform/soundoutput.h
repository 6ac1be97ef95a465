// Sound output: built-in WAV sounds and sound files (MP3 alarms), each played
// once without waiting, on the desktop's sound server.
//
// WAV sounds go to the PulseAudio server (or PipeWire's PulseAudio service)
// through its simple API, each on a short-lived thread of its own that
// writes the samples and waits for them to drain; so a sound can be started
// from any thread and never holds up the caller. Sound files are decoded and
// played by Qt Multimedia's media player.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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
    int wavPlaying() const { return m_wavPlaying.load(); }

    // Starts playing a sound file (MP3, WAV, ...) once; a file already playing
    // is stopped first. False when the file does not exist. UI thread.
    bool playFile(const QString& path);

    // Whether a file started by playFile is still sounding. Any thread.
    bool filePlaying() const { return m_filePlaying.load(); }

private:
    // Threads of the WAV sounds; guarded by m_threadsLock (any thread).
    QMutex m_threadsLock;
    std::vector<std::thread> m_threads;
    std::atomic<int> m_wavPlaying{0};
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_playerOutput = nullptr;
    // Written by the UI thread on player state changes, read by any thread.
    std::atomic<bool> m_filePlaying{false};
};

} // namespace orvalo
