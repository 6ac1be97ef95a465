#include "capture/capturerules.h"

#include <QRegularExpression>

#include "core/datetimetext.h"
#include "core/textutil.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <random>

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

namespace {
constexpr int kFirstPart = 10;
constexpr int kLastPart = 89;
constexpr int kPartSpread = 4; // how far above the lowest free part a draw may land
} // namespace

QString nextPhotoPath(const QString& folder, const QDateTime& time, int& part, int remaining)
{
    // "2026-3-7_91505-" of "2026-3-7_91505-0.bmp": the shot's common prefix.
    const QString prefix = photoFileName(time, 0).chopped(5);
    int floor = part;
    const QStringList names = QDir(folder).entryList({prefix + QStringLiteral("*")}, QDir::Files);
    for (const QString& name : names) {
        bool ok = false;
        const int taken = QFileInfo(name).completeBaseName().mid(prefix.size()).toInt(&ok);
        if (ok)
            floor = std::max(floor, taken);
    }
    static thread_local std::mt19937 random(
        unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
    const int lowest = std::max(floor + 1, kFirstPart);
    if (lowest <= kLastPart) {
        const int room = std::max(lowest, kLastPart - std::max(remaining - 1, 0));
        const int highest = std::min(room, lowest + kPartSpread);
        part = std::uniform_int_distribution<int>(lowest, highest)(random);
        const QString path = folder + photoFileName(time, part);
        if (!QFileInfo::exists(path))
            return path;
    }
    const QString path =
        uniquePathInFolder(folder, [&](int drawn) { return photoFileName(time, drawn); });
    if (!path.isEmpty())
        part = QFileInfo(path).completeBaseName().mid(prefix.size()).toInt();
    return path;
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
