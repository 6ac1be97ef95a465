#include "platform/soundoutput.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QMutexLocker>
#include <QUrl>
#include <QtEndian>
#include <algorithm>

#include <pulse/error.h>
#include <pulse/simple.h>

namespace orvalo {

std::optional<WavSound> parseWav(const QByteArray& image)
{
    if (image.size() < 12 || !image.startsWith("RIFF") || image.mid(8, 4) != "WAVE")
        return std::nullopt;
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(image.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(image.constData() + at); };
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    while (at + 8 <= image.size()) {
        const QByteArray id = image.mid(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        if (size > image.size() - body)
            return std::nullopt; // truncated
        if (id == "fmt " && size >= 16) {
            const int tag = u16(body), channels = u16(body + 2), bits = u16(body + 14);
            const int rate = int(u32(body + 4));
            if (tag != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate <= 0)
                return std::nullopt;
            QAudioFormat f;
            f.setSampleRate(rate);
            f.setChannelCount(channels);
            f.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
            format = f;
        } else if (id == "data") {
            if (!format)
                return std::nullopt;
            return WavSound{*format, image.mid(body, size)};
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

namespace {

struct PulseSimpleCloser {
    void operator()(pa_simple* s) const { pa_simple_free(s); }
};
using PulseStream = std::unique_ptr<pa_simple, PulseSimpleCloser>;

// Plays the samples to the end on the default output. Runs on a sound thread.
void playToEnd(const WavSound& sound)
{
    pa_sample_spec spec{};
    spec.format = sound.format.sampleFormat() == QAudioFormat::UInt8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = std::uint32_t(sound.format.sampleRate());
    spec.channels = std::uint8_t(sound.format.channelCount());
    int error = 0;
    PulseStream stream(pa_simple_new(nullptr, "Orvalo", PA_STREAM_PLAYBACK, nullptr, "sound",
                                     &spec, nullptr, nullptr, &error));
    if (!stream)
        return; // no sound server: the sound is simply not heard
    if (pa_simple_write(stream.get(), sound.samples.constData(), size_t(sound.samples.size()),
                        &error) == 0)
        pa_simple_drain(stream.get(), &error);
}

} // namespace

SoundOutput::SoundOutput(QObject* parent) : QObject(parent) {}

SoundOutput::~SoundOutput()
{
    // Sounds are short; let the last ones finish rather than cut them off.
    QMutexLocker lock(&m_threadsLock);
    for (std::thread& t : m_threads)
        t.join();
}

bool SoundOutput::playWav(const QByteArray& image)
{
    std::optional<WavSound> sound = parseWav(image);
    if (!sound)
        return false;
    QMutexLocker lock(&m_threadsLock);
    // Join the threads of sounds that have ended, so they do not pile up.
    if (m_wavPlaying.load() == 0) {
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
    }
    ++m_wavPlaying;
    m_threads.emplace_back([this, sound = std::move(*sound)] {
        playToEnd(sound);
        --m_wavPlaying;
    });
    return true;
}

bool SoundOutput::playFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_playerOutput = new QAudioOutput(this);
        m_player->setAudioOutput(m_playerOutput);
        connect(m_player, &QMediaPlayer::playbackStateChanged, this,
                [this](QMediaPlayer::PlaybackState state) {
                    m_filePlaying = state == QMediaPlayer::PlayingState;
                });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this] { m_filePlaying = false; });
    }
    m_player->stop();
    m_player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    m_filePlaying = true;
    m_player->play();
    return true;
}

} // namespace orvalo
