#include "playback/picturebutton.h"

#include <QBitmap>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orvalo {

PictureButton::PictureButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::setPictures(const QPixmap& normal, const QPixmap& hot)
{
    m_normal = normal;
    m_hotPicture = hot;
    update();
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap& picture =
        (m_hover && isEnabled() && !m_hotPicture.isNull()) ? m_hotPicture : m_normal;
    if (picture.isNull())
        return;
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QPoint at((width() - picture.width()) / 2, (height() - picture.height()) / 2);
    painter.drawPixmap(at + (isDown() ? QPoint(1, 1) : QPoint()), picture);
}

void PictureButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QPixmap playButtonPicture(PlayLook look, bool highlighted)
{
    constexpr int kWidth = 36;
    constexpr int kHeight = 35;
    // A 24-bit picture whose corners carry a key colour that is not drawn,
    // the way picture buttons show round keys.
    const QColor key(0xff, 0x00, 0xff);
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    image.fill(key);
    QPainter painter(&image);
    // A round key with a soft top light, blue-grey, brighter when hot. Its
    // edge is drawn without smoothing so that no key colour bleeds into it.
    const QRectF disc(2.5, 2, 31, 31);
    QLinearGradient fill(disc.topLeft(), disc.bottomLeft());
    fill.setColorAt(0, highlighted ? QColor(0x7f, 0xc8, 0xff) : QColor(0x9a, 0xa8, 0xb8));
    fill.setColorAt(1, highlighted ? QColor(0x1e, 0x6e, 0xc8) : QColor(0x3c, 0x48, 0x58));
    painter.setPen(QPen(QColor(0x10, 0x18, 0x20), 1.2));
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    if (look == PlayLook::Play) {
        QPainterPath triangle;
        triangle.moveTo(14, 10);
        triangle.lineTo(26, 17.5);
        triangle.lineTo(14, 25);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    } else {
        painter.drawRoundedRect(QRectF(12, 10, 4.5, 15), 1, 1);
        painter.drawRoundedRect(QRectF(19.5, 10, 4.5, 15), 1, 1);
    }
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setMask(pixmap.createMaskFromColor(key));
    return pixmap;
}

} // namespace orvalo
