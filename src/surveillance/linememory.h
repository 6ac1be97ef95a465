// What the surveillance window remembers of its camera lines from one
// opening to the next, and from one run to the next: which lines are open,
// the source each one shows, whether its alarm watches, and the selected
// line. The alarm sound and interval of each line stay where they always
// were, in Config.ini (keys 报警 and 报警间隔), which this file leaves alone.
//
// The file is "SurveillanceLines.json" in the run directory, beside
// Config.ini:
//
//   {"version": 1, "selected": 2,
//    "lines": [{"source": "test:size=320x240", "name": "...", "alarm": true}, ...]}
//
// "source" is the source's text as listed, with a network address stripped
// of the user name and password it may carry (they are never written; the
// source list supplies them again); "name" is the name the user saw, shown
// when the source is no longer there.
//
// Threads. Reading and scheduling writes happen on the UI thread. A write
// runs in the background (core/background.h): it replaces the file
// atomically (QSaveFile), and writes of one file never overlap or overtake
// each other. Until a write is done, a reader of the same file gets what is
// being written, so a window reopened at once sees its lines.
#pragma once

#include "core/error.h"
#include "device/sourcelist.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orvalo {

struct RememberedLine {
    QString source; // see sourceKey()
    QString name;   // as shown when it was chosen
    bool alarm = false;

    bool operator==(const RememberedLine&) const = default;
};

struct RememberedLines {
    QList<RememberedLine> lines; // line 1 first; at most six
    int selected = 0;            // 0: none

    bool operator==(const RememberedLines&) const = default;
};

// The file beside Config.ini in `runDirectory`.
QString rememberedLinesPath(const QString& runDirectory);

// The file's contents and back. Decoding gives nothing for text that is not
// such a file; lines beyond six are dropped, a selection outside the lines
// becomes the last line.
QByteArray encodeRememberedLines(const RememberedLines& lines);
std::optional<RememberedLines> decodeRememberedLines(const QByteArray& bytes);

// What a reader found: the lines (none for a missing file) and, for a file
// that could not be read or understood, why (the window then starts empty).
struct LoadedLines {
    RememberedLines lines;
    Error damage;
};
// UI thread.
LoadedLines loadRememberedLines(const QString& path);

// Writes `lines` to `path` in the background; `failed` runs on the UI thread
// if the write failed and `context` still exists. UI thread.
void rememberLines(const QString& path, const RememberedLines& lines, QObject* context,
                   std::function<void(const Error&)> failed);

// How a source is remembered: its text, a network address without the user
// name and password.
QString sourceKey(const QString& sourceText);
// The 1-based place of the remembered source in `sources`, by its text and
// else by its name (a camera that came back under another device node); 0
// when it is not there.
int findRememberedSource(const QList<SourceSpec>& sources, const RememberedLine& line);

} // namespace orvalo
