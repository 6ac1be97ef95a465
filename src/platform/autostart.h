// Starting with the desktop session: the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/Orvalo.desktop (~/.config/autostart by default).
#pragma once

#include <QString>

namespace orvalo {

QString autostartEntryPath();
bool autostartEntryExists();

// Writes the entry with `text` (a desktop entry), creating the folder.
// False when it cannot be written.
bool writeAutostartEntry(const QString& text);

// Removes the entry; true when it is gone afterwards.
bool removeAutostartEntry();

} // namespace orvalo
