#include "store/sqlite.h"

#include "core/errortext.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace orvalo {

namespace {

// The program's code for a SQLite result code; the system's error where
// SQLite failed on a file operation and kept its errno.
ErrorCode codeOf(sqlite3* db, int sqliteCode)
{
    const int primary = sqliteCode & 0xFF;
    if ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) && db)
        if (const int system = sqlite3_system_errno(db); system != 0)
            return errorCodeFromErrno(system);
    switch (primary) {
    case SQLITE_FULL:
        return ErrorCode::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ErrorCode::AccessDenied;
    case SQLITE_CANTOPEN:
        return ErrorCode::NotFound;
    case SQLITE_IOERR:
        return ErrorCode::Io;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorCode::Busy;
    default:
        return ErrorCode::StoreFailed;
    }
}

// A failure: the code's Chinese sentence with the connection's own message
// (more precise than the code's) as detail.
Error sqliteError(sqlite3* db, int code)
{
    const char* text = db ? sqlite3_errmsg(db) : nullptr;
    return {codeOf(db, code), QString::fromStdString(sqliteErrorText(code, text ? text : ""))};
}

// The URI of the file `path` for sqlite3_open_v2 with SQLITE_OPEN_URI, with
// `query` ("immutable=1") after it. Every byte but the plainest is escaped,
// so that no '?', '#' or '%' of a file name is read as part of the URI.
std::string fileUri(const std::string& path, const char* query)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // An absolute path gets an empty authority: "file:///home/...".
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '/' || byte == '.' ||
                           byte == '_' || byte == '-' || byte == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    if (query && *query) {
        uri += '?';
        uri += query;
    }
    return uri;
}

// Whether the database file's header says WAL mode (write and read
// versions 2, bytes 18 and 19).
bool headerSaysWal(const std::string& path)
{
    unsigned char header[20] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const ssize_t got = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    return got == ssize_t(sizeof header) && (header[18] == 2 || header[19] == 2);
}

bool folderWritable(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos
                                   ? std::string(".")
                                   : path.substr(0, std::max<std::size_t>(slash, 1));
    return ::access(folder.c_str(), W_OK) == 0;
}

} // namespace

void SqliteStatement::Finalize::operator()(sqlite3_stmt* stmt) const
{
    sqlite3_finalize(stmt);
}

bool SqliteStatement::check(int code, Error* error) const
{
    if (code == SQLITE_OK)
        return true;
    setError(error, sqliteError(m_db, code));
    return false;
}

bool SqliteStatement::bindBlob(int index, std::span<const std::uint8_t> bytes, Error* error)
{
    if (bytes.size() > std::size_t(std::numeric_limits<int>::max())) {
        setError(error, sqliteError(nullptr, SQLITE_TOOBIG));
        return false;
    }
    // A zero-length blob is still a blob, not NULL.
    static const std::uint8_t kEmpty = 0;
    const void* data = bytes.empty() ? &kEmpty : bytes.data();
    return check(sqlite3_bind_blob(m_stmt.get(), index, data, int(bytes.size()), SQLITE_TRANSIENT),
                 error);
}

bool SqliteStatement::bindText(int index, const std::string& text, Error* error)
{
    return check(
        sqlite3_bind_text(m_stmt.get(), index, text.data(), int(text.size()), SQLITE_TRANSIENT),
        error);
}

bool SqliteStatement::bindInt64(int index, std::int64_t value, Error* error)
{
    return check(sqlite3_bind_int64(m_stmt.get(), index, value), error);
}

bool SqliteStatement::step(bool* row, Error* error)
{
    const int code = sqlite3_step(m_stmt.get());
    *row = code == SQLITE_ROW;
    if (code == SQLITE_ROW || code == SQLITE_DONE)
        return true;
    setError(error, sqliteError(m_db, code));
    sqlite3_reset(m_stmt.get());
    return false;
}

bool SqliteStatement::run(Error* error)
{
    bool row = true;
    while (row) {
        if (!step(&row, error))
            return false;
    }
    sqlite3_reset(m_stmt.get());
    return true;
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt.get());
}

std::int64_t SqliteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_stmt.get(), column);
}

std::string SqliteStatement::columnText(int column) const
{
    const auto* text = sqlite3_column_text(m_stmt.get(), column);
    const int size = sqlite3_column_bytes(m_stmt.get(), column);
    return text ? std::string(reinterpret_cast<const char*>(text), std::size_t(size))
                : std::string();
}

std::span<const std::uint8_t> SqliteStatement::columnBlob(int column) const
{
    const void* data = sqlite3_column_blob(m_stmt.get(), column);
    const int size = sqlite3_column_bytes(m_stmt.get(), column);
    if (!data || size <= 0)
        return {};
    return {static_cast<const std::uint8_t*>(data), std::size_t(size)};
}

void SqliteDatabase::Close::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

bool SqliteDatabase::open(const std::string& path, Mode mode, Error* error)
{
    close();
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    switch (mode) {
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    m_db.reset(db); // closed again below on failure
    if (code != SQLITE_OK) {
        setError(error, sqliteError(db, code));
        m_db.reset();
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    return true;
}

bool SqliteDatabase::openUri(const std::string& uri, Error* error)
{
    close();
    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int code = sqlite3_open_v2(uri.c_str(), &db, flags, nullptr);
    m_db.reset(db);
    if (code != SQLITE_OK) {
        setError(error, sqliteError(db, code));
        m_db.reset();
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    // SQLite opens the file lazily: read the schema now, so that a way of
    // reading that does not work here fails here.
    SqliteStatement probe = prepare("SELECT count(*) FROM sqlite_master", error);
    bool row = false;
    if (!probe.isValid() || !probe.step(&row, error)) {
        probe = {};
        m_db.reset();
        return false;
    }
    return true;
}

bool SqliteDatabase::openToRead(const std::string& path, Error* error)
{
    const std::string wal = path + "-wal";
    const std::string shm = path + "-shm";
    bool opened = false;
    // A second look only when a writer closed (removing its log and index)
    // between the look and the opening.
    for (int attempt = 0; attempt < 2 && !opened; ++attempt) {
        struct stat walInfo {
        }, shmInfo{};
        const bool hasWal = ::stat(wal.c_str(), &walInfo) == 0;
        const bool hasShm = ::stat(shm.c_str(), &shmInfo) == 0;
        const char* query = nullptr;
        if (hasWal && hasShm)
            query = "readonly_shm=1";
        else if (hasWal && walInfo.st_size > 0 && folderWritable(path))
            query = nullptr; // SQLite builds the index from the log
        else if (hasWal || headerSaysWal(path))
            query = "immutable=1";
        opened = openUri(fileUri(path, query), error);
        if (!hasWal || !hasShm)
            break;
    }
    return opened;
}

bool SqliteDatabase::exec(std::string_view sql, Error* error)
{
    if (!m_db) {
        setError(error, ErrorCode::StoreFailed, "数据库没有打开");
        return false;
    }
    const std::string text(sql);
    const int code = sqlite3_exec(m_db.get(), text.c_str(), nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        return true;
    setError(error, sqliteError(m_db.get(), code));
    return false;
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql, Error* error)
{
    if (!m_db) {
        setError(error, ErrorCode::StoreFailed, "数据库没有打开");
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    const int code = sqlite3_prepare_v3(m_db.get(), sql.data(), int(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (code != SQLITE_OK) {
        setError(error, sqliteError(m_db.get(), code));
        sqlite3_finalize(stmt);
        return {};
    }
    return SqliteStatement(stmt, m_db.get());
}

} // namespace orvalo
