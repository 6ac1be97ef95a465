#include "surveillance/linelayout.h"

#include "core/settings.h"

#include <cmath>

namespace orvalo {

namespace {

const QString kSection = QStringLiteral("监控防盗");

int trunc(double value)
{
    return int(std::trunc(value));
}

// A stored whole number of at least 1, else `fallback`.
int positiveSetting(const QString& text, int fallback, int maximum)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1)
        return fallback;
    return std::min(value, maximum);
}

} // namespace

LineLayout LayoutLines(int width, int height, int cameraCount)
{
    LineLayout out;
    out.w1Width = width - 172;
    out.w1Height = height - 44;
    out.w2Left = width - 150;
    out.w2Height = out.w1Height;
    const double a = out.w1Width - 12;
    const double b = out.w1Height - 12;
    double c = a;
    double d = b;
    // Column offsets of the second and third panes of a row.
    double second = 0;
    double third = 0;
    switch (cameraCount) {
    case 2:
        c = a / 2 - 2;
        break;
    case 3:
        c = a / 2 - 2;
        d = b / 2 - 2;
        break;
    case 4:
        c = a / 2 - 3;
        d = b / 2 - 2;
        break;
    case 5:
    case 6:
        c = a / 3 - 2;
        d = b / 2 - 2;
        break;
    default:
        break;
    }
    second = c + 10;
    third = 2 * c + (cameraCount == 5 ? 14 : 13);
    const double lower = d + 10;
    std::array<std::pair<double, double>, kLineCount> places{};
    switch (cameraCount) {
    case 1:
        places = {{{6, 6}}};
        break;
    case 2:
        places = {{{6, 6}, {second, 6}}};
        break;
    case 3:
        places = {{{6, 6}, {second, 6}, {6, lower}}};
        break;
    case 4:
        places = {{{6, 6}, {second, 6}, {6, lower}, {second, lower}}};
        break;
    case 5:
        places = {{{6, 6}, {second, 6}, {third, 6}, {6, lower}, {second, lower}}};
        break;
    case 6:
        places = {{{6, 6}, {second, 6}, {third, 6}, {6, lower}, {second, lower}, {third, lower}}};
        break;
    default:
        break;
    }
    out.placed = std::clamp(cameraCount, 0, kLineCount);
    out.paneWidth = trunc(c);
    out.paneHeight = trunc(d);
    for (int i = 0; i < out.placed; ++i)
        out.panePositions[std::size_t(i)] =
            QPoint(trunc(places[std::size_t(i)].first), trunc(places[std::size_t(i)].second));
    return out;
}

QString cameraButtonCaption(int cameraCount)
{
    return cameraCount >= kLineCount ? QStringLiteral("摄像头")
                                     : QStringLiteral("%1摄像头").arg(cameraCount + 1);
}

QString recordButtonCaption(int line, bool recording)
{
    return (recording ? QStringLiteral("结束录像(%1)") : QStringLiteral("开始录像(%1)")).arg(line);
}

QString alarmButtonCaption(int line, bool watching)
{
    return (watching ? QStringLiteral("关闭报警(%1)") : QStringLiteral("开启报警(%1)")).arg(line);
}

QString LineClockText(int counter)
{
    const int s = std::max(counter - 1, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::array<QString, kLineCount> splitSettingList(const QString& text)
{
    std::array<QString, kLineCount> items;
    const QStringList parts = text.split(QLatin1Char('|'));
    for (int i = 0; i < kLineCount && i < parts.size(); ++i)
        items[std::size_t(i)] = parts[i];
    return items;
}

QString joinSettingList(const std::array<QString, kLineCount>& items)
{
    QString out;
    for (const QString& item : items)
        out += item + QLatin1Char('|');
    return out;
}

SurveillanceSettings readSurveillanceSettings()
{
    SurveillanceSettings s;
    s.alarmSounds = splitSettingList(
        ReadSetting(kSection, QStringLiteral("报警"), QStringLiteral("1|1|1|1|1|1")));
    s.alarmIntervals = splitSettingList(
        ReadSetting(kSection, QStringLiteral("报警间隔"), QStringLiteral("3|3|3|3|3|3")));
    // A minute at the least, kMaxSegmentMinutes at the most.
    s.segmentSeconds =
        positiveSetting(ReadSetting(kSection, QStringLiteral("间隔"), QStringLiteral("60")), 60,
                        kMaxSegmentMinutes) *
        60;
    s.frameRate = positiveSetting(
        ReadSetting(kSection, QStringLiteral("质量"), QStringLiteral("5")), 5, 1000);
    return s;
}

int framePeriodFor(int frameRate)
{
    return std::max(1000 / std::max(frameRate, 1), 1);
}

int builtInAlarmSound(const QString& value)
{
    static const QStringList kValues = {"1", "2", "3", "4"};
    return int(kValues.indexOf(value)) + 1;
}

bool isAlarmSoundFile(const QString& value)
{
    return value.contains(QLatin1Char(':')) || value.startsWith(QLatin1Char('/'));
}

} // namespace orvalo
