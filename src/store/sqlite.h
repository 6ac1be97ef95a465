// A thin owner of the SQLite C API: one connection and its prepared
// statements. Every failure comes back as a false or empty result with an
// Error: DiskFull for a full disk, AccessDenied, NotFound, Busy or
// StoreFailed by SQLite's code, and a text for the user (errortext.h: a
// Chinese sentence, the database's own message in brackets); nothing throws. Values always reach
// SQL as bound parameters, never as part of the statement text.
#pragma once

#include "core/error.h"

#include <string>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orvalo {

class SqliteStatement {
public:
    SqliteStatement() = default;

    bool isValid() const { return bool(m_stmt); }
    // Parameters are numbered from 1. False with `error` on failure.
    bool bindBlob(int index, std::span<const std::uint8_t> bytes, Error* error);
    bool bindText(int index, const std::string& text, Error* error);
    bool bindInt64(int index, std::int64_t value, Error* error);
    // Runs one step: true with `*row` set when a row is ready, true with
    // `*row` false when done, false with `error` on failure.
    bool step(bool* row, Error* error);
    // Runs to completion, ignoring rows; false with `error` on failure.
    bool run(Error* error);
    // Back to its first step, bindings kept.
    void reset();

    // Columns of the current row, numbered from 0.
    std::int64_t columnInt64(int column) const;
    std::string columnText(int column) const;
    // Valid until the next step, reset or destruction.
    std::span<const std::uint8_t> columnBlob(int column) const;

private:
    friend class SqliteDatabase;
    struct Finalize {
        void operator()(sqlite3_stmt* stmt) const;
    };
    SqliteStatement(sqlite3_stmt* stmt, sqlite3* db) : m_stmt(stmt), m_db(db) {}
    bool check(int code, Error* error) const;

    std::unique_ptr<sqlite3_stmt, Finalize> m_stmt;
    sqlite3* m_db = nullptr; // the connection it belongs to, for messages
};

class SqliteDatabase {
public:
    enum class Mode { ReadOnly, ReadWrite, ReadWriteCreate };

    SqliteDatabase() = default;

    // Opens (or creates) the database file at `path`; false with `error`.
    bool open(const std::string& path, Mode mode, Error* error);
    // Opens the database file at `path` only to read it, so that reading
    // changes nothing on disk and works on read-only media. A plain
    // read-only connection would still create the -wal and -shm files of a
    // database in WAL mode and leave them behind. Instead:
    //  - with both files there (a writer has it open, or one was killed),
    //    the writer's log is read and its index used without writing to it;
    //  - a database in WAL mode without a log is complete (a writer keeps
    //    its log while open) and is read as unchanging (immutable=1);
    //  - a log without its index is read by building the index beside it
    //    where the folder allows, else left out (immutable=1);
    //  - a database with a rollback journal is read under the usual shared
    //    locks, which create nothing.
    // False with `error` when the file cannot be read as a database.
    bool openToRead(const std::string& path, Error* error);
    void close() { m_db.reset(); }
    bool isOpen() const { return bool(m_db); }

    // Runs statements that take no parameters (schema, pragmas).
    bool exec(std::string_view sql, Error* error);
    // A prepared statement; invalid with `error` on failure.
    SqliteStatement prepare(std::string_view sql, Error* error);

private:
    bool openUri(const std::string& uri, Error* error);

    struct Close {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Close> m_db;
};

} // namespace orvalo
