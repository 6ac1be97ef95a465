#include "skin/fieldpainter.h"

#include <QFontMetrics>

#include "skin/controlglyphs.h"
#include "skin/skincolours.h"
#include "skin/skindraw.h"

#include <QPainter>
#include <QPainterPath>

namespace orvalo {

using namespace skin;

namespace {

QPainterPath rectPath(const QRectF& r)
{
    QPainterPath path;
    path.addRect(r);
    return path;
}

void drawCentred(QPainter& p, const QImage& picture, const QRectF& area)
{
    p.drawImage(QPointF(std::floor(area.x() + (area.width() - picture.width()) / 2),
                        std::floor(area.y() + (area.height() - picture.height()) / 2)),
                picture);
}

} // namespace

void paintFieldFrame(QPainter& p, const FieldLook& look)
{
    const int w = look.size.width();
    const int h = look.size.height();
    const int strong = look.list ? 200 : 180;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (look.backingAlpha > 0)
        p.fillRect(QRect(1, 1, w - 2, h - 2), colourWithOpacity(kWhite, look.backingAlpha));
    if (look.framed) {
        p.setBrush(Qt::NoBrush);
        if (look.hot) {
            // A 2-pixel pen centred on (1, 1, W - 2, H - 2) covers the two
            // outer rings of pixels.
            p.setPen(QPen(colourWithOpacity(look.accent, strong), 2));
            p.drawRect(QRectF(1, 1, w - 2, h - 2));
        } else {
            const QColor colour = look.focused ? colourWithOpacity(look.accent, strong)
                                               : colourWithOpacity(kBlack, look.list ? 90 : 80);
            p.setPen(QPen(colour, 1));
            p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
        }
    }
    p.restore();
}

QRect comboButtonRect(QSize size, bool editable)
{
    const int width = editable ? 18 : 17;
    return QRect(size.width() - width - 2, 2, width, size.height() - 4);
}

QRect comboTextRect(QSize size, bool editable)
{
    const QRect button = comboButtonRect(size, editable);
    if (editable)
        return QRect(2, 2, button.x() - 3, size.height() - 4);
    return QRect(2, (size.height() - 12) / 2, size.width() - 17, size.height() - 4);
}

QString comboShownText(QSize size, const QFont& font, const QString& text)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, comboTextRect(size, false).width());
}

void paintComboBox(QPainter& p, const ComboLook& look)
{
    const int w = look.size.width();
    const int h = look.size.height();
    const bool lit = look.hot || look.focused;
    p.save();
    if (look.backingAlpha > 0)
        p.fillRect(QRect(0, 0, w, h), colourWithOpacity(kWhite, look.backingAlpha));
    strokeCrisp(p, rectPath(QRectF(0, 0, w - 1, h - 1)),
                lit ? colourWithOpacity(look.accent, 200) : colourWithOpacity(kBlack, 80));

    const QRect b = comboButtonRect(look.size, look.editable);
    p.setRenderHint(QPainter::Antialiasing, true);
    strokeCrisp(p, roundedRectPath(b.x(), 2, b.width() - 1, h - 5, 4),
                look.hot ? colourWithOpacity(look.accent, 200) : colourWithOpacity(kBlack, 80));
    const QColor top =
        look.hot ? colourWithOpacity(kWhite, 100) : colourWithOpacity(look.accent, 30);
    const QColor bottom = colourWithOpacity(look.accent, look.hot ? 150 : 100);
    p.fillPath(roundedRectPath(b.x() + 1, 3, b.width() - 2, h - 6, 1),
               verticalGradient(2, top, h - 4, bottom));
    drawCentred(p, downArrowPicture(), b);

    if (!look.editable && !look.text.isEmpty()) {
        p.setFont(look.font);
        p.setPen(look.textColour);
        p.drawText(comboTextRect(look.size, false), int(Qt::AlignLeft | Qt::AlignTop),
                   comboShownText(look.size, look.font, look.text));
    }
    p.restore();
}

void paintHeaderSection(QPainter& p, const HeaderLook& look)
{
    const QRectF r = look.rect;
    const qreal top = r.top();
    const qreal bottom = r.top() + r.height();
    p.save();
    p.fillRect(r, look.backingAlpha >= 255 ? colourWithOpacity(kWhite)
                                           : colourWithOpacity(kWhite, look.backingAlpha));
    if (look.headerHot)
        p.fillRect(r, verticalGradient(top, colourWithOpacity(kWhite, 80), bottom,
                                       colourWithOpacity(look.accent, 120)));
    else
        p.fillRect(r, verticalGradient(top, colourWithOpacity(look.accent, 60), bottom,
                                       colourWithOpacity(look.accent, 10)));
    if (look.pressed && look.headerHot)
        p.fillRect(r, verticalGradient(top, colourWithOpacity(look.accent, 60), bottom,
                                       colourWithOpacity(kBlack, 30)));
    else if (look.underMouse)
        p.fillRect(r, verticalGradient(top, colourWithOpacity(kBlack, 30), bottom,
                                       colourWithOpacity(kWhite, 120)));
    p.fillRect(QRectF(r.x() + r.width() - 1, top, 1, r.height()),
               verticalGradient(top, colourWithOpacity(kBlack, 60), bottom,
                                colourWithOpacity(kWhite, 50)));
    p.restore();
}

void paintUpDownButtons(QPainter& p, const UpDownLook& look)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRect buttons[] = {look.up, look.down};
    for (int i = 0; i < 2; ++i) {
        const QRectF b = buttons[i];
        if (b.isEmpty())
            continue;
        const bool hot = look.hotButton == i + 1;
        const QPainterPath shape = roundedRectPath(b.x(), b.y(), b.width() - 1, b.height() - 1, 3);
        p.fillPath(shape, colourWithOpacity(kWhite, 160));
        // The shade rises from the button's bottom edge.
        p.fillPath(shape, verticalGradient(b.top(), colourWithOpacity(look.accent, 0),
                                           b.top() + b.height(),
                                           colourWithOpacity(look.accent, hot ? 150 : 100)));
        strokeCrisp(p, shape,
                    hot ? colourWithOpacity(look.accent, 200) : colourWithOpacity(kBlack, 100));
        drawCentred(p, i == 0 ? upArrowPicture() : downArrowPicture(), b);
    }
    p.restore();
}

} // namespace orvalo
