// The program's one error value: a code that callers decide on and a text
// that the user reads. FFmpeg, SQLite and system errors become both at the
// boundary where they happen (the text from errortext.h: Chinese, with the
// library's words in brackets); nobody above it searches the text.
#pragma once

#include <QMetaType>
#include <QString>

#include <cerrno>
#include <utility>

namespace orvalo {

enum class ErrorCode {
    None = 0,
    InvalidInput, // a bad argument, name or file contents
    NotFound,     // a file, folder or source that is not there
    AccessDenied, // a read-only folder or file, no permission
    DiskFull,     // no space left, or the file-size limit reached
    SourceFailed, // a video source that does not open or deliver
    CodecFailed,  // an encoder or decoder that will not open or work
    StoreFailed,  // a frame store that will not open, read or write
    Io,           // any other failure to read or write a file
    Network,      // a connection refused, reset or unreachable
    TimedOut,     // an answer that did not come in time
    Cancelled,    // the user (or the program quitting) stopped it
    Busy,         // already under way
};

struct Error {
    ErrorCode code = ErrorCode::None;
    QString text;

    bool failed() const { return code != ErrorCode::None; }
    static Error none() { return {}; }
};

// Hands a failure to a caller that asked for it (`error` may be null) and
// returns false, so that a function can end with
// `return setError(error, ErrorCode::NotFound, text);`. Functions of the
// program report failures this way: a false or empty result and an
// `Error* error` out-parameter, left alone on success.
inline bool setError(Error* error, ErrorCode code, QString text)
{
    if (error)
        *error = {code, std::move(text)};
    return false;
}
inline bool setError(Error* error, Error value)
{
    if (error)
        *error = std::move(value);
    return false;
}

// The code for a C library errno value (ENOSPC, EROFS, ...).
inline ErrorCode errorCodeFromErrno(int value)
{
    switch (value) {
    case 0:
        return ErrorCode::None;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return ErrorCode::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return ErrorCode::AccessDenied;
    case ENOENT:
    case ENOTDIR:
        return ErrorCode::NotFound;
    case ETIMEDOUT:
        return ErrorCode::TimedOut;
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTUNREACH:
    case ENETUNREACH:
        return ErrorCode::Network;
    case EINVAL:
        return ErrorCode::InvalidInput;
    default:
        return ErrorCode::Io;
    }
}

} // namespace orvalo

Q_DECLARE_METATYPE(orvalo::Error)
