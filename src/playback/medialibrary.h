// What the playback window lists: the three sources, their folders and
// patterns, and the list items made from the files found.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace orvalo {

enum class PlaybackSource : int { Recordings = 0, Surveillance = 1, Photos = 2 };

struct MediaItem {
    QString text;     // the file name without its extension, as listed
    QString fileName; // the file's own name, extension as it is on disk
};

// The extension a source's files carry (case ignored when listing), without
// the dot: "avi", "av" or "bmp".
QString sourceExtension(PlaybackSource source);

// The folder a source lists, from the settings (ending in "/"): the video
// folder for recordings and stores, the photo folder for photos.
QString sourceFolder(PlaybackSource source);

// The date-time a media file's name starts with: the file-name rule of
// recordings, stores and surveillance photos (DateTimeText, then "--"), or
// the photo name of the capture window ("2013-5-8_140309-57"). Empty when
// the name carries none. `text` is the name without its extension.
std::optional<QDateTime> mediaTime(const QString& text);

// Sorts `items` by the time their names carry (mediaTime), equal times by
// name; names without a readable time come after all others, by name.
void sortMedia(QList<MediaItem>& items);

// The files of `folder` with the source's extension (any case), in the
// order of sortMedia; an empty list for a folder that does not exist. Reads
// the folder: call it off the UI thread.
QList<MediaItem> listMedia(const QString& folder, PlaybackSource source);

} // namespace orvalo
