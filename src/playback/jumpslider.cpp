#include "playback/jumpslider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace orvalo {

JumpSlider::JumpSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{}

int JumpSlider::valueAt(const QPoint& at) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre travels from half a handle inside one end of the
    // groove to half a handle inside the other.
    const bool horizontal = orientation() == Qt::Horizontal;
    const int length = horizontal ? handle.width() : handle.height();
    const int start = (horizontal ? groove.left() : groove.top()) + length / 2;
    const int span = (horizontal ? groove.width() : groove.height()) - length;
    const int offset = (horizontal ? at.x() : at.y()) - start;
    return QStyle::sliderValueFromPosition(minimum(), maximum(), offset, std::max(span, 1),
                                           option.upsideDown);
}

void JumpSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->position().toPoint())) {
            // The handle comes under the mouse (the value follows, as the
            // slider tracks); the press below then takes it, so that holding
            // the button drags on from there.
            setSliderPosition(valueAt(event->position().toPoint()));
        }
    }
    QSlider::mousePressEvent(event);
}

} // namespace orvalo
