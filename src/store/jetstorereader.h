// Reading frame stores in the Jet 4.0 format (the .Av files of earlier
// versions) through libmdb of mdbtools, strictly read-only.
//
// libmdb walks a table from its first data page; it has no lookup by key
// that we can rely on. Opening therefore lists, once, where each row of
// table D lies (its page and row number) together with its ID and Time, all
// of which sit in the row itself; the pictures are long values on other
// pages and are read only when a record is asked for.
#pragma once

#include "store/storereader.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct S_MdbTableDef;

namespace orvalo {

class JetStoreReader : public StoreReader {
public:
    JetStoreReader();
    ~JetStoreReader() override;

    // False with `error` when the file is no Jet database or has no table D
    // with the columns ID, Time and Pic, or when `cancelled` (asked between
    // rows while they are listed) turns true.
    bool open(const std::string& path, Error* error, const std::function<bool()>& cancelled = {});

    StoreFormat format() const override { return StoreFormat::Jet; }
    bool bounds(std::int64_t* firstId, std::int64_t* lastId, Error* error) override;
    ReadStatus readTime(std::int64_t id, std::int64_t* timeMs, bool* hasTime,
                        Error* error) override;
    ReadStatus read(std::int64_t id, StoreRecord* record, Error* error) override;

private:
    struct Row {
        std::uint32_t page = 0;
        std::uint32_t row = 0;
        std::int64_t timeMs = 0;
        bool hasTime = false;
    };
    struct Handles;

    bool findColumns(Error* error);
    // False when `cancelled` turned true before the last row.
    bool listRows(const std::function<bool()>& cancelled);
    // Reads the row's ID and Time from the page buffer after a fetch.
    bool currentIdAndTime(std::int64_t* id, Row* row) const;

    std::unique_ptr<Handles> m_handles;
    std::vector<char> m_picHead; // the Pic column's bind buffer (its long-value header)
    int m_picHeadLength = 0;
    std::map<std::int64_t, Row> m_rows; // by ID
};

} // namespace orvalo
