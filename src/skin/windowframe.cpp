// The skinned window frame: composition.
//
// A skinned window is a frameless top-level widget. Everything that would be
// the window manager's frame (rounded outline, caption band with icon, title
// and caption buttons, status bar) and the skin behind the window's controls
// are drawn by the engine into one off-screen image per window, the
// *composed background* (WindowRecord::background). The window's paint
// event only copies the damaged part of that image onto the window; Qt then
// composes the window's non-native child controls over it, so a control
// that does not fill its own background shows the skin through.
//
// Composition is expensive (picture scaling, gradients, text) and happens
// only when the record is marked dirty: at registration, on a resize, on a
// change of window state, when shown, and when the skin changes. Its steps,
// for a client area of W x H:
//  1. the window is shaped to a rounded rectangle (corner ellipse 5 x 5);
//  2. the image is cleared to opaque magenta, which only shows outside the
//     rounded clip, where the shape cuts it off;
//  3. inside a rounded clip (corner diameter 4) the base colour (or the
//     window's own picture's mean colour) is filled, the picture drawn by its
//     placement mode, and the caption gloss laid over the caption band;
//  4. with a caption, the outline: a dark and, one pixel inside, a light
//     rounded rectangle; then the caption band (rows 0 .. caption height - 1)
//     is saved;
//  5. the status-bar rectangle is saved;
//  6. title and caption buttons (idle) are drawn over the caption;
//  7. the status items are drawn over the status bar.
// The two saved bands hold the frame *without* title, buttons and items.
// Whenever one of those changes by itself (a hover fade step, a pressed
// button, a new title or status text), its rectangle is restored from its
// band, redrawn in the image, and only that rectangle of the window is
// repainted. Nothing is recomposed for it.
//
// Message boxes are composed the same way with their own, simpler look
// (messageboxskin.cpp). Everything here runs on the UI thread.
#include "skin/windowframe.h"

#include "skin/skincolours.h"
#include "skin/skindraw.h"
#include "skin/skinpicture.h"

#include <QBitmap>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <optional>

namespace orvalo {

using namespace skin;

namespace {

constexpr int kClipDiameter = 4;
constexpr int kGlossOpacity = 150;
constexpr int kOutlineOpacity = 180;
constexpr int kIconSize = 17;

// The strip of mirrored copies for MirrorTiled: `width` wide, one picture
// high; every copy is the mirror image of the one before it.
QImage mirroredStrip(const QImage& picture, int width)
{
    QImage strip(std::max(1, width), picture.height(), QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    const QImage mirror = picture.mirrored(true, false);
    QPainter painter(&strip);
    bool mirrored = false;
    for (int x = 0; x < width; x += picture.width()) {
        painter.drawImage(x, 0, mirrored ? mirror : picture);
        mirrored = !mirrored;
    }
    return strip;
}

void drawPicture(QPainter& painter, const QImage& picture, int mode, QSize client)
{
    const int w = client.width();
    const int h = client.height();
    switch (mode) {
    case TopRightFaded:
        painter.drawImage(w - picture.width(), 0, picture);
        break;
    case Centred:
        painter.drawImage((w - picture.width()) / 2, (h - picture.height()) / 2, picture);
        break;
    case Stretched:
        painter.drawImage(QRect(0, 0, w, h), picture);
        break;
    case MirrorTiled:
        painter.drawImage(0, 0, mirroredStrip(picture, w));
        break;
    default: // TopLeftFaded
        painter.drawImage(0, 0, picture);
        break;
    }
}

// Steps 2 and 3 of the composition.
void paintClientBackground(const SkinEngine& engine, const WindowRecord& record, QPainter& painter,
                           QSize client)
{
    const bool ownPicture = !record.config.picture.isEmpty();
    const QByteArray& bytes = ownPicture ? record.config.picture : engine.skinPicture();
    const int mode = ownPicture ? record.config.pictureMode : engine.pictureMode();
    const WinColour fill = ownPicture ? record.config.pictureMeanColour : engine.baseColour();

    painter.save();
    // An aliased clip (the clip is rasterised with the hint in force when
    // drawing): a pixel is either the window's or the magenta outside.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipPath(roundedRectPath(0, 0, client.width(), client.height(), kClipDiameter));
    painter.fillRect(QRect(QPoint(0, 0), client), colourWithOpacity(fill));
    if (!bytes.isEmpty()) {
        const QImage picture = engine.decodedPicture(bytes);
        if (!picture.isNull())
            drawPicture(painter, picture, mode, client);
    }
    if (record.config.captionGloss) {
        painter.fillRect(QRect(0, 0, client.width(), record.config.captionHeight),
                         verticalGradient(0, colourWithOpacity(kWhite, kGlossOpacity),
                                          record.config.captionHeight,
                                          colourWithOpacity(kWhite, 0)));
    }
    painter.restore();
}

void paintOutline(QPainter& painter, QSize client)
{
    const int w = client.width();
    const int h = client.height();
    strokeCrisp(painter, roundedRectPath(0, 0, w - 1, h - 1, 7),
                colourWithOpacity(kBlack, kOutlineOpacity));
    strokeCrisp(painter, roundedRectPath(1, 1, w - 3, h - 3, 6),
                colourWithOpacity(kWhite, kOutlineOpacity));
}

QRectF titleRect(const WindowRecord& record, int clientWidth)
{
    return QRectF(29, 8, clientWidth - record.config.captionStripWidth - 10 - 6, 32);
}

} // namespace

void applyRoundedMask(QWidget* window)
{
    const QSize size = window->size();
    if (size.isEmpty())
        return;
    QBitmap shape(size);
    shape.fill(Qt::color0);
    {
        QPainter painter(&shape);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::color1);
        // A 5 x 5 corner ellipse, the full window inside it.
        painter.drawPath(roundedRectPath(0, 0, size.width(), size.height(), 5));
    }
    window->setMask(shape);
}

void ComposeBackground(const SkinEngine& engine, WindowRecord& record)
{
    QWidget* window = record.window;
    if (!window)
        return;
    const QSize client = window->size().expandedTo(QSize(1, 1));
    applyRoundedMask(window);
    LayoutCaptionButtons(record, client.width());
    LayoutStatusBar(record, client);

    record.pictures.background = QImage(client, QImage::Format_ARGB32_Premultiplied);
    record.pictures.background.fill(skin::kMagentaKey);
    QPainter painter(&record.pictures.background);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    paintClientBackground(engine, record, painter, client);
    if (record.config.captionDrawn) {
        paintOutline(painter, client);
        record.pictures.captionBand =
            record.pictures.background.copy(0, 0, client.width(), record.config.captionHeight);
    }
    record.pictures.statusBand = record.config.statusHeight > 0
                                     ? record.pictures.background.copy(record.statusRect)
                                     : QImage();
    if (record.config.captionDrawn) {
        if (record.config.titleShown)
            PaintTitle(record, &painter);
        for (int i = 1; i <= int(record.config.captionButtons.size()); ++i)
            PaintCaptionButton(engine, record, i, false, 0, &painter);
    }
    for (int i = 1; record.config.statusHeight > 0 && i <= record.config.statusItems.size(); ++i)
        PaintStatusItem(engine, record, i, &painter);
    record.backgroundDirty = false;
}

void PresentBackground(const WindowRecord& record, QPainter& painter, const QRect& area)
{
    if (!record.pictures.background.isNull())
        painter.drawImage(area.topLeft(), record.pictures.background, area);
}

void PaintTitle(WindowRecord& record, QPainter* composing, const QString* text)
{
    QWidget* window = record.window;
    if (!window || record.pictures.background.isNull())
        return;
    const QRectF rect = titleRect(record, record.pictures.background.width());
    std::optional<QPainter> own;
    QPainter* painter = composing;
    if (!painter) {
        own.emplace(&record.pictures.background);
        painter = &*own;
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->drawImage(rect.topLeft(), record.pictures.captionBand, rect);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const QIcon icon = window->windowIcon();
    if (!icon.isNull())
        painter->drawPixmap(9, 5, icon.pixmap(kIconSize, kIconSize));
    OutlinedTextOptions options;
    options.fontName = record.config.captionFont;
    options.size = record.config.captionFontSize;
    options.fontStyle = record.config.captionBold ? FontBold : FontRegular;
    drawOutlinedText(*painter, text ? *text : window->windowTitle(), rect,
                     record.config.captionTextColour, record.config.captionOutlineColour, options);
    if (!composing)
        window->update(rect.toAlignedRect());
}

} // namespace orvalo
