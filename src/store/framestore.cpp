#include "store/framestore.h"

#include "core/errortext.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace orvalo {

namespace {

// The journal: WAL where the file system allows it (some network file
// systems do not); else a rollback journal synced at every commit, which
// keeps the same promise, every committed record survives, at more cost.
constexpr char kWal[] = "PRAGMA journal_mode=WAL";
// With WAL, NORMAL syncs at checkpoints only: a killed process keeps every
// committed record; a power cut may lose the last few.
constexpr char kWalSync[] = "PRAGMA synchronous=NORMAL;";
constexpr char kRollbackSync[] = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;";

constexpr char kSchema[] =
    // Records are only appended: a small page cache keeps a store's memory
    // flat however long it runs; the WAL file is cut back after checkpoints.
    "PRAGMA cache_size=-128;"
    "PRAGMA journal_size_limit=4194304;"
    "CREATE TABLE IF NOT EXISTS D ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " Time TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f','now','localtime')),"
    " Pic BLOB);";

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Asks for WAL and checks what the database answers: the mode it is in.
bool chooseJournal(SqliteDatabase& db, std::string* error)
{
    SqliteStatement wal = db.prepare(kWal, error);
    bool row = false;
    if (!wal.isValid() || !wal.step(&row, error))
        return false;
    const bool inWal = row && wal.columnText(0) == "wal";
    wal = {};
    return db.exec(inWal ? kWalSync : kRollbackSync, error);
}

// The files the writers of this process have open, by device and inode.
// Never destroyed: a line's writer left behind on a disk that stopped
// answering may still close its store while the program ends.
struct WrittenFiles {
    std::mutex mutex;
    std::multiset<std::pair<std::uint64_t, std::uint64_t>> files;
};

WrittenFiles& writtenFiles()
{
    static auto* const written = new WrittenFiles;
    return *written;
}

} // namespace

bool storeWrittenHere(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    WrittenFiles& written = writtenFiles();
    const std::lock_guard lock(written.mutex);
    return written.files.contains({std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)});
}

FrameStoreWriter::FrameStoreWriter(FrameStoreWriter&& other) noexcept
{
    *this = std::move(other);
}

FrameStoreWriter& FrameStoreWriter::operator=(FrameStoreWriter&& other) noexcept
{
    if (this != &other) {
        close();
        m_insert = std::move(other.m_insert);
        m_db = std::move(other.m_db);
        m_path = std::exchange(other.m_path, {});
        m_diskFull = other.m_diskFull;
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_listed = std::exchange(other.m_listed, false);
    }
    return *this;
}

FrameStoreWriter::~FrameStoreWriter()
{
    close();
}

bool FrameStoreWriter::create(const std::string& path, std::string* error)
{
    close();
    // Claim the name first: an existing file (same line, same second, same
    // random number) is never opened as ours.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        setError(error, path + "：" + systemErrorText(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        m_device = std::uint64_t(info.st_dev);
        m_inode = std::uint64_t(info.st_ino);
        WrittenFiles& written = writtenFiles();
        const std::lock_guard lock(written.mutex);
        written.files.insert({m_device, m_inode});
        m_listed = true;
    }
    ::close(fd);
    std::string why;
    if (!m_db.open(path, SqliteDatabase::Mode::ReadWrite, &why) || !chooseJournal(m_db, &why) ||
        !m_db.exec(kSchema, &why) ||
        !(m_insert = m_db.prepare("INSERT INTO D (Time, Pic) VALUES (?1, ?2)", &why)).isValid()) {
        setError(error, path + "：" + why);
        m_diskFull = m_db.lastErrorCode() == SQLITE_FULL;
        close();
        ::unlink(path.c_str());
        return false;
    }
    m_path = path;
    return true;
}

bool FrameStoreWriter::append(std::span<const std::uint8_t> pic, const std::string& time,
                              std::string* error)
{
    if (!m_insert.isValid()) {
        setError(error, "没有打开的录像库");
        return false;
    }
    const bool stored = m_insert.bindText(1, time, error) && m_insert.bindBlob(2, pic, error) &&
                        m_insert.run(error);
    m_diskFull = !stored && m_db.lastErrorCode() == SQLITE_FULL;
    return stored;
}

void FrameStoreWriter::close()
{
    m_insert = {};
    m_db.close();
    m_path.clear();
    if (m_listed) {
        WrittenFiles& written = writtenFiles();
        const std::lock_guard lock(written.mutex);
        written.files.erase(written.files.find({m_device, m_inode}));
        m_listed = false;
    }
}

bool FrameStoreReader::open(const std::string& path, std::string* error)
{
    m_count = {};
    m_select = {};
    if (::access(path.c_str(), F_OK) != 0) {
        setError(error, path + "：" + systemErrorText(errno));
        return false;
    }
    // Only to read: a store left behind by a killed writer is read with its
    // log, which stays as it is.
    if (!m_db.openToRead(path, error))
        return false;
    m_count = m_db.prepare("SELECT count(*) FROM D", error);
    if (m_count.isValid())
        m_select = m_db.prepare("SELECT ID, Time, Pic FROM D WHERE ID = ?1", error);
    if (!m_select.isValid()) {
        m_count = {};
        m_db.close();
        return false;
    }
    return true;
}

std::int64_t FrameStoreReader::count(std::string* error)
{
    bool row = false;
    if (!m_count.isValid() || !m_count.step(&row, error) || !row) {
        m_count.reset();
        return -1;
    }
    const std::int64_t n = m_count.columnInt64(0);
    m_count.reset();
    return n;
}

bool FrameStoreReader::read(std::int64_t id, StoredFrame* frame, std::string* error)
{
    bool row = false;
    if (!m_select.isValid() || !m_select.bindInt64(1, id, error) || !m_select.step(&row, error))
        return false;
    if (!row) {
        setError(error, "没有第 " + std::to_string(id) + " 条记录");
        m_select.reset();
        return false;
    }
    frame->id = m_select.columnInt64(0);
    frame->time = m_select.columnText(1);
    const std::span<const std::uint8_t> pic = m_select.columnBlob(2);
    frame->pic.assign(pic.begin(), pic.end());
    m_select.reset();
    return true;
}

} // namespace orvalo
