#include "playback/aviplayer.h"

#include "playback/aviplaybackworker.h"

#include <QPainter>

namespace orvalo {

AviPlayer::AviPlayer(QWidget* parent)
    : QWidget(parent), m_latestGeneration(std::make_shared<std::atomic<quint64>>(0)),
      m_latestSeek(std::make_shared<std::atomic<quint64>>(0))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_thread.setObjectName(QStringLiteral("AviPlayer"));
    // Reports come on the worker thread and go to the UI thread as queued
    // calls; a player that is gone by then drops them.
    QPointer<AviPlayer> self(this);
    AviPlaybackWorker::Reports reports;
    reports.opened = [self](quint64 gen, bool ok, const QString& error, qint64 frames,
                            AVRational rate) {
        QMetaObject::invokeMethod(
            self,
            [=] {
                if (self)
                    self->onOpened(gen, ok, error, frames, rate);
            },
            Qt::QueuedConnection);
    };
    reports.picture = [self](quint64 gen, const AviPicture& picture) {
        QMetaObject::invokeMethod(
            self,
            [=] {
                if (self)
                    self->onPicture(gen, picture);
            },
            Qt::QueuedConnection);
    };
    reports.ended = [self](quint64 gen, quint64 serial) {
        QMetaObject::invokeMethod(
            self,
            [=] {
                if (self)
                    self->onEnded(gen, serial);
            },
            Qt::QueuedConnection);
    };
    m_worker = new AviPlaybackWorker(std::move(reports), m_latestGeneration, m_latestSeek);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

AviPlayer::~AviPlayer()
{
    // A long opening sees the generation move on and stops; the worker is
    // deleted on its thread as the thread finishes.
    m_latestGeneration->fetch_add(1);
    m_worker->deleteLater();
    m_thread.quit();
    m_thread.wait();
}

template <typename F> void AviPlayer::post(F&& call)
{
    QMetaObject::invokeMethod(m_worker, std::forward<F>(call), Qt::QueuedConnection);
}

void AviPlayer::setFileName(const QString& path)
{
    const quint64 gen = ++m_gen;
    m_latestGeneration->store(gen);
    m_fileName = path;
    m_loaded = false;
    m_playing = false;
    m_total = 0;
    m_current = -1;
    m_lastError.clear();
    m_image = QImage();
    update();
    AviPlaybackWorker* worker = m_worker;
    if (path.isEmpty())
        post([worker, gen] { worker->close(gen); });
    else
        post([worker, gen, path] { worker->open(gen, path); });
}

void AviPlayer::setCommand(int command)
{
    AviPlaybackWorker* worker = m_worker;
    const quint64 gen = m_gen;
    switch (command) {
    case Play:
    case Continue: {
        if (!m_loaded)
            return;
        m_playing = true;
        const quint64 serial = ++m_playSerial;
        const double speed = m_speed;
        post([worker, gen, serial, speed] { worker->play(gen, serial, speed); });
        break;
    }
    case Pause:
        m_playing = false;
        post([worker, gen] { worker->pause(gen); });
        break;
    case Stop:
        m_playing = false;
        post([worker, gen] { worker->stop(gen); });
        break;
    default:
        break;
    }
}

void AviPlayer::setCurrentFrame(qint64 frame)
{
    if (!m_loaded || m_total <= 0)
        return;
    const qint64 index = std::clamp<qint64>(frame, 1, m_total) - 1;
    m_current = index;
    const quint64 serial = m_latestSeek->fetch_add(1) + 1;
    AviPlaybackWorker* worker = m_worker;
    const quint64 gen = m_gen;
    post([worker, gen, index, serial] { worker->seek(gen, index, serial); });
}

void AviPlayer::setSpeed(double factor)
{
    if (!(factor > 0))
        return;
    m_speed = factor;
    AviPlaybackWorker* worker = m_worker;
    const quint64 gen = m_gen;
    post([worker, gen, factor] { worker->setSpeed(gen, factor); });
}

void AviPlayer::onOpened(quint64 gen, bool ok, const QString& error, qint64 frames, AVRational rate)
{
    if (gen != m_gen)
        return;
    m_loaded = ok;
    m_total = frames;
    m_rate = rate;
    m_lastError = error;
    emit loaded(ok, error);
}

void AviPlayer::onPicture(quint64 gen, const AviPicture& picture)
{
    if (gen != m_gen)
        return;
    m_image = picture.image;
    m_current = picture.frame;
    update();
}

void AviPlayer::onEnded(quint64 gen, quint64 playSerial)
{
    if (gen == m_gen && playSerial == m_playSerial)
        m_playing = false;
}

void AviPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(rect(), m_image);
}

} // namespace orvalo
