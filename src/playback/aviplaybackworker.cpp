#include "playback/aviplaybackworker.h"

namespace orvalo {

namespace {
// A picture this late re-anchors the clock instead of racing to catch up.
constexpr double kMaxLateMs = 250.0;
} // namespace

AviPlaybackWorker::AviPlaybackWorker(Reports reports,
                                     std::shared_ptr<std::atomic<quint64>> latestGeneration,
                                     std::shared_ptr<std::atomic<quint64>> latestSeek)
    : m_reports(std::move(reports)), m_latestGeneration(std::move(latestGeneration)),
      m_latestSeek(std::move(latestSeek)), m_timer(this)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AviPlaybackWorker::tick);
    m_clock.start();
}

void AviPlaybackWorker::open(quint64 gen, const QString& path)
{
    m_timer.stop();
    m_playing = false;
    m_ahead.reset();
    m_reader.close();
    m_gen = gen;
    m_shown = -1;
    Error error;
    const auto cancelled = [this, gen] { return m_latestGeneration->load() != gen; };
    AviPicture first;
    const bool ok = m_reader.open(path, cancelled, &error) && m_reader.next(&first, &error);
    if (!ok)
        m_reader.close();
    const AVRational rate = m_reader.frameRate();
    m_intervalMs = 1000.0 * rate.den / rate.num;
    m_reports.opened(gen, ok, error.text, ok ? m_reader.frameCount() : 0, rate);
    if (ok)
        show(first);
}

void AviPlaybackWorker::close(quint64 gen)
{
    if (gen != m_gen)
        return;
    m_timer.stop();
    m_playing = false;
    m_ahead.reset();
    m_reader.close();
    m_shown = -1;
}

void AviPlaybackWorker::show(const AviPicture& picture)
{
    m_shown = picture.frame;
    m_atEnd = false;
    m_reports.picture(m_gen, picture);
}

void AviPlaybackWorker::anchorAt(qint64 frame)
{
    m_anchorFrame = frame;
    m_anchorMs = m_clock.elapsed();
}

double AviPlaybackWorker::dueMs(qint64 frame) const
{
    return double(m_anchorMs) + double(frame - m_anchorFrame) * m_intervalMs * m_speed;
}

void AviPlaybackWorker::play(quint64 gen, quint64 playSerial, double speed)
{
    if (!current(gen))
        return;
    m_playSerial = playSerial;
    m_speed = speed;
    if (m_atEnd || m_shown < 0) {
        AviPicture first;
        m_ahead.reset();
        if (m_reader.seek(0, &first, nullptr))
            show(first);
    }
    m_playing = true;
    anchorAt(std::max<qint64>(m_shown, 0));
    m_timer.start(0);
}

// A picture decoded ahead stays for when play continues.
void AviPlaybackWorker::pause(quint64 gen)
{
    if (gen != m_gen)
        return;
    m_playing = false;
    m_timer.stop();
}

void AviPlaybackWorker::stop(quint64 gen)
{
    if (!current(gen))
        return;
    m_playing = false;
    m_timer.stop();
    m_ahead.reset();
    AviPicture first;
    if (m_reader.seek(0, &first, nullptr))
        show(first);
}

void AviPlaybackWorker::seek(quint64 gen, qint64 frame, quint64 seekSerial)
{
    if (!current(gen) || seekSerial != m_latestSeek->load())
        return; // a newer seek is on its way
    m_ahead.reset();
    AviPicture picture;
    if (!m_reader.seek(frame, &picture, nullptr))
        return;
    show(picture);
    if (m_playing) {
        anchorAt(picture.frame);
        m_timer.start(0);
    }
}

void AviPlaybackWorker::setSpeed(quint64 gen, double speed)
{
    if (gen != m_gen || speed <= 0)
        return;
    m_speed = speed;
    if (m_playing) {
        anchorAt(std::max<qint64>(m_shown, 0));
        m_timer.start(0);
    }
}

// One step of playback: decode the next picture if none is waiting, wait
// for its time, show it. Each step returns to the event loop.
void AviPlaybackWorker::tick()
{
    if (!m_playing || !m_reader.isOpen())
        return;
    if (!m_ahead) {
        AviPicture next;
        if (!m_reader.next(&next, nullptr)) {
            m_playing = false;
            m_atEnd = true;
            m_reports.ended(m_gen, m_playSerial);
            return;
        }
        m_ahead = std::move(next);
    }
    const double wait = dueMs(m_ahead->frame) - double(m_clock.elapsed());
    if (wait >= 1.0) {
        m_timer.start(int(wait));
        return;
    }
    if (wait < -kMaxLateMs)
        anchorAt(m_ahead->frame);
    show(*m_ahead);
    m_ahead.reset();
    m_timer.start(0);
}

} // namespace orvalo
