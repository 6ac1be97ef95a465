// Desktop launchers (.desktop files) and the user's desktop folder.
#pragma once

#include <QString>
#include <QStringList>

namespace orvalo {

// The user's desktop folder, with a trailing "/": what xdg-user-dir says,
// else ~/Desktop.
QString desktopFolder();

// One argument quoted for the Exec key of a desktop entry.
QString quoteExecArgument(const QString& argument);

// The text of a launcher that starts `program` with `arguments` in `workingDirectory`.
QString desktopEntryText(const QString& name, const QString& program,
                         const QStringList& arguments, const QString& workingDirectory,
                         const QString& icon);

// Writes the launcher to `path` and makes it executable (desktops only start
// executable launchers). False when it cannot be written.
bool writeDesktopEntry(const QString& path, const QString& text);

} // namespace orvalo
