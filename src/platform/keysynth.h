// Synthesised key presses through the X server's XTest extension.
#pragma once

namespace orvalo {

// Sends one key press (down) or release of a virtual-key code to the X server
// named by DISPLAY, as if typed. False when there is no X server, no XTest
// or no key for the code.
bool PressKey(int virtualKey, bool down);

} // namespace orvalo
