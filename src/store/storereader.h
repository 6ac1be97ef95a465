// Reading frame stores whatever their format: our SQLite stores and the Jet
// 4.0 stores of earlier versions. Playback and export ask the same questions
// of both through StoreReader; neither format is ever written here.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvalo {

enum class StoreFormat { Sqlite, Jet };

struct StoreRecord {
    std::int64_t id = 0;
    // Local wall time of the record (see storetime.h); 0 when hasTime is false.
    std::int64_t timeMs = 0;
    bool hasTime = false;
    // The Pic field: one compressed frame record (framerecord.h), possibly
    // empty or damaged. Jet records always carry codec 0 (Windows Media
    // Video 9), whatever their reserved field held.
    std::vector<std::uint8_t> pic;
};

enum class ReadStatus { Ok, NoRecord, Failed };

// One open store. Not thread-safe: one thread at a time.
class StoreReader {
public:
    virtual ~StoreReader() = default;
    virtual StoreFormat format() const = 0;
    // The lowest and highest record IDs; both 0 when the store holds no
    // record. False with `error` when the store cannot be read.
    virtual bool bounds(std::int64_t* firstId, std::int64_t* lastId, Error* error) = 0;
    // The time of record `id` without reading its picture.
    virtual ReadStatus readTime(std::int64_t id, std::int64_t* timeMs, bool* hasTime,
                                Error* error) = 0;
    // The whole record `id`.
    virtual ReadStatus read(std::int64_t id, StoreRecord* record, Error* error) = 0;
};

// Opens the store at `path` in the format its first bytes show, only to
// read it: nothing on disk changes, and a store on read-only media opens;
// null with `error` when it is missing, not a frame store or
// unreadable. Opening reads neither the records nor their pictures (a Jet
// store's row locations are listed once, without the pictures; `cancelled`,
// asked between rows, gives that up, and the opening fails).
std::unique_ptr<StoreReader> openStoreReader(const std::string& path, Error* error,
                                             const std::function<bool()>& cancelled = {});

// Whether a SQLite store at `path` is being recorded into right now: a
// writer of this process has it open, or a connection of another process
// (which holds a lock on its -shm file while open). A log and index left by
// a killed writer do not count. Any thread.
bool storeInUse(const std::string& path);

} // namespace orvalo
