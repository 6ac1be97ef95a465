// Files written for the user (exported videos, saved pictures). A file is
// written under a temporary name beside its final place and takes its name
// only once it is complete, so a failed or cancelled write leaves nothing
// half-written behind. It is created like any other new file of the user:
// mode 0666 less the process umask (and the folder's default ACL, which the
// kernel applies), not the 0600 of a private temporary file. An existing
// file is never replaced unless the caller says the user agreed to it, and
// the check and the naming are one step (renameat2 with RENAME_NOREPLACE),
// so a file that appears meanwhile is not lost either.
//
// Any thread; each object is used by one thread at a time.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <span>
#include <string>

namespace orvalo {

class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile(); // an uncommitted temporary file is removed

    // Creates the temporary file beside `outPath` (same folder), open for
    // writing; false with `error` when the folder cannot take it.
    bool create(const std::string& outPath, Error* error);
    const std::string& tempPath() const { return m_tempPath; }
    // The temporary file's descriptor, -1 once closed. Writers that open the
    // file by name (a muxer) call closeDescriptor first.
    int descriptor() const { return m_fd; }
    void closeDescriptor();

    // Gives the complete file its final name. Without `replace` an existing
    // file keeps its place and the call fails (the temporary file is then
    // removed); with it the file is replaced and its mode is kept.
    bool commit(bool replace, Error* error);
    // Removes the temporary file.
    void discard();

private:
    std::string m_outPath;
    std::string m_tempPath;
    int m_fd = -1;
};

// Writes `bytes` as a new file at `outPath` the way NewFile does (flushed to
// disk before it takes its name); false with `error` on failure, after which
// nothing is left at `outPath` that was not there before.
bool writeNewFile(const std::string& outPath, std::span<const std::uint8_t> bytes, bool replace,
                  Error* error);

} // namespace orvalo
