// One running copy per user and run directory: an exclusive lock on a file
// in the run directory, or, where that folder is read-only, on a file named
// after it in the user's runtime folder. Another user's copy, or a copy with
// another run directory (a test run with its own --home), is not refused.
// The lock goes with the process, however it ends.
#pragma once

#include <QString>

namespace orvalo {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of `runDirectory`; false when another copy holds it.
    // A lock that cannot be made at all (no writable place) is not taken
    // and not refused: true.
    bool acquire(const QString& runDirectory);
    // The file that was locked (empty when none).
    QString path() const { return m_path; }

    // Where the lock of `runDirectory` lives when that folder is read-only.
    static QString fallbackPath(const QString& runDirectory);

    // A file of this copy in the user's runtime folder (the temporary
    // folder when there is none), named after `runDirectory`: "orvalo-"
    // and a hash of its absolute path, then `suffix`.
    static QString runtimeFile(const QString& runDirectory, const QString& suffix);

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace orvalo
