// Renders MainWindow's launcher strip (host 343 x 102, four 80 x 80 items,
// outlined white captions with an orange outline) over a blue background,
// with item 2 selected and item 3 hot, to a PNG for a visual check.
// Usage: iconbar_screenshot [output.png]   (default /tmp/iconbar.png)
#include "skin/iconbar.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPalette>
#include <QTimerEvent>
#include <cstdio>

using namespace orvalo;

namespace {

QByteArray readResource(const char* name)
{
    QFile file(QStringLiteral(ORVALO_SOURCE_DIR "/resources/launcher/%1.png").arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void sendMouse(QWidget* host, QEvent::Type type, QPoint at, Qt::MouseButton button)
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
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "/tmp/iconbar.png";

    QWidget background;
    background.resize(343, 102);
    QPalette palette = background.palette();
    palette.setColor(QPalette::Window, QColor(40, 90, 200));
    background.setPalette(palette);
    background.setAutoFillBackground(true);
    auto* host = new QWidget(&background);
    host->setGeometry(0, 0, 343, 102);

    IconBar bar;
    bar.setFadeInterval(3600 * 1000); // the hover fade is driven below
    bar.Attach(host, 80, 80, {.tabMode = true});
    const char* pictures[] = {"capture", "surveillance", "playback", "settings"};
    const QString captions[] = {"拍照录像", "监控防盗", "录像回放", "系统配置"};
    for (int i = 0; i < 4; ++i)
        bar.AddItem(readResource(pictures[i]), captions[i]);
    bar.SetFont(QStringLiteral("宋体"), std::nullopt, 0xFFFFFF, 0x0080FF, true);
    bar.SetInvertedCaptions();
    background.grab(); // first composition

    const QPoint second = bar.cellRect(2).center();
    const QPoint third = bar.cellRect(3).center();
    sendMouse(host, QEvent::MouseMove, second, Qt::NoButton);
    sendMouse(host, QEvent::MouseButtonPress, second, Qt::LeftButton);
    sendMouse(host, QEvent::MouseButtonRelease, second, Qt::LeftButton);
    sendMouse(host, QEvent::MouseMove, third, Qt::NoButton);
    for (int step = 0; step < IconBar::kFadeSteps; ++step) {
        QTimerEvent tick(bar.fadeTimerId());
        QCoreApplication::sendEvent(host, &tick);
    }
    if (!background.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}
