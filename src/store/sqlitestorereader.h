// Reading our SQLite frame stores (framestore.h) through StoreReader. Every
// question is one lookup on the ID key, so a store of any length opens at
// once and a record costs the same wherever it lies.
#pragma once

#include "store/sqlite.h"
#include "store/storereader.h"

namespace orvalo {

class SqliteStoreReader : public StoreReader {
public:
    // Opens the store only to read it (SqliteDatabase::openToRead): nothing
    // on disk changes, a store being recorded or left by a killed writer is
    // read with its log, and one on read-only media opens. False with `error`.
    bool open(const std::string& path, Error* error);

    StoreFormat format() const override { return StoreFormat::Sqlite; }
    bool bounds(std::int64_t* firstId, std::int64_t* lastId, Error* error) override;
    ReadStatus readTime(std::int64_t id, std::int64_t* timeMs, bool* hasTime,
                        Error* error) override;
    ReadStatus read(std::int64_t id, StoreRecord* record, Error* error) override;

private:
    SqliteDatabase m_db;
    SqliteStatement m_bounds;
    SqliteStatement m_time;
    SqliteStatement m_record;
};

} // namespace orvalo
