// The three kinds of skin the window tests run on: the built-in picture, a
// dark picture of the user's own, and a plain colour.
#pragma once

#include "skin/skinengine.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <gtest/gtest.h>
#include <ostream>

namespace orvalo::test {

enum class Skin { BuiltIn, DarkPicture, PlainColour };

struct SkinCase {
    Skin skin;
    const char* name;
};

inline void PrintTo(const SkinCase& c, std::ostream* os)
{
    *os << c.name;
}

// A user's dark photo: a night sky over a dark hill, with a few lights.
inline QByteArray darkPicture()
{
    QImage image(600, 386, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 386);
    sky.setColorAt(0, QColor(8, 12, 38));
    sky.setColorAt(1, QColor(2, 2, 6));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(14, 20, 16));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(-200, 250, 1000, 400));
    p.setBrush(QColor(230, 200, 120));
    for (int i = 0; i < 12; ++i)
        p.drawEllipse(QPointF(40 + i * 47, 40 + (i * 37) % 120), 1.5, 1.5);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// Puts `skin` on; the built-in one is what the start-up set.
inline void applySkin(SkinEngine& engine, Skin skin)
{
    SkinOptions options;
    switch (skin) {
    case Skin::BuiltIn:
        return;
    case Skin::DarkPicture:
        options.pictureBytes = darkPicture();
        options.pictureMode = Stretched;
        break;
    case Skin::PlainColour:
        options.colour = 0x8B6A3C; // a steel blue
        break;
    }
    engine.SetSkin(options);
}

inline const auto kSkinCases =
    ::testing::Values(SkinCase{Skin::BuiltIn, "default"}, SkinCase{Skin::DarkPicture, "dark"},
                      SkinCase{Skin::PlainColour, "colour"});

} // namespace orvalo::test
