// Where the program keeps Config.ini, photos and recordings (the run directory).
//
// An installed program never writes beside its binary. The run directory is
// $XDG_DATA_HOME/Orvalo (~/.local/share/Orvalo when the variable is unset or
// not an absolute path), created with mode 0700. The program's own folder is
// used only when it is marked portable: it holds a file named "portable", or
// already a "Config.ini" (a program folder copied from a Windows PC).
// --home DIR overrides both.
//
// Helper programs are never taken from the run directory: the updater is
// looked for beside the installed binary (online/updatecheck.h) and the codec
// set-up script is written afresh to a private temporary folder
// (deviceui/codecoffer.h).
#pragma once

#include <QString>

namespace orvalo {

// True when `executableDirectory` holds a file named "portable" or
// "Config.ini".
bool isPortableFolder(const QString& executableDirectory);

// The per-user data folder for the run directory: $XDG_DATA_HOME/Orvalo when
// that is usable, otherwise $HOME/.local/share/Orvalo. Missing folders are
// created with mode 0700. A folder is usable when it is a directory owned by
// this user that this user can write; one that exists but belongs to someone
// else is passed over. When neither is usable the $HOME one is returned (and
// the fault written to the log), never a folder beside the binary.
QString userDataRunDirectory();

// The run directory without --home: the executable's folder when it is
// portable, otherwise userDataRunDirectory(). No trailing "/".
QString defaultRunDirectory(const QString& executableDirectory);

// `homeOption` (from --home) when given, made absolute and created (new
// folders 0700); otherwise defaultRunDirectory.
QString resolveRunDirectory(const QString& homeOption, const QString& executableDirectory);

} // namespace orvalo
