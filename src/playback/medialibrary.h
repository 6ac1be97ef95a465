// What the playback window lists: the three sources, their folders and
// patterns, and the list items made from the files found.
#pragma once

#include <QList>
#include <QString>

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

// The files of `folder` with the source's extension (any case), ordered by
// name; an empty list for a folder that does not exist. Reads the folder:
// call it off the UI thread.
QList<MediaItem> listMedia(const QString& folder, PlaybackSource source);

} // namespace orvalo
