// Form encoding of text for the server: percent-encoding over the bytes of
// the text in the Chinese ANSI code page (GBK).
#pragma once

#include <QString>

namespace orvalo {

// Each GBK byte of `text` in order: "*", ",", "-", ".", "/", the digits, "@",
// the letters and "_" stay as they are; every other byte becomes "%" and two
// upper-case hexadecimal digits. "abc +1" -> "abc%20%2B1".
QString FormEncode(const QString& text);

} // namespace orvalo
