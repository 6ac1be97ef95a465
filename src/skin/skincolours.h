// The fixed colours the skin draws with, as 0x00BBGGRR values (red in the
// low byte). The changing ones (base colour, accent) belong to the engine.
#pragma once

#include "skin/skintypes.h"

#include <QRgb>

namespace orvalo::skin {

inline constexpr WinColour kWhite = 0xFFFFFF;
inline constexpr WinColour kBlack = 0x000000;
inline constexpr WinColour kRed = 0x0000FF;          // close-button glow
inline constexpr WinColour kGrey = 0x808080;         // caption outline, button shade
inline constexpr WinColour kDisabledGrey = 0xC0C0C0; // the band under disabled buttons
// The accent until a skin sets another; the focus glow keeps it always.
inline constexpr WinColour kDefaultAccent = 0xDDCA22;
inline constexpr WinColour kFocusGlow = kDefaultAccent; // focus glow, whatever the accent
inline constexpr WinColour kTeal = 0x808000;            // the dot of a checked radio button
inline constexpr WinColour kDarkGlyph = 0x404040;       // glyphs on light captions
// Areas the engine leaves in this colour are see-through.
inline constexpr QRgb kMagentaKey = 0xFFFF00FF;

} // namespace orvalo::skin
