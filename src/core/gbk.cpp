#include "core/gbk.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace orvalo {

namespace {

struct IconvCloser {
    void operator()(iconv_t* cd) const
    {
        iconv_close(*cd);
        delete cd;
    }
};
using IconvHandle = std::unique_ptr<iconv_t, IconvCloser>;

IconvHandle openConverter(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return nullptr;
    return IconvHandle(new iconv_t(cd));
}

// Converts `in`, replacing each unconvertible unit (of `unitSize` input bytes)
// with `replacement`.
QByteArray convert(iconv_t cd, const QByteArray& in, int unitSize, const QByteArray& replacement)
{
    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char buffer[4096];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, qsizetype(dst - buffer));
        if (rc == size_t(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: skip one unit and carry on.
            const size_t skip = std::min(size_t(unitSize), srcLeft);
            src += skip;
            srcLeft -= skip;
            out.append(replacement);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

} // namespace

QByteArray toGbk(const QString& text)
{
    IconvHandle cd = openConverter("GBK", "UTF-32LE");
    if (!cd)
        return text.toLatin1();
    QByteArray utf32;
    for (char32_t c : text.toUcs4()) {
        const char bytes[4] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF),
                               char((c >> 24) & 0xFF)};
        utf32.append(bytes, 4);
    }
    return convert(*cd, utf32, 4, "?");
}

QString fromGbk(const QByteArray& bytes)
{
    IconvHandle cd = openConverter("UTF-8", "GBK");
    if (!cd)
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(convert(*cd, bytes, 1, "\xEF\xBF\xBD"));
}

int gbkLength(const QString& text) { return int(toGbk(text).size()); }

} // namespace orvalo
