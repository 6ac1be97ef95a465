#include "platform/virtualkeys.h"

#include <X11/keysym.h>

namespace orvalo {

std::uint32_t keysymForVirtualKey(int vk)
{
    if (vk >= 0x70 && vk <= 0x87) // F1 ... F24
        return XK_F1 + std::uint32_t(vk - 0x70);
    if (vk >= '0' && vk <= '9')
        return XK_0 + std::uint32_t(vk - '0');
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + std::uint32_t(vk - 'A');
    switch (vk) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0D: return XK_Return;
    case 0x10: return XK_Shift_L;
    case 0x11: return XK_Control_L;
    case 0x12: return XK_Alt_L;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2E: return XK_Delete;
    default: return 0;
    }
}

} // namespace orvalo
