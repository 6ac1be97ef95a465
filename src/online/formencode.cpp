#include "online/formencode.h"

#include "core/gbk.h"

namespace orvalo {

namespace {

bool keptAsIs(unsigned char byte)
{
    return byte == '*' || (byte >= ',' && byte <= '9') || byte == '@' ||
           (byte >= 'A' && byte <= 'Z') || byte == '_' || (byte >= 'a' && byte <= 'z');
}

} // namespace

QString FormEncode(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = toGbk(text);
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(byte)) {
            out += QLatin1Char(char(byte));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[byte >> 4]);
            out += QLatin1Char(hex[byte & 0xF]);
        }
    }
    return out;
}

} // namespace orvalo
