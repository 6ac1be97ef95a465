// Frame store files: one SQLite database per camera line and recording
// segment, with the single table
//
//   D (ID   INTEGER PRIMARY KEY AUTOINCREMENT,   1, 2, 3 ... in storing order
//      Time TEXT  local date-time "yyyy-MM-dd HH:mm:ss.zzz", default now
//      Pic  BLOB  one compressed frame record, see framerecord.h)
//
// The file runs in WAL mode and every record is its own transaction,
// committed when append returns: a process killed while storing loses at
// most the record in flight, and the store opens afterwards with everything
// before it. Records are never changed or deleted, so the IDs of a store run
// 1 ... N without gaps.
#pragma once

#include "store/sqlite.h"

#include <string>

#include <cstdint>
#include <span>

namespace orvalo {

// The Time field's form, as a QDateTime format.
inline constexpr char kFrameStoreTimeFormat[] = "yyyy-MM-dd HH:mm:ss.zzz";

// Writes one store. Not thread-safe: its owner serialises the calls.
class FrameStoreWriter {
public:
    FrameStoreWriter() = default;
    FrameStoreWriter(FrameStoreWriter&& other) noexcept;
    FrameStoreWriter& operator=(FrameStoreWriter&& other) noexcept;
    ~FrameStoreWriter();

    // Creates a new store file at `path`. Refuses a path where a file
    // already exists (nothing there is touched). False with `error`.
    bool create(const std::string& path, Error* error);
    bool isOpen() const { return m_db.isOpen(); }
    const std::string& path() const { return m_path; }

    // Stores one record with `time` (local, in kFrameStoreTimeFormat) and
    // commits it. A full disk (or the file-size limit) fails with DiskFull.
    bool append(std::span<const std::uint8_t> pic, const std::string& time, Error* error);
    // Closes the file; its WAL is folded back in.
    void close();

private:
    SqliteDatabase m_db;
    SqliteStatement m_insert; // prepared once per store
    std::string m_path;
    // The file's identity while this writer has it (storeWrittenHere).
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    bool m_listed = false;
};

// Whether a FrameStoreWriter of this process has the store at `path` (the
// same file by any name) open right now. Any thread.
bool storeWrittenHere(const std::string& path);

} // namespace orvalo
