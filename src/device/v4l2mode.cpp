#include "device/v4l2mode.h"

#include "core/errortext.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <tuple>

namespace orvalo {

namespace {

constexpr double kFastestWanted = 30;

// The rate taken from a mode's rates (highest first): the highest up to 30
// per second, else the lowest above it.
double chosenRate(const QList<double>& rates)
{
    for (double rate : rates)
        if (rate <= kFastestWanted + 0.01)
            return rate;
    return rates.isEmpty() ? 0 : rates.last();
}

int formatRank(const QString& pixelFormat)
{
    if (pixelFormat == QLatin1String("mjpeg"))
        return 1;
    if (pixelFormat == QLatin1String("h264") || pixelFormat.isEmpty())
        return 0;
    return 2; // raw pictures
}

} // namespace

std::optional<FormatChoice> chooseV4l2Mode(const QList<V4l2Format>& formats,
                                           const V4l2ModeGoal& goal)
{
    const std::int64_t goalArea = std::int64_t(goal.width) * goal.height;
    std::optional<FormatChoice> best;
    // Larger is better, compared in order.
    using Key = std::tuple<bool, bool, std::int64_t, int, double>;
    Key bestKey;
    for (const V4l2Format& f : formats) {
        if (f.width <= 0 || f.height <= 0)
            continue;
        const double rate = chosenRate(f.rates);
        // A mode without listed rates is taken at the camera's default.
        const bool fast = f.rates.isEmpty() || rate + 0.01 >= goal.minRate;
        const std::int64_t area = std::int64_t(f.width) * f.height;
        const bool fits = f.width <= goal.width && f.height <= goal.height;
        // atMost: the largest that fits, else the smallest; nearest: the
        // smallest difference in area.
        const std::int64_t size =
            goal.atMost ? (fits ? area : -area) : -std::llabs(area - goalArea);
        const Key key{goal.atMost ? fits : true, fast, size, formatRank(f.pixelFormat), rate};
        if (!best || key > bestKey) {
            best = FormatChoice{f.pixelFormat, f.width, f.height, rate};
            bestKey = key;
        }
    }
    return best;
}

void addFormatOptions(SourceSpec& source, const FormatChoice& choice)
{
    source.options.push_back({"input_format", choice.pixelFormat.toStdString()});
    source.options.push_back(
        {"video_size", QStringLiteral("%1x%2").arg(choice.width).arg(choice.height).toStdString()});
    if (choice.rate > 0)
        source.options.push_back({"framerate", QString::number(choice.rate).toStdString()});
}

bool hasFormatOptions(const SourceSpec& source)
{
    for (const auto& [key, value] : source.options)
        if (key == "input_format" || key == "video_size")
            return true;
    return false;
}

QString formatMemoryPath(const QString& settingsPath)
{
    const qsizetype slash = settingsPath.lastIndexOf('/');
    return (slash >= 0 ? settingsPath.left(slash + 1) : QString()) +
           QStringLiteral("CameraFormats.json");
}

namespace {

std::mutex& memoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

QJsonObject readMemory(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

std::optional<FormatChoice> rememberedFormat(const QString& memoryPath, const QString& key)
{
    if (memoryPath.isEmpty() || key.isEmpty())
        return std::nullopt;
    QJsonObject all;
    {
        std::scoped_lock lock(memoryMutex());
        all = readMemory(memoryPath);
    }
    const QJsonObject entry = all.value(key).toObject();
    FormatChoice choice{entry.value("format").toString(), entry.value("width").toInt(),
                        entry.value("height").toInt(), entry.value("rate").toDouble()};
    if (choice.pixelFormat.isEmpty() || choice.width <= 0 || choice.height <= 0)
        return std::nullopt;
    return choice;
}

Error rememberFormat(const QString& memoryPath, const QString& key, const FormatChoice& choice)
{
    std::scoped_lock lock(memoryMutex());
    QJsonObject all = readMemory(memoryPath);
    all.insert(key, QJsonObject{{"format", choice.pixelFormat},
                                {"width", choice.width},
                                {"height", choice.height},
                                {"rate", choice.rate}});
    QSaveFile file(memoryPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(all).toJson()) < 0 ||
        !file.commit())
        return {ErrorCode::Io, QStringLiteral("无法记下摄像头的视频格式（%1）")
                                   .arg(qtSystemErrorText(file.errorString()))};
    return {};
}

} // namespace orvalo
