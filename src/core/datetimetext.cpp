#include "core/datetimetext.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <numeric>

namespace orvalo {

QString DateTimeText(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    QString text = QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
    if (t.second() != 0)
        text += QStringLiteral("%1时%2分%3秒").arg(t.hour()).arg(t.minute()).arg(t.second());
    else if (t.minute() != 0)
        text += QStringLiteral("%1时%2分").arg(t.hour()).arg(t.minute());
    else if (t.hour() != 0)
        text += QStringLiteral("%1时").arg(t.hour());
    return text;
}

std::optional<QDateTime> parseDateTimeText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{1,4})年(\\d{1,2})月(\\d{1,2})日(?:(\\d{1,2})时(?:(\\d{1,2})分(?:(\\d{1,2})秒)?)?)?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    auto number = [&](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

std::optional<QDateTime> dateTimeOfName(const QString& fileName)
{
    const int dashes = fileName.indexOf(QStringLiteral("--"));
    if (dashes < 0)
        return std::nullopt;
    return parseDateTimeText(fileName.left(dashes));
}

QString timestampedNameAt(const QDateTime& time, int n, int randomPart, const QString& extension)
{
    QString name = DateTimeText(time);
    name += n > 0 ? QStringLiteral("--(%1)").arg(n) : QStringLiteral("--");
    return name + QString::number(randomPart) + '.' + extension;
}

QString TimestampedName(int n, const QString& extension)
{
    static thread_local std::mt19937 random(std::random_device{}());
    const int randomPart = std::uniform_int_distribution<int>(10, 89)(random);
    return timestampedNameAt(QDateTime::currentDateTime(), n, randomPart, extension);
}

QString uniquePathInFolder(const QString& folder,
                           const std::function<QString(int randomPart)>& nameFor)
{
    static thread_local std::mt19937 random(std::random_device{}());
    std::array<int, 80> parts;
    std::iota(parts.begin(), parts.end(), 10);
    std::shuffle(parts.begin(), parts.end(), random);
    for (const int part : parts) {
        const QString path = folder + nameFor(part);
        if (!QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString uniqueTimestampedPath(const QString& folder, int n, const QString& extension,
                              const QDateTime& time)
{
    return uniquePathInFolder(
        folder, [&](int part) { return timestampedNameAt(time, n, part, extension); });
}

} // namespace orvalo
