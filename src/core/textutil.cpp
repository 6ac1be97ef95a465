#include "core/textutil.h"

#include <climits>

namespace orvalo {

int lenientInt(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return int(negative ? -value : value);
}

QString messageText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

QString wrappableText(const QString& text)
{
    constexpr int kLongRun = 12;    // shorter runs fit any label line
    constexpr QChar kBreak(0x200B); // zero-width space: a break, nothing drawn
    auto unbreakable = [](QChar c) { return !c.isSpace() && c.unicode() < 0x2E80; };
    QString out;
    out.reserve(text.size() * 2);
    int i = 0;
    while (i < text.size()) {
        int end = i;
        while (end < text.size() && unbreakable(text[end]))
            ++end;
        if (end - i >= kLongRun) {
            for (int k = i; k < end; ++k) {
                out += text[k];
                if (k + 1 < end)
                    out += kBreak;
            }
        } else {
            out += QStringView(text).mid(i, end - i);
        }
        if (end < text.size())
            out += text[end++];
        i = end;
    }
    return out;
}

} // namespace orvalo
