// The skinned status bar: a band inset by the frame margin at the bottom of
// the client area, split into items left to right. Each item is a white
// translucent gradient with an optional icon and a line of text.
#include "skin/windowframe.h"

#include "skin/skincolours.h"
#include "skin/skindraw.h"
#include "skin/skinpicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <optional>

namespace orvalo {

using namespace skin;

namespace {

constexpr int kTextHeight = 12; // the text's top is offset by (h - 12) / 2

} // namespace

WinColour statusTextColour(const StatusStyle& style, const StatusItem& item, WinColour base)
{
    if (style.haloText)
        return style.haloTextColour;
    return style.invertedText ? invertedColour(base) : item.textColour;
}

void LayoutStatusBar(WindowRecord& record, QSize client)
{
    record.statusItemRects.clear();
    if (record.config.statusHeight <= 0) {
        record.statusRect = QRect();
        return;
    }
    const int w = client.width();
    const int h = record.config.statusHeight;
    const int y = client.height() - h - frame::kMargin - 1;
    record.statusRect = QRect(frame::kMargin, y, w - 2 * frame::kMargin, h);
    int x = frame::kMargin;
    int before = 0;
    for (const StatusItem& item : record.config.statusItems) {
        const int width = item.width == -1 ? w - before - 2 * frame::kMargin : item.width;
        record.statusItemRects.append(QRect(x, y, width, h));
        x += width;
        before += width;
    }
}

void PaintStatusItem(const SkinEngine& engine, WindowRecord& record, int item, QPainter* composing)
{
    if (item < 1 || item > record.statusItemRects.size() ||
        item > record.config.statusItems.size() || record.pictures.background.isNull())
        return;
    const QRect r = record.statusItemRects[item - 1];
    const StatusItem& status = record.config.statusItems[item - 1];
    const StatusStyle& style = record.config.statusStyle;
    std::optional<QPainter> own;
    QPainter* p = composing;
    if (!p) {
        own.emplace(&record.pictures.background);
        p = &*own;
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(r.topLeft(), record.pictures.statusBand,
                     r.translated(-record.statusRect.topLeft()));
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p->save();
    p->setClipRect(r);
    p->fillRect(r, verticalGradient(r.top(), colourWithOpacity(kWhite, 60), r.bottom() + 1,
                                    colourWithOpacity(kWhite, 10)));

    const int textTop = r.y() + (r.height() - kTextHeight) / 2;
    QRectF textRect(r.x() + 3, textTop, r.width(), r.height());
    const QImage icon = engine.decodedPicture(status.icon);
    if (!icon.isNull()) {
        p->drawImage(r.x() + 2, r.y() + (r.height() - icon.height()) / 2, icon);
        textRect =
            QRectF(r.x() + icon.width() + 3, textTop, r.width() - icon.width() - 3, r.height());
    }
    const WinColour colour = statusTextColour(style, status, engine.baseColour());
    if (style.haloText) {
        HaloTextOptions options;
        options.fontName = style.fontName;
        options.size = style.fontSize;
        drawHaloText(*p, status.text, textRect, colour, style.haloColour, options);
    } else {
        p->setFont(skinFont(style.fontName, style.fontSize));
        p->setPen(colourWithOpacity(colour));
        p->drawText(textRect, int(Qt::AlignLeft | Qt::AlignTop), status.text);
    }
    p->restore();
    if (!composing && record.window)
        record.window->update(r);
}

} // namespace orvalo
