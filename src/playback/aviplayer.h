// AviPlayer: the playback window's AVI player (G1). It shows one recording,
// plays, pauses, stops and seeks it, at a speed factor on the recording's
// own picture interval. The control lives on the UI thread; reading,
// decoding and pacing run on its own worker thread (aviplaybackworker.h),
// which hands each picture over to be drawn.
#pragma once

#include <QImage>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <memory>

extern "C" {
#include <libavutil/rational.h>
}

namespace orvalo {

class AviPlaybackWorker;
struct AviPicture;

class AviPlayer : public QWidget {
    Q_OBJECT
public:
    // The play command's values.
    enum Command { Play = 0, Stop = 1, Pause = 2, Continue = 3 };

    explicit AviPlayer(QWidget* parent = nullptr);
    ~AviPlayer() override; // ends the worker thread

    QString fileName() const { return m_fileName; }
    // Opens `path` in the background and shows its first picture; loaded()
    // answers. An empty name closes the file and blanks the player.
    void setFileName(const QString& path);
    bool isLoaded() const { return m_loaded; }

    // Reading gives Play (0) while playing and Stop (1) otherwise. Play and
    // Continue play on from the picture shown (from the first once the end
    // was reached), Pause holds it, Stop holds and goes back to the first.
    int command() const { return m_playing ? Play : Stop; }
    void setCommand(int command);

    qint64 totalFrames() const { return m_total; }
    // The picture shown, 1 ... totalFrames(); 0 when nothing is loaded.
    qint64 currentFrame() const { return m_current >= 0 ? m_current + 1 : 0; }
    // Shows picture `frame` (1-based, clamped); playing goes on from there.
    void setCurrentFrame(qint64 frame);
    AVRational frameRate() const { return m_rate; } // pictures per second

    // A factor above 0 on the picture interval: 1 plays at the recorded
    // speed, 2 at half of it. Takes effect at once, also while playing.
    double speed() const { return m_speed; }
    void setSpeed(double factor);

    QImage picture() const { return m_image; }
    QString lastError() const { return m_lastError; }

signals:
    // The file asked for with setFileName is open (its first picture is
    // on its way), or could not be opened (`error` says why).
    void loaded(bool ok, const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template <typename F> void post(F&& call);
    void onOpened(quint64 gen, bool ok, const QString& error, qint64 frames, AVRational rate);
    void onPicture(quint64 gen, const AviPicture& picture);
    void onEnded(quint64 gen, quint64 playSerial);

    QThread m_thread;
    AviPlaybackWorker* m_worker = nullptr; // lives on m_thread; deleted there
    // The file generation the UI thread wants now, and its newest seek;
    // written by the UI thread, read by the worker.
    const std::shared_ptr<std::atomic<quint64>> m_latestGeneration;
    const std::shared_ptr<std::atomic<quint64>> m_latestSeek;

    // UI thread only.
    quint64 m_gen = 0;
    quint64 m_playSerial = 0;
    QString m_fileName;
    bool m_loaded = false;
    bool m_playing = false;
    qint64 m_total = 0;
    qint64 m_current = -1;
    AVRational m_rate{25, 1};
    double m_speed = 1.0;
    QImage m_image;
    QString m_lastError;
};

} // namespace orvalo
