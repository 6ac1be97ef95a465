#include "store/sqlitestorereader.h"

#include "store/storetime.h"

namespace orvalo {

namespace {

// Runs `statement` (bound to `id`) to its first row; NoRecord when it has none.
ReadStatus stepOnce(SqliteStatement& statement, std::int64_t id, Error* error)
{
    bool row = false;
    if (!statement.bindInt64(1, id, error) || !statement.step(&row, error)) {
        statement.reset();
        return ReadStatus::Failed;
    }
    if (!row) {
        statement.reset();
        setError(error, ErrorCode::NotFound, QStringLiteral("没有第 %1 条记录").arg(id));
        return ReadStatus::NoRecord;
    }
    return ReadStatus::Ok;
}

} // namespace

bool SqliteStoreReader::open(const std::string& path, Error* error)
{
    m_bounds = {};
    m_time = {};
    m_record = {};
    if (!m_db.openToRead(path, error))
        return false;
    // Two subqueries: SQLite looks up min() and max() on the key only when
    // each stands alone; together in one SELECT they would scan the table.
    m_bounds = m_db.prepare("SELECT (SELECT min(ID) FROM D), (SELECT max(ID) FROM D)", error);
    if (m_bounds.isValid())
        m_time = m_db.prepare("SELECT Time FROM D WHERE ID = ?1", error);
    if (m_time.isValid())
        m_record = m_db.prepare("SELECT Time, Pic FROM D WHERE ID = ?1", error);
    if (!m_record.isValid()) {
        m_bounds = {};
        m_time = {};
        m_db.close();
        return false;
    }
    return true;
}

bool SqliteStoreReader::bounds(std::int64_t* firstId, std::int64_t* lastId, Error* error)
{
    bool row = false;
    if (!m_bounds.isValid() || !m_bounds.step(&row, error) || !row) {
        m_bounds.reset();
        return false;
    }
    // min() and max() of an empty table are NULL, which reads as 0.
    *firstId = m_bounds.columnInt64(0);
    *lastId = m_bounds.columnInt64(1);
    m_bounds.reset();
    return true;
}

ReadStatus SqliteStoreReader::readTime(std::int64_t id, std::int64_t* timeMs, bool* hasTime,
                                       Error* error)
{
    const ReadStatus status = stepOnce(m_time, id, error);
    if (status != ReadStatus::Ok)
        return status;
    const std::optional<std::int64_t> time = parseStoreTime(m_time.columnText(0));
    *hasTime = time.has_value();
    *timeMs = time.value_or(0);
    m_time.reset();
    return ReadStatus::Ok;
}

ReadStatus SqliteStoreReader::read(std::int64_t id, StoreRecord* record, Error* error)
{
    const ReadStatus status = stepOnce(m_record, id, error);
    if (status != ReadStatus::Ok)
        return status;
    const std::optional<std::int64_t> time = parseStoreTime(m_record.columnText(0));
    record->id = id;
    record->hasTime = time.has_value();
    record->timeMs = time.value_or(0);
    const std::span<const std::uint8_t> pic = m_record.columnBlob(1);
    record->pic.assign(pic.begin(), pic.end());
    m_record.reset();
    return ReadStatus::Ok;
}

} // namespace orvalo
