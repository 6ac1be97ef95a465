// The skin's shared drawing routines, checked on real QImage output.
#include "skin/skindraw.h"

#include <QPainter>
#include <QPolygonF>
#include <functional>
#include <gtest/gtest.h>

namespace orvalo {
namespace {

TEST(ColourWithOpacity, MapsBgrAndClampsOpacity)
{
    struct Case {
        WinColour colour;
        int opacity;
        QRgb argb;
    };
    const Case cases[] = {
        {0x0080FF, 150, 0x96FF8000}, // orange: R 255, G 128, B 0
        {0xFF0000, 255, 0xFF0000FF}, // blue lives in the high byte
        {0x123456, 300, 0xFF563412},
        {0x123456, -5, 0x00563412},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(argbWithOpacity(c.colour, c.opacity), c.argb) << std::hex << c.colour;
        EXPECT_EQ(colourWithOpacity(c.colour, c.opacity).rgba(), c.argb) << std::hex << c.colour;
    }
    EXPECT_EQ(colourWithOpacity(0x0080FF), QColor(255, 128, 0, 255));
}

double signedArea(const QPolygonF& polygon)
{
    double sum = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % polygon.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

TEST(RoundedRectPath, StartsTopRightRunsClockwiseAndClampsTheDiameter)
{
    struct Case {
        QRectF rect;
        qreal d;
        qreal usedD;
        bool cornerPointInside; // (x + 1, y + 1)
    };
    const Case cases[] = {
        {QRectF(0, 0, 79, 79), 5, 5, true},
        {QRectF(10, 20, 30, 40), 0, 1, true},
        {QRectF(0, 0, 300, 300), 500, 100, false},
    };
    for (const Case& c : cases) {
        const QPainterPath path =
            roundedRectPath(c.rect.x(), c.rect.y(), c.rect.width(), c.rect.height(), c.d);
        EXPECT_EQ(path.boundingRect(), c.rect);
        const QPointF start = path.elementAt(0);
        EXPECT_NEAR(start.x(), c.rect.right() - c.usedD / 2, 1e-6) << "d " << c.d;
        EXPECT_NEAR(start.y(), c.rect.top(), 1e-6);
        // Clockwise on a y-down screen: positive shoelace area.
        EXPECT_GT(signedArea(path.toFillPolygon()), 0);
        const QPointF nearCorner = c.rect.topLeft() + QPointF(1, 1);
        EXPECT_EQ(path.contains(nearCorner), c.cornerPointInside) << "d " << c.d;
    }
}

int countPixels(const QImage& image, const std::function<bool(const QColor&)>& match)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += match(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

QImage transparentImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

TEST(OutlinedText, DrawsOpaqueTextInsideATranslucentOutline)
{
    QImage image = transparentImage(60, 40);
    {
        QPainter painter(&image);
        OutlinedTextOptions options;
        options.size = 24;
        options.alignment = Qt::AlignCenter;
        drawOutlinedText(painter, QStringLiteral("口"), QRectF(0, 0, 60, 40), 0x000000, 0x0080FF,
                         options);
    }
    const int black = countPixels(image, [](const QColor& c) {
        return c.alpha() == 255 && c.red() < 10 && c.green() < 10 && c.blue() < 10;
    });
    // One copy gives opacity 150, two overlapping copies about 212.
    const int orange = countPixels(image, [](const QColor& c) {
        return c.alpha() >= 140 && c.alpha() <= 215 && c.red() > 245 && c.green() > 115 &&
               c.green() < 140 && c.blue() < 10;
    });
    EXPECT_GT(black, 10);
    EXPECT_GT(orange, 10);
}

TEST(HaloText, DrawsTextOverASoftGlow)
{
    QImage image = transparentImage(80, 40);
    {
        QPainter painter(&image);
        HaloTextOptions options;
        options.size = 20;
        drawHaloText(painter, QStringLiteral("口口"), QRectF(10, 10, 60, 28), 0x000000, 0xFFFFFF,
                     options);
    }
    const int text = countPixels(image, [](const QColor& c) {
        return c.alpha() > 200 && c.red() < 60 && c.green() < 60 && c.blue() < 60;
    });
    const int glow = countPixels(image, [](const QColor& c) {
        return c.alpha() > 0 && c.alpha() < 200 && c.red() > 240 && c.green() > 240 &&
               c.blue() > 240;
    });
    EXPECT_GT(text, 10);
    EXPECT_GT(glow, 50); // the blur spreads the halo well beyond the strokes
    // Nothing above the glow's top: the bitmap lands at y - 0.6 f = 7.6.
    for (int x = 0; x < image.width(); ++x)
        EXPECT_EQ(image.pixelColor(x, 6).alpha(), 0) << x;
}

TEST(DropDownArrowPicture, IsASmallDarkTranslucentArrow)
{
    const QImage& arrow = dropDownArrowPicture();
    ASSERT_EQ(arrow.size(), QSize(7, 5));
    EXPECT_EQ(countPixels(arrow, [](const QColor& c) { return c.alpha() == 255; }), 0);
    EXPECT_GT(countPixels(arrow, [](const QColor& c) { return c.alpha() > 100; }), 10);
    // Pointing down: the top row is the widest, the bottom row a single pixel.
    EXPECT_GT(arrow.pixelColor(0, 1).alpha(), 0);
    EXPECT_EQ(arrow.pixelColor(0, 4).alpha(), 0);
    EXPECT_GT(arrow.pixelColor(3, 4).alpha(), 0);
}

} // namespace
} // namespace orvalo
