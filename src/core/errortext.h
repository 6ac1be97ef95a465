// The words the user reads when a library under the program fails: the C
// library (errno), FFmpeg, SQLite and Qt Network. Each text is a Chinese
// sentence followed by the library's own words in brackets, for example
// "连接被拒绝（Connection refused）": the user reads Chinese, and whoever
// helps the user can still look the original up.
//
// One table per library maps its codes to sentences; a code that is not in
// a table gets a general sentence and keeps its detail. These are the only
// places where library error codes become text: media, store, device and
// online code call them where a failure leaves the library.
//
// This module depends on no other part of the program, so every layer may
// use it. All functions are safe on any thread.
#pragma once

#include "core/error.h"

#include <QString>

#include <string>
#include <string_view>

namespace orvalo {

// A C library error (an errno value): "磁盘空间不足（No space left on
// device）". UTF-8.
std::string systemErrorText(int errnum);
QString systemErrorQText(int errnum);
// A failed system call on the file `path` (UTF-8): "<path>：<text above>",
// with the code errorCodeFromErrno gives.
Error fileSystemError(const std::string& path, int errnum);

// An FFmpeg result code (AVERROR_INVALIDDATA, AVERROR(ENOENT), ...), the
// detail being av_strerror's text. UTF-8.
std::string ffmpegErrorText(int code);

// A SQLite result code (primary or extended) with the connection's own
// message (sqlite3_errmsg) as detail; an empty detail takes SQLite's text
// for the code. UTF-8.
std::string sqliteErrorText(int code, std::string_view detail = {});

// A failed network reply: `networkError` is its QNetworkReply::NetworkError,
// `detail` its errorString(). The detail is left out when it says the same
// as the sentence (Qt's own translation may already be Chinese).
QString networkErrorText(int networkError, const QString& detail);

// A text Qt made from a system error (QFile::errorString() and the like are
// strerror's English words): the same text in the form above when it is one
// of the known system errors, else unchanged.
QString qtSystemErrorText(const QString& text);

// The Chinese sentence alone, without the detail; empty when the table does
// not know the code. For tests and for callers that show the detail apart.
QString systemErrorSentence(int errnum);
QString ffmpegErrorSentence(int code);
QString sqliteErrorSentence(int code);
QString networkErrorSentence(int networkError);

} // namespace orvalo
