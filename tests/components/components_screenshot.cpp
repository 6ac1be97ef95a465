// Renders a 300 x 260 window holding a SkinPanel with a ThumbnailList of ten
// generated pictures, item 2 selected, item 4 hot and the scroll bar showing,
// to a PNG for a visual check.
// Usage: components_screenshot [output.png]   (default /tmp/components.png)
#include "skin/skinengine.h"
#include "skin/skinpanel.h"
#include "skin/thumbnaillist.h"

#include <QApplication>
#include <QBuffer>
#include <QFrame>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <cstdio>

using namespace orvalo;

namespace {

// A photo-like picture: a diagonal gradient with a disc, encoded as BMP.
QByteArray photo(int n, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor::fromHsv((n * 37) % 360, 160, 240));
    sky.setColorAt(1, QColor::fromHsv((n * 37 + 120) % 360, 200, 120));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 240, 180));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(size.width() * 0.3, size.height() * 0.35), size.height() * 0.2,
                        size.height() * 0.2);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

void sendMouse(QWidget* host, QEvent::Type type, QPointF at, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
    QMouseEvent event(type, at, host->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(host, &event);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "/tmp/components.png";
    SkinEngine engine;

    QWidget window;
    window.resize(300, 260);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(58, 110, 165));
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    auto* frame = new QFrame(&window);
    frame->setGeometry(10, 10, 280, 240);
    auto* host = new QWidget(frame);
    host->setGeometry(8, 8, 264, 224);
    SkinPanel panel;
    panel.Attach(frame, {.shape = PanelRounded, .shadowSide = ShadowNone, .border = true});
    panel.SetColours(1, 0xFFFFFF, 150, 0x000000, 80);

    ThumbnailList list;
    list.Attach(host);
    list.SetItemOpacities(100, 120);
    list.SetSelectionColour(0xFF0000);
    for (int n = 1; n <= 10; ++n) {
        const QSize size = n % 3 == 0 ? QSize(30, 20) : QSize(640, 480);
        list.AddItem(photo(n, size), QStringLiteral("照片%1_2024年").arg(n));
    }
    window.grab(); // first composition
    const QPointF second = list.cellRect(2).center();
    sendMouse(host, QEvent::MouseButtonPress, second, Qt::LeftButton);
    sendMouse(host, QEvent::MouseButtonRelease, second, Qt::LeftButton);
    sendMouse(host, QEvent::MouseMove, list.cellRect(4).center(), Qt::NoButton);
    if (!window.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}
