#include "surveillance/alarm.h"

#include "core/textutil.h"

namespace orvalo {

void MotionAlarm::MotionPass(const std::vector<std::pair<int, QByteArray>>& snapshots,
                             const AlarmSettings& settings)
{
    for (const auto& [line, bmp] : snapshots)
        CheckMotion(line, bmp, settings);
}

bool MotionAlarm::CheckMotion(int line, const QByteArray& bmp, const AlarmSettings& settings)
{
    if (line < 1 || line > kLineCount)
        return false;
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(bmp.constData()), std::size_t(bmp.size()));
    const MotionResult result =
        orvalo::CheckMotion(m_lines[std::size_t(line - 1)], bytes, kMotionThreshold);
    return result.alarm && RaiseAlarm(line, settings);
}

bool MotionAlarm::RaiseAlarm(int line, const AlarmSettings& settings)
{
    if (line < 1 || line > kLineCount)
        return false;
    if (m_actions.mp3Playing && m_actions.mp3Playing())
        return false;
    if (settings.muted)
        return false;
    const std::int64_t now = m_actions.now();
    const std::int64_t interval =
        std::int64_t(lenientInt(settings.intervals[std::size_t(line - 1)])) * 1000;
    if (now - m_lastAlarmSoundAt < interval)
        return false;
    m_lastAlarmSoundAt = now;
    if (m_actions.play)
        m_actions.play(line, settings.sounds[std::size_t(line - 1)]);
    if (m_actions.FlashPane)
        m_actions.FlashPane(line);
    return true;
}

} // namespace orvalo
