// Whether a program file on disk may be started without letting someone
// other than the administrator choose what runs.
#pragma once

#include <QString>

namespace orvalo {

// Empty when the program at `path` is trusted, otherwise the reason (for the
// log). Trusted means: a regular executable file; it, its folder and every
// folder above belong to root and carry no group or other write permission
// (a folder above the program's own may be world-writable when it has the
// sticky bit, as /tmp has, since no one may then move another's entries);
// and, for a user other than root, neither the file nor its folder is
// writable by this user (access(W_OK), which also sees ACLs). Symbolic links
// are followed and the chain of the link's own folder is checked too.
QString untrustedProgramReason(const QString& path);

} // namespace orvalo
