// The user's words for library failures: a Chinese sentence with the
// library's own words in brackets, from the tables and from real failures
// of FFmpeg, SQLite and the C library at the program's boundaries.
#include "core/errortext.h"
#include "media/ffmpeg.h"
#include "media/videodecoder.h"
#include "store/framerecord.h"
#include "store/sqlite.h"
#include "store/storeexport.h"
#include "store/storereader.h"

#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>

using namespace orvalo;

namespace {

enum class Library { System, Ffmpeg, Sqlite, Network };

struct TextCase {
    const char* name;
    Library library;
    int code;
    const char* detail; // what the library says (SQLite and Qt Network pass it in)
    const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

QString textOf(const TextCase& c)
{
    switch (c.library) {
    case Library::System:
        return systemErrorQText(c.code);
    case Library::Ffmpeg:
        return QString::fromStdString(ffmpegErrorText(c.code));
    case Library::Sqlite:
        return QString::fromStdString(sqliteErrorText(c.code, c.detail));
    case Library::Network:
        return networkErrorText(c.code, QString::fromUtf8(c.detail));
    }
    return {};
}

class ErrorTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorTexts, ChineseSentenceWithTheOriginalInBrackets)
{
    EXPECT_EQ(textOf(GetParam()), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ErrorTexts,
    ::testing::Values(
        TextCase{"ConnectionRefused", Library::System, ECONNREFUSED, "",
                 "连接被拒绝（Connection refused）"},
        TextCase{"ReadOnly", Library::System, EROFS, "",
                 "磁盘是只读的，不能写入（Read-only file system）"},
        TextCase{"DiskFull", Library::System, ENOSPC, "",
                 "磁盘空间不足（No space left on device）"},
        TextCase{"Quota", Library::System, EDQUOT, "", "超出磁盘配额（Disk quota exceeded）"},
        TextCase{"Exists", Library::System, EEXIST, "", "文件已存在（File exists）"},
        TextCase{"NoEntry", Library::System, ENOENT, "",
                 "文件或文件夹不存在（No such file or directory）"},
        TextCase{"Unreachable", Library::System, EHOSTUNREACH, "",
                 "无法到达对方主机（No route to host）"},
        TextCase{"UnknownErrno", Library::System, 4000, "", "系统错误 4000（Unknown error 4000）"},
        TextCase{"InvalidData", Library::Ffmpeg, AVERROR_INVALIDDATA, "",
                 "数据无效，无法处理（Invalid data found when processing input）"},
        TextCase{"AvEof", Library::Ffmpeg, AVERROR_EOF, "", "已到达文件末尾（End of file）"},
        TextCase{"AvErrno", Library::Ffmpeg, AVERROR(ENOENT), "",
                 "文件或文件夹不存在（No such file or directory）"},
        TextCase{"AvRefused", Library::Ffmpeg, AVERROR(ECONNREFUSED), "",
                 "连接被拒绝（Connection refused）"},
        TextCase{"NoDecoder", Library::Ffmpeg, AVERROR_DECODER_NOT_FOUND, "",
                 "找不到能解码这种视频的解码器（Decoder not found）"},
        TextCase{"NoProtocol", Library::Ffmpeg, AVERROR_PROTOCOL_NOT_FOUND, "",
                 "不支持这种地址协议（Protocol not found）"},
        TextCase{"Http404", Library::Ffmpeg, AVERROR_HTTP_NOT_FOUND, "",
                 "服务器上找不到这个地址（Server returned 404 Not Found）"},
        TextCase{"Exit", Library::Ffmpeg, AVERROR_EXIT, "",
                 "操作已被要求停止（Immediate exit requested）"},
        TextCase{"SqliteFull", Library::Sqlite, SQLITE_FULL, "database or disk is full",
                 "磁盘已满，数据库无法写入（database or disk is full）"},
        TextCase{"SqliteReadOnly", Library::Sqlite, SQLITE_READONLY_DBMOVED, "",
                 "数据库是只读的，不能写入（attempt to write a readonly database）"},
        TextCase{"SqliteCantOpen", Library::Sqlite, SQLITE_CANTOPEN, "unable to open database file",
                 "无法打开数据库文件（unable to open database file）"},
        TextCase{"SqliteNotADb", Library::Sqlite, SQLITE_NOTADB, "",
                 "这不是数据库文件（file is not a database）"},
        TextCase{"SqliteIoErr", Library::Sqlite, SQLITE_IOERR_WRITE, "disk I/O error",
                 "读写数据库文件时出错（disk I/O error）"},
        TextCase{"NetRefused", Library::Network, QNetworkReply::ConnectionRefusedError,
                 "Connection refused", "连接被拒绝（Connection refused）"},
        TextCase{"NetTranslatedAlready", Library::Network, QNetworkReply::ConnectionRefusedError,
                 "连接被拒绝", "连接被拒绝"},
        TextCase{"NetHost", Library::Network, QNetworkReply::HostNotFoundError,
                 "Host example.invalid not found",
                 "找不到服务器（Host example.invalid not found）"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every code a user commonly meets has its own sentence, and the sentence
// is Chinese: no Latin word in it.
TEST(ErrorTexts, CommonCodesHaveChineseSentences)
{
    const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    const auto check = [&](const QString& sentence, const char* what, int code) {
        EXPECT_FALSE(sentence.isEmpty()) << what << " " << code;
        EXPECT_FALSE(latinWord.match(sentence).hasMatch()) << sentence.toStdString();
    };
    for (int e : {ENOENT,      EACCES,     EPERM,  EROFS,        ENOSPC,    EDQUOT,
                  EEXIST,      EBUSY,      ENODEV, ECONNREFUSED, ETIMEDOUT, EHOSTUNREACH,
                  ENETUNREACH, ECONNRESET, EIO,    EFBIG,        ENXIO,     EISDIR,
                  ENOTDIR,     EINVAL,     ENOMEM, EAGAIN,       EPIPE,     ENAMETOOLONG})
        check(systemErrorSentence(e), "errno", e);
    for (int c : {AVERROR_INVALIDDATA, AVERROR_EOF, AVERROR_DECODER_NOT_FOUND,
                  AVERROR_ENCODER_NOT_FOUND, AVERROR_DEMUXER_NOT_FOUND, AVERROR_MUXER_NOT_FOUND,
                  AVERROR_PROTOCOL_NOT_FOUND, AVERROR_STREAM_NOT_FOUND, AVERROR_EXIT,
                  AVERROR_HTTP_BAD_REQUEST, AVERROR_HTTP_UNAUTHORIZED, AVERROR_HTTP_FORBIDDEN,
                  AVERROR_HTTP_NOT_FOUND, AVERROR_HTTP_OTHER_4XX, AVERROR_HTTP_SERVER_ERROR,
                  AVERROR_BUG, AVERROR_UNKNOWN, AVERROR(EIO), AVERROR(ETIMEDOUT)})
        check(ffmpegErrorSentence(c), "ffmpeg", c);
    for (int c = SQLITE_ERROR; c <= SQLITE_NOTADB; ++c) {
        if (c != SQLITE_EMPTY && c != SQLITE_FORMAT)
            check(sqliteErrorSentence(c), "sqlite", c);
    }
    for (int c = QNetworkReply::ConnectionRefusedError; c <= QNetworkReply::UnknownServerError;
         ++c) {
        if (!networkErrorSentence(c).isEmpty() || c == QNetworkReply::ConnectionRefusedError)
            check(networkErrorSentence(c), "network", c);
    }
}

// Qt writes a system error with strerror's words (QFile::errorString());
// those become the same Chinese text, anything else stays as it is.
TEST(ErrorTexts, QtSystemErrorTextsBecomeChinese)
{
    EXPECT_EQ(qtSystemErrorText(QStringLiteral("Read-only file system")),
              QStringLiteral("磁盘是只读的，不能写入（Read-only file system）"));
    EXPECT_EQ(qtSystemErrorText(QStringLiteral("Permission denied")),
              QStringLiteral("没有访问权限（Permission denied）"));
    EXPECT_EQ(qtSystemErrorText(QStringLiteral("未知错误")), QStringLiteral("未知错误"));
    EXPECT_EQ(qtSystemErrorText(QString()), QString());

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("missing/a.bmp")));
    ASSERT_FALSE(file.open(QIODevice::ReadOnly));
    // Qt translates a few system errors itself (once its translations are
    // installed); the rest are strerror's words. Either way, Chinese first.
    const QString shown = qtSystemErrorText(file.errorString());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_GE(shown.front().unicode(), 0x4E00) << shown.toStdString();
}

// Real failures at the boundaries: FFmpeg opening a missing file, SQLite
// reading a file that is no database, a frame store that is not there.
TEST(ErrorTexts, RealFailuresAtTheBoundariesReadChinese)
{
    QTemporaryDir dir;
    const std::string missing = dir.filePath(QStringLiteral("missing.avi")).toStdString();
    AVFormatContext* raw = nullptr;
    const int rc = avformat_open_input(&raw, missing.c_str(), nullptr, nullptr);
    ASSERT_LT(rc, 0);
    EXPECT_EQ(avErrorText(rc), "文件或文件夹不存在（No such file or directory）");

    const QString notDb = dir.filePath(QStringLiteral("text.Av"));
    QFile text(notDb);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    SqliteDatabase db;
    Error error;
    if (db.open(notDb.toStdString(), SqliteDatabase::Mode::ReadOnly, &error)) {
        EXPECT_FALSE(db.exec("SELECT count(*) FROM sqlite_master", &error));
    }
    EXPECT_EQ(error.text.toStdString(), "这不是数据库文件（file is not a database）");

    EXPECT_EQ(error.code, ErrorCode::StoreFailed);

    error = {};
    EXPECT_EQ(openStoreReader(missing, &error), nullptr);
    EXPECT_EQ(error.text.toStdString(), "文件或文件夹不存在（No such file or directory）");
    EXPECT_EQ(error.code, ErrorCode::NotFound);

    error = {};
    EXPECT_EQ(openStoreReader(notDb.toStdString(), &error), nullptr);
    EXPECT_EQ(error.text.toStdString(), "这不是录像库文件");
    EXPECT_EQ(error.code, ErrorCode::InvalidInput);

    // An export never replaces a file, and says so.
    const std::string existing = dir.filePath(QStringLiteral("out.mkv")).toStdString();
    QFile out(QString::fromStdString(existing));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    const ExportResult exported = exportFrameStore(notDb.toStdString(), existing, {});
    EXPECT_EQ(exported.failure, ExportFailure::BadOutput);
    EXPECT_EQ(exported.error.text.toStdString(), existing + "：文件已存在（File exists）");
}

// The program's own words around a library's: Chinese too, whatever
// follows in brackets.
TEST(ErrorTexts, OwnFailureWordsAreChinese)
{
    const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
    const auto chineseBeforeBrackets = [&](const std::string& text) {
        const QString shown = QString::fromStdString(text);
        const QString own = shown.left(shown.indexOf(QStringLiteral("（")));
        EXPECT_FALSE(own.isEmpty());
        EXPECT_FALSE(latinWord.match(own).hasMatch()) << text;
    };
    Error error;
    const std::vector<std::uint8_t> tooShort(10, 0);
    EXPECT_FALSE(parseFrameRecord(tooShort, &error));
    chineseBeforeBrackets(error.text.toStdString());
    const std::vector<std::uint8_t> notARecord(80, 'x');
    EXPECT_FALSE(parseFrameRecord(notARecord, &error));
    chineseBeforeBrackets(error.text.toStdString());

    VideoDecoder decoder;
    const std::vector<std::uint8_t> garbage(64, 0xFF);
    EXPECT_EQ(decoder.decode(garbage, &error), nullptr);
    chineseBeforeBrackets(error.text.toStdString());
}

} // namespace
