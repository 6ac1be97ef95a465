// Small helpers shared by the component tests: generated pictures, a window
// with a known background, and colour comparisons.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <ostream>

inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << "rgba(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ")";
}

inline void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace orvalo::test {

// A solid picture of `size`, encoded in `format` ("BMP", "PNG").
inline QByteArray solidPicture(QSize size, QColor colour, const char* format = "BMP")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// `colour` at `alpha` drawn over an opaque `background`.
inline QColor over(QColor background, QColor colour, qreal alpha)
{
    const auto mix = [alpha](int b, int c) {
        return int(std::lround(c * alpha / 255 + b * (1 - alpha / 255)));
    };
    return QColor(mix(background.red(), colour.red()), mix(background.green(), colour.green()),
                  mix(background.blue(), colour.blue()));
}

inline bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// A top-level window filled with one opaque colour.
class BackgroundWindow : public QWidget {
public:
    explicit BackgroundWindow(QSize size, QColor colour = QColor(40, 90, 200)) : background(colour)
    {
        resize(size);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        setAutoFillBackground(true);
    }
    QColor pixel(int x, int y) { return grab().toImage().pixelColor(x, y); }
    QColor background;
};

} // namespace orvalo::test
