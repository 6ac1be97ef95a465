// Owners for xcb resources.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace orvalo {

struct XcbConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
// xcb_connect never returns null; a failed connection has an error set.
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbConnectionCloser>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using XcbError = std::unique_ptr<xcb_generic_error_t, FreeDeleter>;

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* s) const { xcb_key_symbols_free(s); }
};
using XcbKeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

// The first keycode that produces `keysym`, or 0.
inline xcb_keycode_t keycodeForKeysym(xcb_connection_t* connection, std::uint32_t keysym)
{
    XcbKeySymbols symbols(xcb_key_symbols_alloc(connection));
    if (!symbols)
        return 0;
    std::unique_ptr<xcb_keycode_t, FreeDeleter> codes(
        xcb_key_symbols_get_keycode(symbols.get(), keysym));
    return codes ? codes.get()[0] : 0;
}

} // namespace orvalo
