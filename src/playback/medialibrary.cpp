#include "playback/medialibrary.h"

#include "core/appstate.h"

#include <QDir>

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
    return items;
}

} // namespace orvalo
