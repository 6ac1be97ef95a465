// The program's icon (window and tray), made from the pictures of
// orvalo.ico without asking every image plugin installed to guess a format.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

namespace orvalo {

// The pictures of orvalo.ico, per size the one of the highest colour depth
// the file holds. Qt's ICO reader decodes a picture stored as PNG inside
// the file without naming the format, and Qt then loads every image plugin
// installed (TIFF, WebP, MNG, ... with their libraries) to guess it, at
// every start; here such a picture is decoded as the PNG it is. Only the
// sizes up to `largest` pixels are decoded. Empty when the file is not
// understood. Any thread.
QList<QImage> programIconPictures(int largest = 256);

// The largest picture of the windows' and the tray's icon. A window's icon
// goes to the X server whole, every size, at each window's creation
// (_NET_WM_ICON, twice per window with Qt 6.4): the 128 and 256 pixel
// pictures were four fifths of its 360 KB. Window frames, task bars,
// switchers and trays draw it at 16 to 64 pixels; desktops that show
// larger icons take them from the desktop entry's icons, which the package
// installs.
inline constexpr int kWindowIconLargest = 64;

// The same icon as QIcon(":/icons/orvalo.ico"), from those pictures (Qt's
// own reading of the file when there are none). UI thread (pixmaps).
QIcon programIcon(const QList<QImage>& pictures);
inline QIcon programIcon()
{
    return programIcon(programIconPictures());
}

} // namespace orvalo
