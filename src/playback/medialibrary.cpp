#include "playback/medialibrary.h"

#include "core/appstate.h"
#include "core/datetimetext.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace orvalo {

QString sourceExtension(PlaybackSource source)
{
    switch (source) {
    case PlaybackSource::Recordings:
        return QStringLiteral("avi");
    case PlaybackSource::Surveillance:
        return QStringLiteral("av");
    case PlaybackSource::Photos:
        return QStringLiteral("bmp");
    }
    return {};
}

QString sourceFolder(PlaybackSource source)
{
    const AppState& state = appState();
    return source == PlaybackSource::Photos ? state.photoFolder : state.videoFolder;
}

std::optional<QDateTime> mediaTime(const QString& text)
{
    if (std::optional<QDateTime> time = dateTimeOfName(text))
        return time;
    static const QRegularExpression photo(
        QStringLiteral("^(\\d{1,4})-(\\d{1,2})-(\\d{1,2})_(\\d{1,2})(\\d{2})(\\d{2})-\\d+$"));
    const QRegularExpressionMatch m = photo.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

void sortMedia(QList<MediaItem>& items)
{
    struct Keyed {
        std::optional<QDateTime> time;
        MediaItem item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(items.size()));
    for (MediaItem& item : items)
        keyed.push_back({mediaTime(item.text), std::move(item)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.time.has_value() != b.time.has_value())
            return a.time.has_value();
        if (a.time && *a.time != *b.time)
            return *a.time < *b.time;
        return a.item.fileName < b.item.fileName;
    });
    items.clear();
    for (Keyed& k : keyed)
        items.append(std::move(k.item));
}

QList<MediaItem> listMedia(const QString& folder, PlaybackSource source)
{
    const QString suffix = QLatin1Char('.') + sourceExtension(source);
    QList<MediaItem> items;
    if (folder.isEmpty())
        return items;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (name.size() <= suffix.size() || !name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        items.append({name.left(name.size() - suffix.size()), name});
    }
    sortMedia(items);
    return items;
}

} // namespace orvalo
