// Text in the Chinese ANSI code page (GBK, code page 936), the encoding of the
// settings file and of every length the program counts "in bytes".
#pragma once

#include <QByteArray>
#include <QString>

namespace orvalo {

// Characters GBK cannot hold become "?", as the ANSI functions do.
QByteArray toGbk(const QString& text);
// Invalid byte sequences become U+FFFD.
QString fromGbk(const QByteArray& bytes);
// Length of the text in GBK bytes: a Chinese character counts 2.
int gbkLength(const QString& text);

} // namespace orvalo
