// Small text rules shared by the whole program.
#pragma once

#include <QString>

namespace orvalo {

// The lenient number conversion the settings use: leading blanks skipped, an
// optional sign, then the leading digits; text that does not start with a
// number gives 0. Out-of-range values are clamped.
int lenientInt(const QString& text);

// "\r\n" in the program's message texts becomes a line break.
QString messageText(const QString& text);

} // namespace orvalo
