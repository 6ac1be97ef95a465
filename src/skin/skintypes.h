// Value types shared by the skin engine and the windows that call it.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <cstdint>

namespace orvalo {

// A colour as the settings file and form properties hold it: 0x00BBGGRR,
// red in the low byte.
using WinColour = std::uint32_t;

inline QColor toQColor(WinColour c, int opacity = 255)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), opacity);
}

inline WinColour fromQColor(const QColor& c)
{
    return WinColour(c.red()) | (WinColour(c.green()) << 8) | (WinColour(c.blue()) << 16);
}

// Where a skin picture sits in a window's client area.
enum PictureMode : int {
    TopLeftFaded = 0,
    TopRightFaded = 1,
    Centred = 2,
    Stretched = 3,
    MirrorTiled = 4,
};

// One field of a skinned status bar. width -1 takes the rest of the bar.
struct StatusItem {
    int width = -1;
    QString text;
    QByteArray icon; // encoded picture, may be empty
    WinColour textColour = 0;
};

} // namespace orvalo
