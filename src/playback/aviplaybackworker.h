// The AVI player's worker: it lives on the player's own thread, reads and
// decodes the recording there and paces playback with a timer of that
// thread, so that neither disk nor decoding ever holds up the UI thread.
// Every method runs on the worker's thread (the player posts them); each
// carries the generation of the file it is meant for and is ignored when
// another file has been asked for since.
#pragma once

#include "playback/avireader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace orvalo {

class AviPlaybackWorker : public QObject {
public:
    // What the worker tells the player; called on the worker's thread, so
    // each hands its news to the UI thread.
    struct Reports {
        std::function<void(quint64 gen, bool ok, const QString& error, qint64 frames,
                           AVRational rate)>
            opened;
        std::function<void(quint64 gen, const AviPicture& picture)> picture;
        std::function<void(quint64 gen, quint64 playSerial)> ended;
    };

    // `latestGeneration` is the generation the player wants now (written by
    // the UI thread); a long opening stops when it moves on. `latestSeek` is
    // the newest seek the player asked for, so that older ones are skipped.
    AviPlaybackWorker(Reports reports, std::shared_ptr<std::atomic<quint64>> latestGeneration,
                      std::shared_ptr<std::atomic<quint64>> latestSeek);

    void open(quint64 gen, const QString& path);
    void close(quint64 gen);
    // Plays on from the picture shown (from the first when at the end) at
    // `speed` times the file's own picture interval.
    void play(quint64 gen, quint64 playSerial, double speed);
    void pause(quint64 gen);
    // Pauses and shows the first picture.
    void stop(quint64 gen);
    void seek(quint64 gen, qint64 frame, quint64 seekSerial);
    void setSpeed(quint64 gen, double speed);

private:
    void tick();
    void show(const AviPicture& picture);
    void anchorAt(qint64 frame);
    double dueMs(qint64 frame) const;
    bool current(quint64 gen) const { return gen == m_gen && m_reader.isOpen(); }

    const Reports m_reports;
    const std::shared_ptr<std::atomic<quint64>> m_latestGeneration;
    const std::shared_ptr<std::atomic<quint64>> m_latestSeek;
    AviReader m_reader;
    QTimer m_timer; // paces playback: one shot per picture
    QElapsedTimer m_clock;
    quint64 m_gen = 0;
    quint64 m_playSerial = 0;
    bool m_playing = false;
    bool m_atEnd = false; // the last picture there is has been shown
    double m_speed = 1.0;
    double m_intervalMs = 40.0;        // the file's own picture interval
    qint64 m_shown = -1;               // frame number of the picture shown
    qint64 m_anchorFrame = 0;          // pictures are due relative to this frame ...
    qint64 m_anchorMs = 0;             // ... shown at this time of m_clock
    std::optional<AviPicture> m_ahead; // decoded, waiting for its time
};

} // namespace orvalo
