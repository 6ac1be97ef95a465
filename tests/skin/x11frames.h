// What the window manager says about a window's frame: the _NET_FRAME_EXTENTS
// it sets on the window (left, right, top, bottom), read over a connection of
// our own. All zero for a frameless window; empty when not on X or unknown.
#pragma once

#include <QGuiApplication>
#include <QList>
#include <QWidget>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace orvalo::test {

inline QList<quint32> frameExtents(const QWidget* window)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return {};
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(c, xcb_disconnect);
    if (xcb_connection_has_error(c))
        return {};
    const char* name = "_NET_FRAME_EXTENTS";
    std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name),
                              nullptr),
        free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, xcb_window_t(window->winId()), atom->atom,
                                                XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        free);
    if (!reply || xcb_get_property_value_length(reply.get()) != 16)
        return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    return {values[0], values[1], values[2], values[3]};
}

inline bool hasWindowManagerFrame(const QWidget* window)
{
    const QList<quint32> extents = frameExtents(window);
    for (quint32 e : extents) {
        if (e != 0)
            return true;
    }
    return false;
}

} // namespace orvalo::test
