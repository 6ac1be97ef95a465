#include "store/framestore.h"

#include "core/errortext.h"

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

// Asks for WAL and checks what the database answers: the mode it is in.
bool chooseJournal(SqliteDatabase& db, Error* error)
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

bool FrameStoreWriter::create(const std::string& path, Error* error)
{
    close();
    // Claim the name first: an existing file (same line, same second, same
    // random number) is never opened as ours.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return setError(error, fileSystemError(path, errno));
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
    Error why;
    if (!m_db.open(path, SqliteDatabase::Mode::ReadWrite, &why) || !chooseJournal(m_db, &why) ||
        !m_db.exec(kSchema, &why) ||
        !(m_insert = m_db.prepare("INSERT INTO D (Time, Pic) VALUES (?1, ?2)", &why)).isValid()) {
        setError(error, why.code, QString::fromStdString(path) + QStringLiteral("：") + why.text);
        close();
        ::unlink(path.c_str());
        return false;
    }
    m_path = path;
    return true;
}

bool FrameStoreWriter::append(std::span<const std::uint8_t> pic, const std::string& time,
                              Error* error)
{
    if (!m_insert.isValid()) {
        return setError(error, ErrorCode::StoreFailed, "没有打开的录像库");
    }
    return m_insert.bindText(1, time, error) && m_insert.bindBlob(2, pic, error) &&
           m_insert.run(error);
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

} // namespace orvalo
