// The alarms of the last day for the remote view, kept in a small file in
// the program's folder so that a restart of the program (or of the view)
// does not lose them.
//
// The file is one short line per alarm ("<ms since 1970, UTC> <line>"),
// appended as each alarm comes. It is read once when the view starts: at
// most its last kMaxFileBytes, each line checked on its own (it is outside
// input: a damaged line is skipped, never trusted), alarms older than a day
// dropped and at most kMaxAlarms kept. Once the file holds twice what is
// kept (or anything was dropped at reading), it is written afresh with only
// what is kept. While the view is off its alarms are appended with
// appendTo(), which keeps the file bounded the same way. Server's or a
// worker thread (never the UI's: disk work); every reading and writing of
// the file, by any history, takes one lock, so none is lost to another's
// rewrite.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace orvalo {

class AlarmHistory {
public:
    static constexpr qint64 kKeepMs = 24LL * 3600 * 1000;
    static constexpr int kMaxAlarms = 10'000;
    static constexpr qint64 kMaxFileBytes = 512 * 1024;

    struct Alarm {
        QDateTime when;
        int line = 0;
    };

    // `path` empty: nothing is kept on disk. `now`: the time of day (the
    // system's when empty).
    AlarmHistory(QString path, int lineCount, std::function<QDateTime()> now);

    // Reads the file (a missing or damaged one leaves what it could read).
    void load();
    // An alarm of line `line` (1..lineCount) at `when`, appended to the file.
    void add(const QDateTime& when, int line);
    // The same for a file no history holds (the view is off): the file is
    // read and written afresh first when it has grown past twice what a
    // load reads.
    static void appendTo(const QString& path, int lineCount, const QDateTime& when, int line,
                         std::function<QDateTime()> now = {});
    // The alarms of the last day, oldest first.
    const QList<Alarm>& recent();

private:
    void loadLocked();
    void dropOld();
    void rewrite();
    static QByteArray lineOf(const Alarm& alarm);

    const QString m_path;
    const int m_lineCount;
    const std::function<QDateTime()> m_now;
    QList<Alarm> m_alarms; // oldest first
    int m_fileLines = 0;   // lines in the file, kept or not
};

} // namespace orvalo
