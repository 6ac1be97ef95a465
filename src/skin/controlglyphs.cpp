#include "skin/controlglyphs.h"

#include "skin/skincolours.h"
#include "skin/skindraw.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

namespace orvalo {

namespace {

// Rows of a triangle: row 0 is the 7-pixel base, each row 2 pixels shorter.
QImage buildArrow(ArrowDirection direction)
{
    const bool across = direction == ArrowDirection::Left || direction == ArrowDirection::Right;
    QImage image(across ? QSize(4, 7) : QSize(7, 4), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int row = 0; row < 4; ++row) {
        for (int i = row; i < 7 - row; ++i) {
            switch (direction) {
            case ArrowDirection::Down:
                image.setPixel(i, row, qRgba(0, 0, 0, 255));
                break;
            case ArrowDirection::Up:
                image.setPixel(i, 3 - row, qRgba(0, 0, 0, 255));
                break;
            case ArrowDirection::Right:
                image.setPixel(row, i, qRgba(0, 0, 0, 255));
                break;
            case ArrowDirection::Left:
                image.setPixel(3 - row, i, qRgba(0, 0, 0, 255));
                break;
            }
        }
    }
    return image;
}

QImage buildCheckBox(bool checked)
{
    QImage image(13, 13, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The box: white fading to a light grey, inside a 1-pixel border.
    p.fillRect(QRect(1, 1, 11, 11),
               verticalGradient(1, QColor(255, 255, 255), 12, QColor(222, 226, 232)));
    const QColor border = checked ? QColor(28, 80, 200) : QColor(40, 40, 40);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 12, 12));
    if (checked) {
        QPainterPath tick;
        tick.moveTo(3, 6.5);
        tick.lineTo(5.5, 9.2);
        tick.lineTo(10, 3.5);
        p.setPen(
            QPen(colourWithOpacity(skin::kTeal), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    }
    return image;
}

} // namespace

const QImage& arrowPicture(ArrowDirection direction)
{
    static const std::array<QImage, 4> pictures{
        buildArrow(ArrowDirection::Down), buildArrow(ArrowDirection::Up),
        buildArrow(ArrowDirection::Left), buildArrow(ArrowDirection::Right)};
    return pictures[std::size_t(direction)];
}

const QImage& upArrowPicture()
{
    return arrowPicture(ArrowDirection::Up);
}

const QImage& downArrowPicture()
{
    return arrowPicture(ArrowDirection::Down);
}

const QImage& checkBoxPicture(bool checked)
{
    static const QImage unchecked = buildCheckBox(false);
    static const QImage ticked = buildCheckBox(true);
    return checked ? ticked : unchecked;
}

} // namespace orvalo
