// The style the engine gives the controls it takes over whose text, items
// and scrolling Qt keeps drawing: edits, combo boxes, the list family,
// headers, up-downs and trackbars (for their geometry). It draws their
// frames, backings, buttons and header sections with the skin's painters and
// passes everything else on to Fusion, so the controls behave as usual and
// look the same on every desktop.
//
// A control that the engine has not taken over (no "Hw_FuID") is drawn
// by Fusion unchanged. Controls that the skin paints whole (buttons, check
// boxes, radio buttons, progress bars, trackbars) are drawn from their paint
// events instead (controlpaint.cpp), which also works under a style sheet.
//
// UI thread.
#pragma once

#include <QProxyStyle>

namespace orvalo {

class SkinEngine;

class SkinStyle : public QProxyStyle {
public:
    explicit SkinStyle(const SkinEngine& engine);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    bool taken(const QWidget* widget) const;
    bool drawFieldFrame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    void drawCombo(const QStyleOptionComplex* option, QPainter* painter,
                   const QWidget* widget) const;
    void drawSpinBox(const QStyleOptionComplex* option, QPainter* painter,
                     const QWidget* widget) const;
    void drawHeaderSection(const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const;

    const SkinEngine& m_engine;
};

} // namespace orvalo
