// The desktop-shortcut offer made at exit.
#pragma once

#include <QString>

namespace orvalo {

// Where the launcher goes: the user's desktop folder + "Orvalo.desktop".
QString desktopShortcutPath();

// A whole number from 1 to 5, freshly drawn.
int drawOneToFive();

// The question is asked on one exit in five (draw 3), and never once the
// launcher exists.
bool desktopShortcutOfferDue(int draw, bool launcherExists);

// Writes a launcher that starts this program in its run directory.
bool writeDesktopShortcut(const QString& path);

} // namespace orvalo
