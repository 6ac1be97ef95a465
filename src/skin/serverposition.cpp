#include "skin/serverposition.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace orvalo {

namespace {

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};

} // namespace

std::optional<QPoint> serverPositionOf(const QWidget* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!connection || !handle || !handle->handle())
        return std::nullopt;
    const xcb_window_t id = xcb_window_t(handle->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_translate_coordinates_reply_t, FreeReply> reply(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr));
    if (!reply)
        return std::nullopt;
    // Qt's widget coordinates are device-independent pixels.
    const qreal ratio = handle->devicePixelRatio();
    return QPoint(qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio));
}

} // namespace orvalo
