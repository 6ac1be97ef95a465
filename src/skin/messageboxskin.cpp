// Skinned message boxes: their look and their close button.
//
// A message box registered with SkinDialog is a frameless dialog with a
// 25-pixel caption drawn by the engine and a single close button. Its look
// is lighter than a window's: the skin picture at its natural size under
// a strong wash of the base colour and white, so that the message stays
// readable over any skin. The box's own labels and buttons are composed by
// Qt over the result; the box's layout is pushed below the caption by a top
// contents margin (set by SkinDialog).
#include "skin/windowframe.h"

#include "skin/skincolours.h"
#include "skin/skindraw.h"
#include "skin/skinfonts.h"
#include "skin/skinpicture.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <optional>

namespace orvalo {

using namespace skin;

namespace {

constexpr int kCloseInset = 36; // the close button starts this far from the right edge
constexpr int kIconSize = 17;

// The caption area under the close button, as composition draws it.
void paintCaptionWash(QPainter& p, const SkinEngine& engine, QSize size, const QRect& area)
{
    p.save();
    p.setClipRect(area);
    p.fillRect(area, colourWithOpacity(engine.baseColour()));
    const QImage picture = engine.decodedPicture(engine.skinPicture());
    if (!picture.isNull())
        p.drawImage(0, 0, picture);
    p.fillRect(area, colourWithOpacity(engine.baseColour(), 220));
    p.fillRect(area, colourWithOpacity(kWhite, 100));
    p.fillRect(
        QRect(0, 0, size.width(), 26).intersected(area),
        verticalGradient(0, colourWithOpacity(kWhite, 100), 30, colourWithOpacity(kBlack, 20)));
    p.restore();
}

} // namespace

HaloTextOptions messageBoxTitleText()
{
    // The box's title has its own font, not the window record's caption font
    // (which a window's caption uses).
    HaloTextOptions title;
    title.fontName = installedFontFamily(kMessageBoxTitleFont);
    title.size = kMessageBoxTitleSize;
    title.fontStyle = FontRegular;
    title.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return title;
}

void LayoutMessageBoxCaption(WindowRecord& record, int clientWidth)
{
    record.captionStripLeft = clientWidth - kCloseInset;
    for (CaptionButton& button : record.config.captionButtons)
        button.rect = QRectF(clientWidth - kCloseInset, 0, kCloseInset, frame::kRowHeight);
}

bool inMessageBoxCloseZone(const WindowRecord& record, QPointF pos)
{
    const int width = record.window ? record.window->width() : 0;
    return pos.x() > record.captionStripLeft && pos.x() < width - 5 && pos.y() > 3 && pos.y() <= 20;
}

void ComposeMessageBox(const SkinEngine& engine, WindowRecord& record)
{
    QWidget* box = record.window;
    if (!box)
        return;
    const QSize size = box->size().expandedTo(QSize(1, 1));
    const int w = size.width();
    const int h = size.height();
    applyRoundedMask(box);
    LayoutMessageBoxCaption(record, w);
    record.pictures.background = QImage(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&record.pictures.background);
    p.setRenderHint(QPainter::Antialiasing, true);
    paintCaptionWash(p, engine, size, QRect(0, 0, w, h));
    strokeCrisp(p, roundedRectPath(0, 0, w - 1, h - 1, 5), colourWithOpacity(kBlack, 120));
    strokeCrisp(p, roundedRectPath(1, 1, w - 3, h - 3, 3), colourWithOpacity(kWhite, 180));
    const QIcon icon = box->windowIcon();
    if (!icon.isNull())
        p.drawPixmap(5, 5, icon.pixmap(kIconSize, kIconSize));
    drawHaloText(p, box->windowTitle(), QRectF(25, 0, w, 30), kBlack, kWhite,
                 messageBoxTitleText());
    record.pictures.captionBand =
        record.pictures.background.copy(0, 0, w, frame::kBoxCaptionHeight);
    PaintMessageBoxClose(engine, record, record.boxFade.closeHot, &p);
    record.backgroundDirty = false;
}

void PaintMessageBoxClose(const SkinEngine& /*engine*/, WindowRecord& record, bool hot,
                          QPainter* composing)
{
    if (record.config.captionButtons.empty() || record.pictures.background.isNull())
        return;
    CaptionButton& close = record.config.captionButtons.front();
    const QRectF r = close.rect;
    std::optional<QPainter> own;
    QPainter* p = composing;
    if (!p) {
        own.emplace(&record.pictures.background);
        p = &*own;
        p->setRenderHint(QPainter::Antialiasing, true);
        // Restored from the band, which holds the caption with its title but
        // without the button.
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(r.topLeft(), record.pictures.captionBand, r);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (hot) {
        p->fillPath(roundedRectPath(r.x() + 6, r.y() + 2, r.width() - 12, r.height() - 4, 5),
                    verticalGradient(r.top() + 2, colourWithOpacity(kWhite, 10), r.bottom() - 2,
                                     colourWithOpacity(kRed, 200)));
        strokeCrisp(*p, roundedRectPath(r.x() + 7, r.y() + 3, r.width() - 14, r.height() - 6, 3),
                    colourWithOpacity(kWhite, 120));
    }
    p->drawImage(QPointF(r.x(), r.y() + 3), captionGlyph(CaptionGlyph::BoxClose));
    close.opacity = hot ? 255 : 0;
    record.boxFade.closeHot = hot;
    if (!composing && record.window)
        record.window->update(r.toAlignedRect());
}

} // namespace orvalo
