#include "core/errortext.h"

#include <QNetworkReply>

extern "C" {
#include <libavutil/error.h>
}
#include <sqlite3.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace orvalo {

namespace {

struct Entry {
    int code;
    const char* sentence; // UTF-8
};

// The system errors a user of this program meets: files and folders,
// disks, devices and network connections.
constexpr Entry kSystemErrors[] = {
    {EPERM, "不允许执行这个操作"},
    {ENOENT, "文件或文件夹不存在"},
    {EINTR, "操作被中断"},
    {EIO, "读写设备时出错"},
    {ENXIO, "设备不存在或已断开"},
    {E2BIG, "参数太长"},
    {EBADF, "文件已关闭"},
    {EAGAIN, "资源暂时不可用，请稍后再试"},
    {ENOMEM, "内存不足"},
    {EACCES, "没有访问权限"},
    {EBUSY, "设备或文件正忙"},
    {EEXIST, "文件已存在"},
    {EXDEV, "不能在不同的磁盘之间移动"},
    {ENODEV, "没有这个设备"},
    {ENOTDIR, "路径中有一部分不是文件夹"},
    {EISDIR, "这是文件夹，不是文件"},
    {EINVAL, "参数无效"},
    {ENFILE, "系统打开的文件太多"},
    {EMFILE, "打开的文件太多"},
    {ETXTBSY, "文件正在使用"},
    {EFBIG, "文件太大"},
    {ENOSPC, "磁盘空间不足"},
    {ESPIPE, "这个文件不能定位"},
    {EROFS, "磁盘是只读的，不能写入"},
    {EMLINK, "链接太多"},
    {EPIPE, "连接已断开"},
    {ENAMETOOLONG, "文件名太长"},
    {ENOSYS, "系统不支持这个功能"},
    {ENOTEMPTY, "文件夹不是空的"},
    {ELOOP, "符号链接的层次太多"},
    {ENODATA, "没有数据"},
    {ETIME, "等待超时"},
    {EPROTO, "通信协议出错"},
    {EOVERFLOW, "数值超出范围"},
    {EILSEQ, "文字编码无效"},
    {ENOTSOCK, "这不是网络连接"},
    {EMSGSIZE, "消息太长"},
    {EPROTONOSUPPORT, "不支持这种协议"},
    {EOPNOTSUPP, "不支持这个操作"},
    {EAFNOSUPPORT, "不支持这种地址"},
    {EADDRINUSE, "地址已被占用"},
    {EADDRNOTAVAIL, "地址不可用"},
    {ENETDOWN, "网络已断开"},
    {ENETUNREACH, "网络不可达"},
    {ENETRESET, "网络连接已重置"},
    {ECONNABORTED, "连接已中断"},
    {ECONNRESET, "连接被对方重置"},
    {ENOBUFS, "系统缓冲区不足"},
    {ENOTCONN, "尚未连接"},
    {ETIMEDOUT, "连接超时"},
    {ECONNREFUSED, "连接被拒绝"},
    {EHOSTDOWN, "对方主机已关机"},
    {EHOSTUNREACH, "无法到达对方主机"},
    {EALREADY, "操作已在进行中"},
    {EINPROGRESS, "操作正在进行"},
    {ESTALE, "网络文件已失效"},
    {EDQUOT, "超出磁盘配额"},
    {ECANCELED, "操作已取消"},
    {ENOMEDIUM, "设备中没有介质"},
};

// FFmpeg's own codes; AVERROR(errno) codes go through the system table.
constexpr Entry kFfmpegErrors[] = {
    {AVERROR_BSF_NOT_FOUND, "找不到所需的码流过滤器"},
    {AVERROR_BUG, "音视频库内部出错"},
    {AVERROR_BUG2, "音视频库内部出错"},
    {AVERROR_BUFFER_TOO_SMALL, "缓冲区太小"},
    {AVERROR_DECODER_NOT_FOUND, "找不到能解码这种视频的解码器"},
    {AVERROR_DEMUXER_NOT_FOUND, "无法识别文件或视频源的格式"},
    {AVERROR_ENCODER_NOT_FOUND, "找不到所需的编码器"},
    {AVERROR_EOF, "已到达文件末尾"},
    {AVERROR_EXIT, "操作已被要求停止"},
    {AVERROR_EXTERNAL, "外部程序库出错"},
    {AVERROR_FILTER_NOT_FOUND, "找不到所需的滤镜"},
    {AVERROR_INVALIDDATA, "数据无效，无法处理"},
    {AVERROR_MUXER_NOT_FOUND, "不支持这种输出格式"},
    {AVERROR_OPTION_NOT_FOUND, "找不到所需的选项"},
    {AVERROR_PATCHWELCOME, "音视频库尚不支持这个功能"},
    {AVERROR_PROTOCOL_NOT_FOUND, "不支持这种地址协议"},
    {AVERROR_STREAM_NOT_FOUND, "找不到视频流"},
    {AVERROR_UNKNOWN, "发生未知错误"},
    {AVERROR_EXPERIMENTAL, "这个功能仍在试验阶段，未启用"},
    {AVERROR_INPUT_CHANGED, "输入在处理过程中发生了变化"},
    {AVERROR_OUTPUT_CHANGED, "输出在处理过程中发生了变化"},
    {AVERROR_HTTP_BAD_REQUEST, "服务器认为请求无效"},
    {AVERROR_HTTP_UNAUTHORIZED, "服务器要求输入用户名和密码"},
    {AVERROR_HTTP_FORBIDDEN, "服务器拒绝访问"},
    {AVERROR_HTTP_NOT_FOUND, "服务器上找不到这个地址"},
#ifdef AVERROR_HTTP_TOO_MANY_REQUESTS
    {AVERROR_HTTP_TOO_MANY_REQUESTS, "请求太频繁，服务器暂时拒绝"},
#endif
    {AVERROR_HTTP_OTHER_4XX, "服务器拒绝了请求"},
    {AVERROR_HTTP_SERVER_ERROR, "服务器出错"},
};

// SQLite's primary result codes (an extended code is reduced to these).
constexpr Entry kSqliteErrors[] = {
    {SQLITE_ERROR, "数据库出错"},
    {SQLITE_INTERNAL, "数据库内部出错"},
    {SQLITE_PERM, "没有访问数据库的权限"},
    {SQLITE_ABORT, "数据库操作已中止"},
    {SQLITE_BUSY, "数据库正被另一个程序使用"},
    {SQLITE_LOCKED, "数据库已被锁定"},
    {SQLITE_NOMEM, "内存不足"},
    {SQLITE_READONLY, "数据库是只读的，不能写入"},
    {SQLITE_INTERRUPT, "数据库操作被中断"},
    {SQLITE_IOERR, "读写数据库文件时出错"},
    {SQLITE_CORRUPT, "数据库文件已损坏"},
    {SQLITE_NOTFOUND, "数据库找不到所需的内容"},
    {SQLITE_FULL, "磁盘已满，数据库无法写入"},
    {SQLITE_CANTOPEN, "无法打开数据库文件"},
    {SQLITE_PROTOCOL, "数据库锁定出错"},
    {SQLITE_SCHEMA, "数据库结构已改变"},
    {SQLITE_TOOBIG, "数据太大，数据库放不下"},
    {SQLITE_CONSTRAINT, "数据不符合数据库的约束"},
    {SQLITE_MISMATCH, "数据类型不匹配"},
    {SQLITE_MISUSE, "数据库的使用方式有误"},
    {SQLITE_NOLFS, "系统不支持大文件"},
    {SQLITE_AUTH, "没有访问数据库的授权"},
    {SQLITE_RANGE, "数据库参数的序号超出范围"},
    {SQLITE_NOTADB, "这不是数据库文件"},
};

constexpr Entry kNetworkErrors[] = {
    {QNetworkReply::ConnectionRefusedError, "连接被拒绝"},
    {QNetworkReply::RemoteHostClosedError, "服务器关闭了连接"},
    {QNetworkReply::HostNotFoundError, "找不到服务器"},
    {QNetworkReply::TimeoutError, "连接超时"},
    {QNetworkReply::OperationCanceledError, "操作已取消"},
    {QNetworkReply::SslHandshakeFailedError, "无法建立安全连接"},
    {QNetworkReply::TemporaryNetworkFailureError, "网络暂时中断"},
    {QNetworkReply::NetworkSessionFailedError, "网络连接失败"},
    {QNetworkReply::BackgroundRequestNotAllowedError, "不允许在后台发送请求"},
    {QNetworkReply::TooManyRedirectsError, "重定向次数太多"},
    {QNetworkReply::InsecureRedirectError, "服务器重定向到了不安全的地址"},
    {QNetworkReply::UnknownNetworkError, "网络出错"},
    {QNetworkReply::ProxyConnectionRefusedError, "代理服务器拒绝连接"},
    {QNetworkReply::ProxyConnectionClosedError, "代理服务器关闭了连接"},
    {QNetworkReply::ProxyNotFoundError, "找不到代理服务器"},
    {QNetworkReply::ProxyTimeoutError, "代理服务器超时"},
    {QNetworkReply::ProxyAuthenticationRequiredError, "代理服务器要求验证身份"},
    {QNetworkReply::UnknownProxyError, "代理服务器出错"},
    {QNetworkReply::ContentAccessDenied, "服务器拒绝访问"},
    {QNetworkReply::ContentOperationNotPermittedError, "服务器不允许这个操作"},
    {QNetworkReply::ContentNotFoundError, "服务器上找不到这个地址"},
    {QNetworkReply::AuthenticationRequiredError, "服务器要求输入用户名和密码"},
    {QNetworkReply::ContentReSendError, "请求需要重新发送"},
    {QNetworkReply::ContentConflictError, "与服务器上的内容冲突"},
    {QNetworkReply::ContentGoneError, "服务器上的内容已不存在"},
    {QNetworkReply::UnknownContentError, "服务器返回了错误"},
    {QNetworkReply::ProtocolUnknownError, "不支持这种地址协议"},
    {QNetworkReply::ProtocolInvalidOperationError, "协议不支持这个操作"},
    {QNetworkReply::ProtocolFailure, "通信协议出错"},
    {QNetworkReply::InternalServerError, "服务器内部出错"},
    {QNetworkReply::OperationNotImplementedError, "服务器不支持这个操作"},
    {QNetworkReply::ServiceUnavailableError, "服务器暂时不可用"},
    {QNetworkReply::UnknownServerError, "服务器出错"},
};

template <std::size_t N> const char* sentenceIn(const Entry (&table)[N], int code)
{
    for (const Entry& entry : table) {
        if (entry.code == code)
            return entry.sentence;
    }
    return nullptr;
}

std::string withDetail(std::string sentence, std::string_view detail)
{
    if (!detail.empty() && detail != sentence) {
        sentence += "（";
        sentence += detail;
        sentence += "）";
    }
    return sentence;
}

// strerror's words in the C locale: the same English whatever the user's
// locale, so the detail can be looked up and compared.
const char* englishSystemError(int errnum)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return cLocale ? strerror_l(errnum, cLocale) : "";
}

// AVERROR(e) is -e; FFmpeg's own codes are four-letter tags far below.
bool isAvErrno(int code)
{
    return code < 0 && code > -4096;
}

std::string avDetail(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0)
        return "FFmpeg " + std::to_string(code);
    return text;
}

} // namespace

std::string systemErrorText(int errnum)
{
    const char* sentence = sentenceIn(kSystemErrors, errnum);
    return withDetail(sentence ? sentence : "系统错误 " + std::to_string(errnum),
                      englishSystemError(errnum));
}

QString systemErrorQText(int errnum)
{
    return QString::fromStdString(systemErrorText(errnum));
}

Error fileSystemError(const std::string& path, int errnum)
{
    return {errorCodeFromErrno(errnum),
            QString::fromStdString(path + "：" + systemErrorText(errnum))};
}

std::string ffmpegErrorText(int code)
{
    if (isAvErrno(code))
        return systemErrorText(-code);
    const char* sentence = sentenceIn(kFfmpegErrors, code);
    return withDetail(sentence ? sentence : "音视频处理出错", avDetail(code));
}

std::string sqliteErrorText(int code, std::string_view detail)
{
    const char* sentence = sentenceIn(kSqliteErrors, code & 0xFF);
    std::string own;
    if (detail.empty()) {
        const char* text = sqlite3_errstr(code);
        own = text ? text : "";
        detail = own;
    }
    return withDetail(sentence ? sentence : "数据库出错", detail);
}

QString networkErrorText(int networkError, const QString& detail)
{
    const char* sentence = sentenceIn(kNetworkErrors, networkError);
    return QString::fromStdString(
        withDetail(sentence ? sentence : "网络出错", detail.toStdString()));
}

QString qtSystemErrorText(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QByteArray utf8 = text.toUtf8();
    for (const Entry& entry : kSystemErrors) {
        if (utf8 == englishSystemError(entry.code))
            return systemErrorQText(entry.code);
    }
    return text;
}

QString systemErrorSentence(int errnum)
{
    return QString::fromUtf8(sentenceIn(kSystemErrors, errnum));
}

QString ffmpegErrorSentence(int code)
{
    if (isAvErrno(code))
        return systemErrorSentence(-code);
    return QString::fromUtf8(sentenceIn(kFfmpegErrors, code));
}

QString sqliteErrorSentence(int code)
{
    return QString::fromUtf8(sentenceIn(kSqliteErrors, code & 0xFF));
}

QString networkErrorSentence(int networkError)
{
    return QString::fromUtf8(sentenceIn(kNetworkErrors, networkError));
}

} // namespace orvalo
