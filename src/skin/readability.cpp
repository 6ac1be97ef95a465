#include "skin/readability.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace orvalo {

namespace {

double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor overWhite(const QColor& backdrop, int alpha)
{
    const double a = std::clamp(alpha, 0, 255) / 255.0;
    auto mix = [a](int c) { return int(std::lround(c + (255 - c) * a)); };
    return QColor(mix(backdrop.red()), mix(backdrop.green()), mix(backdrop.blue()));
}

} // namespace

double relativeLuminance(const QColor& colour)
{
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor meanColour(const QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return Qt::white;
    const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double red = 0, green = 0, blue = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = line[x];
            const int clear = 255 - qAlpha(p); // premultiplied: add white for the rest
            red += qRed(p) + clear;
            green += qGreen(p) + clear;
            blue += qBlue(p) + clear;
        }
    }
    const double n = double(r.width()) * r.height();
    return QColor(int(std::lround(red / n)), int(std::lround(green / n)),
                  int(std::lround(blue / n)));
}

int legibleBackingAlpha(const QColor& backdrop, const QColor& text, int alpha)
{
    alpha = std::clamp(alpha, 0, 255);
    if (contrastRatio(overWhite(backdrop, alpha), text) >= kMinimumContrast)
        return alpha;
    if (contrastRatio(Qt::white, text) < kMinimumContrast)
        return alpha; // light text: a white backing only makes it worse
    // The contrast grows with the backing's opacity; find the least that does.
    int low = alpha;
    int high = 255;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (contrastRatio(overWhite(backdrop, middle), text) >= kMinimumContrast)
            high = middle;
        else
            low = middle + 1;
    }
    return high;
}

QColor legibleHalo(const QColor& backdrop, const QColor& text)
{
    if (contrastRatio(backdrop, text) >= kMinimumContrast)
        return {};
    return relativeLuminance(text) < 0.3 ? QColor(Qt::white) : QColor(Qt::black);
}

QColor legibleOutline(const QColor& backdrop, const QColor& text, const QColor& outline)
{
    if (contrastRatio(backdrop, text) >= kMinimumContrast ||
        contrastRatio(outline, text) >= kMinimumContrast)
        return outline;
    return legibleHalo(backdrop, text);
}

QImage backdropBehind(QWidget* control)
{
    const QSize size = control->size().expandedTo(QSize(1, 1));
    QImage backdrop(size, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(Qt::transparent);
    QList<QWidget*> chain;
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        chain.prepend(w);
        if (w->isWindow())
            break;
    }
    for (QWidget* ancestor : chain) {
        const QRect area(control->mapTo(ancestor, QPoint(0, 0)), size);
        if (ancestor->autoFillBackground()) {
            QPainter painter(&backdrop);
            painter.fillRect(backdrop.rect(),
                             ancestor->palette().brush(ancestor->backgroundRole()));
        }
        // Only the ancestor's own painting: no palette background, no children.
        ancestor->render(&backdrop, QPoint(0, 0), QRegion(area), QWidget::RenderFlags());
    }
    return backdrop;
}

} // namespace orvalo
