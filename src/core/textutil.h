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

// `text` for a label that wraps: long runs without a break opportunity (a
// file name, a path, an address) may break after any of their characters.
// Chinese text breaks anywhere already; spaces stay where they are.
QString wrappableText(const QString& text);

} // namespace orvalo
