#include "skin/skindraw.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>

namespace orvalo {

namespace {

constexpr int kOutlineOpacity = 150;
constexpr int kHaloEchoOpacity = 60;

int clampOpacity(int opacity)
{
    return std::clamp(opacity, 0, 255);
}

int drawTextFlags(Qt::Alignment alignment, int textFlags)
{
    return int(alignment) | textFlags;
}

} // namespace

QColor colourWithOpacity(WinColour colour, int opacity)
{
    return toQColor(colour, clampOpacity(opacity));
}

QRgb argbWithOpacity(WinColour colour, int opacity)
{
    return qRgba(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF),
                 clampOpacity(opacity));
}

QLinearGradient verticalGradient(qreal y1, const QColor& top, qreal y2, const QColor& bottom)
{
    QLinearGradient gradient(0, y1, 0, y2);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

QLinearGradient horizontalGradient(qreal x1, const QColor& left, qreal x2, const QColor& right)
{
    QLinearGradient gradient(x1, 0, x2, 0);
    gradient.setColorAt(0, left);
    gradient.setColorAt(1, right);
    return gradient;
}

QFont skinFont(const QString& family, qreal pixelSize, int style)
{
    QFont font(family);
    // QFont takes integral pixel sizes; fractional sizes round to the nearest.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setBold(style & FontBold);
    font.setItalic(style & FontItalic);
    font.setUnderline(style & FontUnderline);
    font.setStrikeOut(style & FontStrikeout);
    return font;
}

QPainterPath roundedRectPath(qreal x, qreal y, qreal w, qreal h, qreal d)
{
    d = std::clamp<qreal>(d, 1, 100);
    // QPainterPath counts angles counter-clockwise on screen, so a clockwise
    // angle a in the y-down convention is -a here.
    const QRectF topRight(x + w - d, y, d, d);
    const QRectF bottomRight(x + w - d, y + h - d, d, d);
    const QRectF bottomLeft(x, y + h - d, d, d);
    const QRectF topLeft(x, y, d, d);
    QPainterPath path;
    path.arcMoveTo(topRight, -270);
    path.arcTo(topRight, -270, -90);
    path.arcTo(bottomRight, 0, -90);
    path.arcTo(bottomLeft, -90, -90);
    path.arcTo(topLeft, -180, -90);
    path.closeSubpath();
    return path;
}

QPainterPath roundedTopRectPath(qreal x, qreal y, qreal w, qreal h, qreal radius)
{
    const qreal d = 2 * radius;
    QPainterPath path;
    path.moveTo(x, y + h);
    path.arcTo(QRectF(x, y, d, d), 180, -90);
    path.arcTo(QRectF(x + w - d, y, d, d), 90, -90);
    path.lineTo(x + w, y + h);
    path.closeSubpath();
    return path;
}

void strokeCrisp(QPainter& painter, const QPainterPath& path, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(0.5, 0.5);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void drawOutlinedText(QPainter& painter, const QString& text, const QRectF& rect,
                      WinColour textColour, WinColour outlineColour,
                      const OutlinedTextOptions& options)
{
    const int flags = drawTextFlags(options.alignment, options.textFlags);
    const qreal o = options.offset;
    const std::array<QPointF, 4> shifts{QPointF(o, 0), QPointF(-o, 0), QPointF(0, o),
                                        QPointF(0, -o)};
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(skinFont(options.fontName, options.size, options.fontStyle));
    painter.setPen(colourWithOpacity(outlineColour, kOutlineOpacity));
    for (const QPointF& shift : shifts)
        painter.drawText(rect.translated(shift), flags, text);
    painter.setPen(colourWithOpacity(textColour));
    painter.drawText(rect, flags, text);
    painter.restore();
}

void drawHaloText(QPainter& painter, const QString& text, const QRectF& rect, WinColour textColour,
                  WinColour haloColour, const HaloTextOptions& options)
{
    const qreal f = std::max<qreal>(1, options.blurFactor);
    const qreal w = rect.width();
    const qreal h = rect.height();
    const int flags = drawTextFlags(options.alignment, options.textFlags);
    const QFont font = skinFont(options.fontName, options.size, options.fontStyle);
    const QSize size(std::max(1, int(std::ceil(w))), std::max(1, int(std::ceil(h))));

    QImage glow(size, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
        QPainter g(&glow);
        g.setFont(font);
        g.setPen(colourWithOpacity(haloColour));
        g.drawText(QRectF(f / 2, f / 2, w, h), flags, text);
    }
    const QSize small(std::max(1, int(std::lround(w / f))), std::max(1, int(std::lround(h / f))));
    glow = glow.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
        QPainter g(&glow);
        g.setFont(font);
        g.setPen(colourWithOpacity(haloColour, kHaloEchoOpacity));
        const std::array<QPointF, 4> echoes{
            QPointF(f / 2 - 1, 0.7 * f), QPointF(f / 2 + 1, 0.7 * f), QPointF(f / 2, 0.7 * f - 1),
            QPointF(f / 2, 0.7 * f + 1)};
        for (const QPointF& at : echoes)
            g.drawText(QRectF(at, QSizeF(w, h)), flags, text);
    }

    painter.save();
    painter.drawImage(QPointF(rect.x() - f / 2, rect.y() - 0.6 * f), glow);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    painter.setPen(colourWithOpacity(textColour));
    painter.drawText(rect, flags, text);
    painter.restore();
}

const QImage& dropDownArrowPicture()
{
    // Five rows: a faint top edge, then a triangle narrowing from 7 to 1 pixel.
    static const QImage picture = [] {
        struct Row {
            int from, to, alpha;
        };
        constexpr std::array<Row, 5> rows{
            {{0, 6, 60}, {0, 6, 150}, {1, 5, 150}, {2, 4, 150}, {3, 3, 150}}};
        QImage image(7, 5, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 0; y < int(rows.size()); ++y) {
            for (int x = rows[y].from; x <= rows[y].to; ++x)
                image.setPixel(x, y, qRgba(0x20, 0x20, 0x20, rows[y].alpha));
        }
        return image;
    }();
    return picture;
}

} // namespace orvalo
