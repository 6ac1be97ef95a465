// The running processes, read from /proc.
#pragma once

#include <QString>
#include <QStringList>

namespace orvalo {

// File name (no folder) of this process's executable.
QString ownExecutableName();

// Executable file names of all running processes, in /proc order. Processes
// whose executable cannot be read (another user's) are named by their
// command name.
QStringList runningExecutableNames();

// How many running processes have the executable file name `name` (compared
// byte for byte; the folder does not count).
int countProcessesNamed(const QString& name);

} // namespace orvalo
