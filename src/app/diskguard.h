// The start-up free-space check and the deletion of the earliest frame stores.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace orvalo {

// True when the low-disk question is due: the threshold is not below the
// free space as FreeSpaceMegabytes reports it (1000 below the true figure).
bool lowDiskQuestionDue(int thresholdMegabytes, int freeSpaceMegabytes);

// The `count` earliest frame-store names among `names`: ordered by the
// date-time at the start of each name, equal times by name. Names with no
// readable date-time come after every dated name (a user may have renamed a
// store to keep it), among themselves by name.
QStringList earliestStores(const QStringList& names, int count);

// Deletes the two earliest "*.Av" stores of `videoFolder`. A store that cannot
// be deleted stays, and no other is deleted in its place. Returns the names
// deleted.
QStringList TrimOldRecordings(const QString& videoFolder);

// The check run at start-up for the disk holding the run directory: asks,
// owned by `owner`, whether to delete the two earliest stores when space is low.
// Returns at once; the answer comes through the event loop.
void lowDiskCheck(QWidget* owner);

} // namespace orvalo
