// Caption buttons: glyphs, layout, hit test, painting and actions.
//
// The buttons sit in a strip at the right end of the caption, in record
// order (help, main menu, minimise, maximise, close). A button is drawn in
// one of three looks: idle (opacity 0), hovered with a glow of opacity
// 30 .. 240 while the hover fade runs, or pressed. Drawn alone, a button
// first restores its rectangle from the saved caption band and draws clipped
// to it, so that repeated fade steps do not pile up and a button never
// paints over its neighbours.
#include "skin/windowframe.h"

#include "skin/skincolours.h"
#include "skin/skindraw.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <array>
#include <optional>

namespace orvalo {

using namespace skin;

namespace {

constexpr int kGlyphShadowOpacity = 110;

// Draws one glyph's shapes with the given colour; used once for the shadow
// (offset, dark, then softened) and once in white.
void drawGlyphShapes(QPainter& p, CaptionGlyph glyph, const QColor& c)
{
    const QPen pen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case CaptionGlyph::Help: { // speech bubble with a question mark
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(7.5, 3.5, 11, 8), 3, 3);
        QPainterPath tail;
        tail.moveTo(10, 11);
        tail.lineTo(9, 14.5);
        tail.lineTo(13.5, 11);
        p.drawPath(bubble.united(tail));
        p.setPen(QPen(c, 1.3, Qt::SolidLine, Qt::RoundCap));
        QPainterPath mark;
        mark.moveTo(11.3, 6.2);
        mark.cubicTo(11.6, 4.6, 14.6, 4.8, 14.2, 6.5);
        mark.cubicTo(14.0, 7.4, 13, 7.4, 13, 8.6);
        p.drawPath(mark);
        p.drawPoint(QPointF(13, 10));
        break;
    }
    case CaptionGlyph::Menu: // three lines and a down arrow
        for (qreal y : {5.5, 9.0, 12.5})
            p.drawLine(QPointF(7, y), QPointF(14, y));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPolygon(QPolygonF({QPointF(15.5, 8), QPointF(20.5, 8), QPointF(18, 11.5)}));
        break;
    case CaptionGlyph::Minimise:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRect(QRectF(8, 11, 10, 2.5));
        break;
    case CaptionGlyph::Maximise:
        p.drawRect(QRectF(8, 4.5, 10, 9));
        p.drawLine(QPointF(8, 6), QPointF(18, 6));
        break;
    case CaptionGlyph::Restore:
        p.drawPolyline(QPolygonF({QPointF(10, 4.5), QPointF(18.5, 4.5), QPointF(18.5, 10.5)}));
        p.drawRect(QRectF(7.5, 7.5, 8, 7));
        p.drawLine(QPointF(7.5, 9), QPointF(15.5, 9));
        break;
    case CaptionGlyph::Close:
    case CaptionGlyph::BoxClose: {
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
        const QPointF centre(19, 9);
        p.drawLine(centre + QPointF(-4, -4), centre + QPointF(4, 4));
        p.drawLine(centre + QPointF(4, -4), centre + QPointF(-4, 4));
        break;
    }
    }
}

QImage buildGlyph(CaptionGlyph glyph)
{
    const bool cross = glyph == CaptionGlyph::Close || glyph == CaptionGlyph::BoxClose;
    const QSize size(cross ? 38 : 26, 18);
    // A message box's caption is a light wash where a white cross would not
    // show: its cross is dark over a light shadow.
    const bool onLight = glyph == CaptionGlyph::BoxClose;
    const QColor shade =
        onLight ? colourWithOpacity(kWhite, 200) : colourWithOpacity(kBlack, kGlyphShadowOpacity);
    const QColor ink = onLight ? colourWithOpacity(kDarkGlyph) : colourWithOpacity(kWhite);
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(0.8, 0.8);
        drawGlyphShapes(p, glyph, shade);
    }
    // Softened by a shrink and stretch, like the halo text.
    shadow = shadow.scaled(size / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&shadow);
    p.setRenderHint(QPainter::Antialiasing, true);
    drawGlyphShapes(p, glyph, ink);
    return shadow;
}

// The close button's top-right corner is rounded with radius 5.
QPainterPath buttonShape(const CaptionButton& button)
{
    const QRectF r = button.rect;
    QPainterPath path;
    if (button.kind != CaptionButton::Close) {
        path.addRect(r);
        return path;
    }
    constexpr qreal radius = 5;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top());
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

CaptionGlyph glyphFor(const WindowRecord& record, const CaptionButton& button)
{
    switch (button.kind) {
    case CaptionButton::Help:
        return CaptionGlyph::Help;
    case CaptionButton::MainMenu:
        return CaptionGlyph::Menu;
    case CaptionButton::Minimise:
        return CaptionGlyph::Minimise;
    case CaptionButton::Maximise:
        return record.maximised ? CaptionGlyph::Restore : CaptionGlyph::Maximise;
    default:
        return CaptionGlyph::Close;
    }
}

void paintGlow(QPainter& p, const SkinEngine& engine, const CaptionButton& button, int alpha)
{
    const QRectF r = button.rect;
    const QPainterPath shape = buttonShape(button);
    const WinColour tint = button.kind == CaptionButton::Close ? kRed : engine.accentColour();
    p.fillPath(shape, verticalGradient(r.top(), colourWithOpacity(kBlack, alpha / 5), r.bottom(),
                                       colourWithOpacity(kWhite, 0)));
    p.fillPath(shape, verticalGradient(r.top(), colourWithOpacity(tint, alpha), r.bottom(),
                                       colourWithOpacity(kWhite, 0)));
    const QRectF top(r.x(), r.y(), r.width() - 1, r.height() * 0.8);
    QPen pen(QBrush(verticalGradient(top.top(), colourWithOpacity(kWhite, int(0.8 * alpha)),
                                     top.bottom(), colourWithOpacity(kWhite, 0))),
             1);
    p.save();
    p.translate(0.5, 0.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(top);
    p.restore();
}

void paintSeparator(QPainter& p, qreal x, qreal y, int opacity)
{
    const qreal bottom = frame::kRowHeight - 4;
    p.fillRect(QRectF(x, y + 1, 1, bottom - (y + 1)),
               verticalGradient(y + 1, colourWithOpacity(kBlack, opacity), bottom,
                                colourWithOpacity(kBlack, 0)));
}

// Each separator is drawn once in a composition: by the button to its right.
// A button drawn alone is clipped to its own rectangle, which holds the
// separator of the next button but not its own, so it draws the next one.
void paintIdleOrHover(QPainter& p, const SkinEngine& engine, const WindowRecord& record, int index,
                      int alpha, bool alone)
{
    const CaptionButton& button = record.config.captionButtons[std::size_t(index - 1)];
    const QRectF r = button.rect;
    if (alpha > 0)
        paintGlow(p, engine, button, alpha);
    p.fillRect(QRectF(r.x() - 1, r.y(), r.width() + 1, r.height() - 1),
               verticalGradient(r.top(), colourWithOpacity(kWhite, 50), r.top() + r.height() - 1,
                                colourWithOpacity(kBlack, 0)));
    p.drawImage(r.topLeft(), captionGlyph(glyphFor(record, button)));
    paintSeparator(p, r.x() - 2, r.y(), index == 1 ? 100 : 60);
    if (alone && index < int(record.config.captionButtons.size()))
        paintSeparator(p, record.config.captionButtons[std::size_t(index)].rect.x() - 2, r.y(), 60);
}

void paintPressed(QPainter& p, const WindowRecord& record, const CaptionButton& button)
{
    const QRectF r = button.rect;
    const bool close = button.kind == CaptionButton::Close;
    p.fillPath(buttonShape(button),
               verticalGradient(r.top(),
                                close ? colourWithOpacity(kRed) : colourWithOpacity(kBlack, 80),
                                r.bottom(), colourWithOpacity(kWhite, close ? 30 : 5)));
    p.drawImage(QRectF(r.x(), r.y(), r.width() - 1, r.height()),
                captionGlyph(glyphFor(record, button)));
}

} // namespace

const QImage& captionGlyph(CaptionGlyph glyph)
{
    static const std::array<QImage, 7> glyphs = [] {
        std::array<QImage, 7> all;
        for (int i = 0; i < 7; ++i)
            all[std::size_t(i)] = buildGlyph(CaptionGlyph(i));
        return all;
    }();
    return glyphs[std::size_t(glyph)];
}

void LayoutCaptionButtons(WindowRecord& record, int clientWidth)
{
    if (record.config.isMessageBox) {
        LayoutMessageBoxCaption(record, clientWidth);
        return;
    }
    record.captionStripLeft = clientWidth - record.config.captionStripWidth + 1;
    for (std::size_t i = 0; i < record.config.captionButtons.size(); ++i) {
        CaptionButton& button = record.config.captionButtons[i];
        const int width =
            button.kind == CaptionButton::Close ? frame::kCloseLayoutWidth : button.width;
        button.rect = QRectF(record.captionStripLeft + 2 + frame::kButtonStride * int(i), 1, width,
                             button.height);
    }
}

bool inCaptionStrip(const WindowRecord& record, QPointF pos)
{
    return pos.x() >= record.captionStripLeft && pos.y() >= 0 && pos.y() <= frame::kRowHeight;
}

bool inHoverZone(const WindowRecord& record, QPointF pos)
{
    return pos.x() >= record.captionStripLeft - 2 &&
           pos.x() <= record.captionStripLeft + record.config.captionStripWidth && pos.y() >= 0 &&
           pos.y() <= frame::kRowHeight;
}

int captionHitTest(const WindowRecord& record, QPointF pos)
{
    if (!inCaptionStrip(record, pos))
        return 0;
    for (std::size_t i = 0; i < record.config.captionButtons.size(); ++i) {
        const QRectF r = record.config.captionButtons[i].rect;
        if (pos.x() > r.left() && pos.x() < r.right() && pos.y() > r.top() && pos.y() < r.bottom())
            return int(i) + 1;
    }
    return 0;
}

void PaintCaptionButton(const SkinEngine& engine, WindowRecord& record, int button, bool pressed,
                        int opacity, QPainter* composing)
{
    if (button < 1 || button > int(record.config.captionButtons.size()) ||
        record.pictures.background.isNull())
        return;
    CaptionButton& target = record.config.captionButtons[std::size_t(button - 1)];
    const QRect area = target.rect.toAlignedRect().intersected(record.pictures.background.rect());
    std::optional<QPainter> own;
    QPainter* p = composing;
    if (!p) {
        own.emplace(&record.pictures.background);
        p = &*own;
        p->setClipRect(area);
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->drawImage(area.topLeft(), record.pictures.captionBand, area);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    if (pressed)
        paintPressed(*p, record, target);
    else
        paintIdleOrHover(*p, engine, record, button, opacity, !composing);
    target.opacity = pressed ? -1 : opacity;
    if (!composing && record.window)
        record.window->update(area);
}

void RunCaptionButton(WindowRecord& record, int button)
{
    QWidget* window = record.window;
    if (!window || button < 1 || button > int(record.config.captionButtons.size()))
        return;
    const CaptionButton& target = record.config.captionButtons[std::size_t(button - 1)];
    std::function<void()> routine;
    switch (target.kind) {
    case CaptionButton::Close:
        window->close();
        return;
    case CaptionButton::Maximise:
        record.backgroundDirty = true;
        if (record.maximised) {
            record.maximised = false;
            record.minimised = false;
            window->showNormal();
        } else {
            record.maximised = true;
            record.minimised = false;
            window->showMaximized();
        }
        return;
    case CaptionButton::Minimise:
        record.minimised = true;
        window->showMinimized();
        return;
    case CaptionButton::MainMenu:
        routine = record.config.menuRoutine;
        break;
    case CaptionButton::Help:
        routine = record.config.helpRoutine;
        break;
    case CaptionButton::Custom:
        routine = target.routine;
        break;
    }
    // A copy: the routine may replace the handler or close the window.
    if (routine)
        routine();
}

} // namespace orvalo
