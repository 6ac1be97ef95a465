// Where the program keeps Config.ini, photos and recordings.
#pragma once

#include <QString>

namespace orvalo {

// The executable's folder when it is writable (the program travels with its
// files), otherwise $XDG_DATA_HOME/Orvalo. No trailing "/".
QString defaultRunDirectory(const QString& executableDirectory);

// `homeOption` (from --home) when given, made absolute and created; otherwise
// defaultRunDirectory.
QString resolveRunDirectory(const QString& homeOption, const QString& executableDirectory);

} // namespace orvalo
