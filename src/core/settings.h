// The settings file Config.ini in the run directory, and LoadSettings, which
// runs once at start-up.
#pragma once

#include "core/inifile.h"

#include <QString>
#include <functional>

class QTimer;

namespace orvalo {

// [section] key of the settings file named by AppState's settings path, read
// afresh at every call (or a first start's fresh value not saved yet);
// `fallback` when missing.
QString ReadSetting(const QString& section, const QString& key,
                    const QString& fallback = QString());
// Writes [section] key=value at once; false when the file could not be
// written.
bool WriteSetting(const QString& section, const QString& key, const QString& value);

// The thirteen keys of a fresh installation with their values, in the order
// they are written.
using SettingEntry = IniEntry;
QList<SettingEntry> freshInstallationSettings(const QString& runDirectory,
                                              const QString& machineTag);

// Fills the settings fields of AppState from the file (taking the fresh
// values when there is none or it belongs to another installation: they are
// what ReadSetting answers until they are saved), counts this start
// (AppState's run count), creates the Photo and Video folders of the run
// directory, applies the stored skin and arms `promotionTimer` when
// promotions are due. UI thread.
void LoadSettings(QTimer* promotionTimer);

// Saves what this start adds to the file: a first start's fresh settings
// (in one save), else this start's count when it is not there yet. A save
// waits for the disk, so the program does it once its window is painted;
// the first WriteSetting before it saves the fresh settings first. UI thread.
void SaveStartSettings();

} // namespace orvalo
