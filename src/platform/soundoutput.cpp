#include "platform/soundoutput.h"

#include "platform/soundfileplayer.h"

#include <QFileInfo>
#include <QtEndian>
#include <algorithm>

namespace orvalo {

std::optional<WavSound> parseWav(const QByteArray& image)
{
    if (image.size() < 12 || !image.startsWith("RIFF") || image.mid(8, 4) != "WAVE")
        return std::nullopt;
    const auto u16 = [&](qsizetype at) {
        return qFromLittleEndian<quint16>(image.constData() + at);
    };
    const auto u32 = [&](qsizetype at) {
        return qFromLittleEndian<quint32>(image.constData() + at);
    };
    std::optional<PcmFormat> format;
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
            format = PcmFormat{rate, channels, bits == 8 ? PcmFormat::UInt8 : PcmFormat::Int16};
        } else if (id == "data") {
            if (!format)
                return std::nullopt;
            return WavSound{*format, image.mid(body, size)};
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

SoundOutput::SoundOutput(QObject* parent) : QObject(parent) {}

SoundOutput::~SoundOutput() = default;

bool SoundOutput::playWav(const QByteArray& image)
{
    const std::optional<WavSound> sound = parseWav(image);
    if (!sound)
        return false;
    m_wav.play(sound->format, sound->samples);
    return true;
}

bool SoundOutput::playFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    if (!m_player) {
        SoundFilePlayerFactory* factory = soundFilePlayerFactory(&m_fileFailure);
        if (!factory)
            return false;
        m_fileFailure.clear();
        m_player = factory->createPlayer([this](bool playing) { m_filePlaying = playing; });
    }
    m_player->play(QFileInfo(path).absoluteFilePath());
    return true;
}

} // namespace orvalo
