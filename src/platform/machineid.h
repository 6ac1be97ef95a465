// An identifier of this computer, derived from its file-system identifiers.
#pragma once

#include <QString>
#include <QStringList>

namespace orvalo {

// The identifier of the file system holding `path` as a decimal number, or
// empty when it has none (the volume serial number of that "drive").
QString volumeSerial(const QString& path);

// Digits only, at most 16 characters: the serial of the root file system
// followed by that of the file system holding /home, each replaced by the next
// of `volumes` when it has none. The same on every run on one computer.
QString MachineIdFrom(const QStringList& serials);
QString MachineId();

// A short tag derived from a machine id alone (8 hexadecimal digits).
QString MachineTag(const QString& machineId);

} // namespace orvalo
