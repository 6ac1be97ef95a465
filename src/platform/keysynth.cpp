#include "platform/keysynth.h"

#include "platform/virtualkeys.h"
#include "platform/xcbhandles.h"

#include <xcb/xtest.h>

namespace orvalo {

bool PressKey(int virtualKey, bool down)
{
    const std::uint32_t keysym = keysymForVirtualKey(virtualKey);
    if (!keysym)
        return false;
    XcbConnection connection(xcb_connect(nullptr, nullptr));
    if (!connection || xcb_connection_has_error(connection.get()))
        return false;
    const xcb_keycode_t keycode = keycodeForKeysym(connection.get(), keysym);
    if (!keycode)
        return false;
    const auto type = std::uint8_t(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE);
    xcb_void_cookie_t cookie = xcb_test_fake_input_checked(connection.get(), type, keycode,
                                                           XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    XcbError error(xcb_request_check(connection.get(), cookie));
    return !error;
}

} // namespace orvalo
