#include "skin/skincomponent.h"

#include <QPainter>

namespace orvalo {

SkinComponent::~SkinComponent()
{
    if (m_host) {
        m_host->removeEventFilter(this);
        m_host->update(); // the host's own look comes back
    }
}

void SkinComponent::attachHost(QWidget* host, bool trackMouse)
{
    m_host = host;
    m_dirty = true;
    host->setAutoFillBackground(false);
    if (trackMouse)
        host->setMouseTracking(true);
    host->installEventFilter(this);
    connect(host, &QObject::destroyed, this, [this] {
        m_host = nullptr;
        m_surface = QImage();
        m_dirty = true;
        hostDestroyed();
    });
}

void SkinComponent::invalidate()
{
    m_dirty = true;
    if (m_host)
        m_host->update();
}

void SkinComponent::paintFromSurface()
{
    if (!m_host)
        return;
    const QSize drawn = m_surface.deviceIndependentSize().toSize();
    if (m_dirty || m_surface.isNull() || drawn != m_host->size())
        compose();
    QPainter painter(m_host);
    painter.drawImage(QPointF(0, 0), m_surface);
}

} // namespace orvalo
