#include "platform/globalhotkey.h"

#include "platform/virtualkeys.h"
#include "platform/xcbhandles.h"

#include <QGuiApplication>

namespace orvalo {

namespace {

xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Caps Lock and Num Lock (Mod2 on every common keymap) change the modifier
// state of a key press; the grab must cover each combination.
constexpr std::uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                           XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

} // namespace

GlobalHotkey::GlobalHotkey(QObject* parent) : QObject(parent) {}

GlobalHotkey::~GlobalHotkey()
{
    ungrab();
}

bool GlobalHotkey::registerKey(int virtualKey)
{
    xcb_connection_t* connection = qtConnection();
    const std::uint32_t keysym = keysymForVirtualKey(virtualKey);
    if (!connection || !keysym || isRegistered())
        return false;
    const xcb_keycode_t keycode = keycodeForKeysym(connection, keysym);
    if (!keycode)
        return false;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    bool ok = true;
    for (std::uint16_t mods : kLockVariants) {
        auto cookie = xcb_grab_key_checked(connection, 1, m_root, mods, keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        XcbError error(xcb_request_check(connection, cookie));
        if (error) // BadAccess: another client holds this key
            ok = false;
    }
    m_keycode = keycode;
    if (!ok) {
        ungrab();
        return false;
    }
    qGuiApp->installNativeEventFilter(this);
    return true;
}

void GlobalHotkey::ungrab()
{
    if (!m_keycode)
        return;
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    if (xcb_connection_t* connection = qtConnection()) {
        for (std::uint16_t mods : kLockVariants)
            xcb_ungrab_key(connection, m_keycode, m_root, mods);
        xcb_flush(connection);
    }
    m_keycode = 0;
}

bool GlobalHotkey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_RELEASE) {
        auto* key = reinterpret_cast<xcb_key_release_event_t*>(event);
        if (key->detail == m_keycode && key->event == m_root)
            m_lastReleaseTime = key->time;
        return false;
    }
    if (type != XCB_KEY_PRESS)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->detail != m_keycode || key->event != m_root)
        return false;
    // Auto-repeat shows as a release and a press with the same time stamp:
    // holding the key down counts once.
    if (key->time != m_lastReleaseTime || key->time == 0)
        emit activated();
    return true;
}

} // namespace orvalo
