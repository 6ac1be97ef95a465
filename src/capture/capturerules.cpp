#include "capture/capturerules.h"

#include <QRegularExpression>

#include "core/textutil.h"

namespace orvalo {

QString photoFileName(const QDateTime& time, int randomPart)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return QStringLiteral("%1-%2-%3_%4%5%6-%7.bmp")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(randomPart);
}

QString photoCaption(const QString& fileName)
{
    static const QRegularExpression photo(
        QStringLiteral("^\\d+-\\d+-\\d+_(\\d{1,2})(\\d{2})(\\d{2})-\\d+\\.bmp$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = photo.match(fileName);
    if (m.hasMatch())
        return QStringLiteral("%1:%2:%3").arg(m.captured(1), m.captured(2), m.captured(3));
    return fileName.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive) ? fileName.chopped(4)
                                                                           : fileName;
}

int photoDelaySeconds(bool delayTicked, const QString& delayText)
{
    const int seconds = lenientInt(delayText);
    return delayTicked && seconds > 1 ? seconds : 0;
}

int photoBurstCount(bool burstTicked, const QString& burstText)
{
    const int count = lenientInt(burstText);
    return burstTicked && count > 1 ? count : 1;
}

CountdownTick countdownTick(int& counter, int delaySeconds)
{
    ++counter;
    if (counter < delaySeconds)
        return {QString::number(delaySeconds - counter), false};
    counter = 0;
    return {QString(), true};
}

qint64 recordingLimitMs(const QString& minutesText, const QString& secondsText)
{
    return qint64(lenientInt(minutesText)) * 60000 + qint64(lenientInt(secondsText)) * 1000;
}

QString elapsedText(qint64 seconds)
{
    const qint64 s = std::max<qint64>(seconds, 0);
    return QStringLiteral(" 已录像 %1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace orvalo
