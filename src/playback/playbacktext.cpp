#include "playback/playbacktext.h"

#include "core/datetimetext.h"
#include "store/storeexport.h"
#include "store/storetime.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cmath>

namespace orvalo {

QString PlayClockText(std::int64_t hundredths)
{
    std::int64_t rest = std::max<std::int64_t>(hundredths, 0);
    const std::int64_t hours = rest / 360'000;
    rest -= hours * 360'000;
    const std::int64_t minutes = rest / 6'000;
    rest -= minutes * 6'000;
    const std::int64_t seconds = rest / 100;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

QString RecordingTimeText(const QString& item, std::int64_t seconds)
{
    const qsizetype dashes = item.indexOf(QStringLiteral("--"));
    if (dashes < 0)
        return {};
    const std::optional<QDateTime> start = parseDateTimeText(item.left(dashes));
    if (!start)
        return {};
    return DateTimeText(start->addSecs(seconds));
}

std::int64_t recordingSeconds(std::int64_t frames, AVRational framesPerSecond)
{
    if (frames <= 0 || framesPerSecond.num <= 0 || framesPerSecond.den <= 0)
        return 0;
    return frames * framesPerSecond.den / framesPerSecond.num;
}

QString megabytesText(std::int64_t bytes)
{
    const double megabytes = std::round(double(bytes) / 1048576.0 * 1000.0) / 1000.0;
    QString text = QString::number(megabytes, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString playbackTitle(const QString& path, std::int64_t bytes)
{
    return QStringLiteral("录像回放 [%1] 大小( %2 Mb)").arg(path, megabytesText(bytes));
}

double recordingSpeedFactor(int sliderPosition)
{
    const int position = std::clamp(sliderPosition, kSpeedSliderMin, kSpeedSliderMax);
    const double offset = double(position - kSpeedSliderMiddle) / double(kSpeedSliderMiddle);
    return std::pow(4.0, offset);
}

int storePauseMs(int sliderPosition)
{
    return std::clamp(sliderPosition, kSpeedSliderMin, kSpeedSliderMax) / 100;
}

QString exportResultText(const ExportResult& result, const QString& outPath)
{
    const QString detail = result.error.text;
    switch (result.failure) {
    case ExportFailure::None:
        return QStringLiteral("已导出 %1 帧到 %2（%3，跳过 %4 个损坏的记录）。")
            .arg(result.written)
            .arg(outPath)
            .arg(result.reencoded ? QStringLiteral("重新编码为 H.264")
                                  : QStringLiteral("H.264 原样复制"))
            .arg(result.skipped);
    case ExportFailure::BadStore:
        return QStringLiteral("无法读取这个存储文件（%1）。").arg(detail);
    case ExportFailure::BadOutput:
        return QStringLiteral("无法写入视频文件（%1）。").arg(detail);
    case ExportFailure::NoPictures:
        return QStringLiteral("存储文件里没有一个能读出的画面，没有写入视频文件。");
    case ExportFailure::Failed:
        return QStringLiteral("导出失败（%1），没有写入视频文件。").arg(detail);
    case ExportFailure::Cancelled:
        return QStringLiteral("导出已取消，没有写入视频文件。");
    }
    return detail;
}

QString storeStatusText(const QString& timeText, std::int64_t skippedId, int skippedInPlay)
{
    QString note;
    if (skippedId > 0)
        note = QStringLiteral("第%1条记录已损坏，已跳过").arg(skippedId);
    else if (skippedInPlay > 0)
        note = QStringLiteral("（本次播放已跳过%1条损坏的记录）").arg(skippedInPlay);
    if (note.isEmpty() || timeText.isEmpty())
        return timeText + note;
    return timeText + QStringLiteral("  ") + note;
}

QDateTime wallDateTime(std::int64_t wallMs)
{
    const auto [days, ms] = splitWallMs(wallMs);
    return QDateTime(QDate(1970, 1, 1).addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace orvalo
