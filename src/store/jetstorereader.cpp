#include "store/jetstorereader.h"

#include "store/framerecord.h"
#include "store/storetime.h"

// mdbtools.h includes glib inside its extern "C" block; glib's own headers
// must come first so that its C++ parts are seen as C++.
#include <glib.h>
#include <mdbtools.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace orvalo {

namespace {

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFreer {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// The column called `name` and its 1-based number for mdb_bind_column.
MdbColumn* columnNamed(MdbTableDef* table, const char* name, int* number = nullptr)
{
    for (unsigned i = 0; i < table->num_cols; ++i) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        if (strcasecmp(column->name, name) == 0) {
            if (number)
                *number = int(i) + 1;
            return column;
        }
    }
    return nullptr;
}

// The longest picture record read from a Jet store; far above any real one.
constexpr std::size_t kLongestValue = std::size_t(64) << 20;

// The long value whose 12-byte header the bound column holds, read chunk by
// chunk up to the length that header declares. libmdb follows the chain of
// long-value pages as the file links them, and a damaged file can link them
// in a circle (mdb_ole_read_full would then grow its buffer without end).
// Nothing past the declared length is read; a chain that ends early gives
// what it held. False for a declared length beyond kLongestValue.
bool readLongValue(MdbHandle* mdb, MdbColumn* column, std::vector<std::uint8_t>* value)
{
    char head[MDB_MEMO_OVERHEAD];
    std::memcpy(head, column->bind_ptr, MDB_MEMO_OVERHEAD);
    const std::size_t declared = std::uint32_t(mdb_get_int32(head, 0)) & 0x3fffffffu;
    value->clear();
    if (declared > kLongestValue)
        return false;
    const auto* chunk = static_cast<const std::uint8_t*>(column->bind_ptr);
    for (std::size_t length = mdb_ole_read(mdb, column, head, mdb->bind_size);
         length > 0 && value->size() < declared; length = mdb_ole_read_next(mdb, column, head))
        value->insert(value->end(), chunk, chunk + std::min(length, declared - value->size()));
    return true;
}

} // namespace

struct JetStoreReader::Handles {
    std::unique_ptr<MdbHandle, MdbCloser> mdb;
    std::unique_ptr<MdbTableDef, TableFreer> table; // freed before mdb
    MdbColumn* id = nullptr;                        // owned by table
    MdbColumn* time = nullptr;
    MdbColumn* pic = nullptr;
};

JetStoreReader::JetStoreReader() = default;

JetStoreReader::~JetStoreReader() = default;

bool JetStoreReader::open(const std::string& path, Error* error,
                          const std::function<bool()>& cancelled)
{
    m_handles.reset();
    m_rows.clear();
    auto handles = std::make_unique<Handles>();
    // MDB_NOFLAGS: the file is opened for reading only.
    handles->mdb.reset(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!handles->mdb) {
        setError(error, ErrorCode::StoreFailed, "这不是可读的 Jet 数据库");
        return false;
    }
    if (!mdb_read_catalog(handles->mdb.get(), MDB_TABLE)) {
        setError(error, ErrorCode::StoreFailed, "无法读取 Jet 数据库的目录");
        return false;
    }
    char tableName[] = "D";
    handles->table.reset(mdb_read_table_by_name(handles->mdb.get(), tableName, MDB_TABLE));
    if (!handles->table || !mdb_read_columns(handles->table.get())) {
        setError(error, ErrorCode::StoreFailed, "Jet 数据库中没有表 D");
        return false;
    }
    m_handles = std::move(handles);
    if (!findColumns(error)) {
        m_handles.reset();
        m_rows.clear();
        return false;
    }
    // libmdb walks the table's data pages through its usage map without
    // checking that the map could be read: a store whose map is damaged
    // would take the program down inside the library.
    if (!m_handles->table->usage_map || m_handles->table->map_sz == 0) {
        setError(error, ErrorCode::StoreFailed, "表 D 的页面分配表已损坏");
        m_handles.reset();
        return false;
    }
    if (!listRows(cancelled)) {
        setError(error, ErrorCode::Cancelled, "打开已取消");
        m_handles.reset();
        m_rows.clear();
        return false;
    }
    return true;
}

bool JetStoreReader::findColumns(Error* error)
{
    MdbTableDef* table = m_handles->table.get();
    m_handles->id = columnNamed(table, "ID");
    m_handles->time = columnNamed(table, "Time");
    int picNumber = 0;
    m_handles->pic = columnNamed(table, "Pic", &picNumber);
    if (!m_handles->id || !m_handles->time || !m_handles->pic ||
        m_handles->id->col_type != MDB_LONGINT || m_handles->time->col_type != MDB_DATETIME ||
        (m_handles->pic->col_type != MDB_OLE && m_handles->pic->col_type != MDB_BINARY)) {
        setError(error, ErrorCode::StoreFailed, "表 D 缺少 ID、Time 和 Pic 列");
        return false;
    }
    // The long-value reader starts from what the bound buffer holds.
    m_picHead.assign(std::size_t(m_handles->mdb->bind_size), 0);
    mdb_bind_column(table, picNumber, m_picHead.data(), &m_picHeadLength);
    return true;
}

bool JetStoreReader::currentIdAndTime(std::int64_t* id, Row* row) const
{
    MdbHandle* mdb = m_handles->mdb.get();
    const MdbColumn* idColumn = m_handles->id;
    const MdbColumn* timeColumn = m_handles->time;
    const auto inPage = [&](const MdbColumn* column, int size) {
        return column->cur_value_len == size && column->cur_value_start >= 0 &&
               column->cur_value_start + size <= int(mdb->fmt->pg_size);
    };
    if (!inPage(idColumn, 4))
        return false; // a row without ID is no record
    *id = std::int32_t(mdb_get_int32(mdb->pg_buf, idColumn->cur_value_start));
    row->hasTime = false;
    if (inPage(timeColumn, 8)) {
        const std::optional<std::int64_t> time =
            wallMsFromJetDate(mdb_get_double(mdb->pg_buf, timeColumn->cur_value_start));
        row->hasTime = time.has_value();
        row->timeMs = time.value_or(0);
    }
    return true;
}

bool JetStoreReader::listRows(const std::function<bool()>& cancelled)
{
    MdbTableDef* table = m_handles->table.get();
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        // A large store takes a while to list: whoever waits for it may
        // give up between two rows.
        if (cancelled && cancelled())
            return false;
        Row row;
        std::int64_t id = 0;
        if (!currentIdAndTime(&id, &row))
            continue;
        row.page = table->cur_phys_pg;
        row.row = table->cur_row - 1; // cur_row has moved past the row just read
        m_rows.emplace(id, row);
    }
    return true;
}

bool JetStoreReader::bounds(std::int64_t* firstId, std::int64_t* lastId, Error* error)
{
    if (!m_handles) {
        setError(error, ErrorCode::StoreFailed, "录像库没有打开");
        return false;
    }
    *firstId = m_rows.empty() ? 0 : m_rows.begin()->first;
    *lastId = m_rows.empty() ? 0 : m_rows.rbegin()->first;
    return true;
}

ReadStatus JetStoreReader::readTime(std::int64_t id, std::int64_t* timeMs, bool* hasTime,
                                    Error* error)
{
    const auto it = m_rows.find(id);
    if (it == m_rows.end()) {
        setError(error, ErrorCode::NotFound, QStringLiteral("没有第 %1 条记录").arg(id));
        return ReadStatus::NoRecord;
    }
    *timeMs = it->second.timeMs;
    *hasTime = it->second.hasTime;
    return ReadStatus::Ok;
}

ReadStatus JetStoreReader::read(std::int64_t id, StoreRecord* record, Error* error)
{
    const auto it = m_rows.find(id);
    if (!m_handles || it == m_rows.end()) {
        setError(error, ErrorCode::NotFound, QStringLiteral("没有第 %1 条记录").arg(id));
        return ReadStatus::NoRecord;
    }
    MdbHandle* mdb = m_handles->mdb.get();
    MdbTableDef* table = m_handles->table.get();
    std::int64_t rowId = 0;
    Row row;
    if (mdb_read_pg(mdb, it->second.page) <= 0 || !mdb_read_row(table, it->second.row) ||
        !currentIdAndTime(&rowId, &row) || rowId != id) {
        setError(error, ErrorCode::StoreFailed, QStringLiteral("无法读取第 %1 条记录").arg(id));
        return ReadStatus::Failed;
    }
    record->id = id;
    record->timeMs = row.timeMs;
    record->hasTime = row.hasTime;
    record->pic.clear();
    if (m_handles->pic->cur_value_len > 0 && !readLongValue(mdb, m_handles->pic, &record->pic)) {
        setError(error, ErrorCode::StoreFailed,
                 QStringLiteral("无法读取第 %1 条记录的画面").arg(id));
        return ReadStatus::Failed;
    }
    // Every Jet store holds Windows Media Video 9: its records decode as such
    // whatever their reserved field says.
    if (record->pic.size() >= 4 && record->pic[0] == 'C' && record->pic[1] == 'L') {
        record->pic[2] = std::uint8_t(RecordCodec::Wmv3);
        record->pic[3] = 0;
    }
    return ReadStatus::Ok;
}

} // namespace orvalo
