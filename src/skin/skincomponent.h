// What the skin's own components (IconBar, SkinPanel, ThumbnailList) share:
// taking over a host widget, an off-screen surface painted from the host's
// paint event, and letting go of the host when either side goes away.
//
// The host is a non-native child widget with no background of its own, so Qt
// paints the host's parent behind it before every paint of the host; the
// surface starts transparent wherever the parent is to show through. A
// component marks its surface dirty when its look changed; the next paint
// composes it again (also when the host's size changed) and copies it to the
// host. The host's own painting is not done.
//
// One component serves one host at a time. UI thread only.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace orvalo {

class SkinComponent : public QObject {
public:
    ~SkinComponent() override;
    SkinComponent(const SkinComponent&) = delete;
    SkinComponent& operator=(const SkinComponent&) = delete;

    QWidget* host() const { return m_host; }
    // The off-screen drawing (null until the first paint).
    const QImage& surface() const { return m_surface; }

protected:
    explicit SkinComponent(QObject* parent) : QObject(parent) {}

    // Takes over `host`: no background fill, this object's event filter, and
    // (with trackMouse) mouse moves without a button held.
    void attachHost(QWidget* host, bool trackMouse);
    // The surface is stale; the host repaints.
    void invalidate();
    // Answers the host's paint event: composes when stale, then copies the
    // surface onto the host.
    void paintFromSurface();
    // Rebuilds m_surface at the host's size. Called with a live host.
    virtual void compose() = 0;
    // Extra clean-up once the host is gone (the base has already dropped the
    // host and the surface).
    virtual void hostDestroyed() {}

    QPointer<QWidget> m_host;
    QImage m_surface;
    bool m_dirty = true;
};

} // namespace orvalo
