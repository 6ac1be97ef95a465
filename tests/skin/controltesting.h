// Helpers of the control tests: a skinned window holding controls, events
// sent straight to a control, and reading the pixels the window shows.
#pragma once

#include "skin/skinengine.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << "rgb(" << c.red() << ", " << c.green() << ", " << c.blue() << ")";
}

namespace orvalo::test {

// A skinned window of a plain colour (or with a picture), its controls added
// before or after it registers.
struct SkinnedForm {
    SkinEngine engine;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    // base: the skin's colour; accent: not given = 0xDDCA22; backing: the
    // translucent controls' backing alpha, not given = opaque controls.
    explicit SkinnedForm(WinColour base = 0xE0E0E0, std::optional<int> accent = std::nullopt,
                         std::optional<int> backing = std::nullopt)
    {
        SkinOptions skin;
        skin.colour = base;
        skin.accent = accent;
        engine.SetSkin(skin);
        engine.SetControlOptions(true, backing);
        window->resize(420, 320);
    }

    template <typename T> T* add(T* control, QRect place)
    {
        control->setParent(window.get());
        control->setGeometry(place);
        return control;
    }

    void show()
    {
        engine.SkinWindow(window.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // What the window shows where `control` is.
    QImage shot(QWidget* control) const
    {
        return window->grab(QRect(control->mapTo(window.get(), QPoint(0, 0)), control->size()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

inline void send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton,
                 Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

inline void hover(QWidget* w, QPoint pos = QPoint(5, 5))
{
    send(w, QEvent::MouseMove, pos);
}

inline void leave(QWidget* w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

inline bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of `image` inside `area` for which `match` holds.
template <typename Match> int countPixels(const QImage& image, QRect area, Match match)
{
    int n = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    }
    return n;
}

} // namespace orvalo::test
