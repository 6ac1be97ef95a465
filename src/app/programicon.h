// The program's icon (window and tray), made from the pictures of
// orvalo.ico without asking every image plugin installed to guess a format.
#pragma once

#include <QIcon>

namespace orvalo {

// The same icon as QIcon(":/icons/orvalo.ico"): per size, the picture of
// the highest colour depth the file holds. Qt's ICO reader decodes a
// picture stored as PNG inside the file without naming the format, and
// Qt then loads every image plugin installed (TIFF, WebP, MNG, ... with
// their libraries) to guess it, at every start; here such a picture is
// decoded as the PNG it is. UI thread (pixmaps).
QIcon programIcon();

} // namespace orvalo
