// Where the program's plugins (orvalo-webview.so, orvalo-soundfile.so) are
// taken from, and when one may be loaded. A plugin is code, so it is taken
// only from beside the program (the folder of the running executable, or
// ../lib/orvalo/ of an installed one), never from the run directory, and
// only when no other user could have changed it.
#pragma once

#include <QString>
#include <QStringList>

class QObject;

namespace orvalo {

// Where the plugin `fileName` is looked for, in this order, for a program in
// `programDirectory`: the folders given to addPluginFolder, beside the
// program (a build), then ../lib/<multiarch>/orvalo/ (the Debian package: the
// program in /usr/bin, the plugins in /usr/lib/x86_64-linux-gnu/orvalo), then
// ../lib/orvalo/.
QStringList pluginCandidates(const QString& programDirectory, const QString& fileName);

// Looks in `folder` first: for programs that do not live beside the plugins
// they load (the tests, in folders of their own under the build). UI thread.
void addPluginFolder(const QString& folder);

// Empty when the plugin file at `path` may be loaded, otherwise the reason
// (for the log). Loadable means: a regular file (links followed) that
// belongs to root or to this user and that neither group nor others may
// write, in a folder of root or this user that group and others may not
// write (unless it has the sticky bit, as /tmp has).
QString untrustedPluginReason(const QString& path);

// The plugin `fileName` of a program in `programDirectory`: the root object
// of the first candidate that is there, trusted and loads. A plugin once
// loaded stays for the rest of the run (its objects may still be in use); a
// failed one is tried again on the next call. Null when none loads, with
// the reasons (in Chinese, for the log and the user) in `reasons`. UI
// thread.
QObject* loadProgramPlugin(const QString& programDirectory, const QString& fileName,
                           QStringList* reasons);

} // namespace orvalo
