// Windows virtual-key codes (the numbers the program uses for keys) and
// their X keysyms.
#pragma once

#include <cstdint>

namespace orvalo {

inline constexpr int kVirtualKeyF9 = 120;

// The X keysym of a virtual-key code, or 0 when it has none here.
std::uint32_t keysymForVirtualKey(int virtualKey);

} // namespace orvalo
