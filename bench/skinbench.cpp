// Repainting a panelled window full of controls: the command column of the
// capture window (buttons, check boxes, edits, a combo box) plus a list, a
// slider and a progress bar, on a translucent panel over the built-in
// skin's stretched picture, with controls see-through (backing alpha 0, as
// the program sets it).
//   orvalo_skin_bench [REPAINTS]
// Prints the median time of one full repaint of the 729 x 465 window
// (offscreen), with the skin painting the controls and with Qt's own look
// (control skinning off), and their ratio.
#include "skin/skinengine.h"
#include "skin/skinpanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace orvalo;

namespace {

std::unique_ptr<QWidget> buildWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(729, 465);
    auto* column = new QFrame(window.get());
    column->setGeometry(550, 30, 168, 420);
    int y = 8;
    for (int i = 0; i < 6; ++i, y += 28)
        (new QPushButton(QStringLiteral("按钮%1").arg(i), column))->setGeometry(8, y, 72, 24);
    for (int i = 0; i < 4; ++i, y += 24)
        (new QCheckBox(QStringLiteral("选项%1").arg(i), column))->setGeometry(8, y, 152, 20);
    for (int i = 0; i < 3; ++i, y += 24)
        (new QLineEdit(QString::number(i), column))->setGeometry(8, y, 60, 20);
    auto* combo = new QComboBox(column);
    combo->addItems({QStringLiteral("测试图像"), QStringLiteral("彩条")});
    combo->setGeometry(8, y, 152, 22);
    auto* list = new QListWidget(window.get());
    list->addItems({"a", "b", "c"});
    list->setGeometry(20, 300, 200, 120);
    (new QSlider(Qt::Horizontal, window.get()))->setGeometry(240, 300, 200, 30);
    auto* progress = new QProgressBar(window.get());
    progress->setGeometry(240, 340, 200, 18);
    progress->setValue(40);
    return window;
}

double medianRepaintMs(bool skinControls, int repaints)
{
    SkinEngine engine;
    QFile picture(QStringLiteral(ORVALO_SOURCE_DIR "/resources/skin/default.jpg"));
    SkinOptions skin;
    skin.pictureBytes = picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray();
    skin.accent = -1;
    skin.pictureMode = Stretched;
    engine.SetSkin(skin);
    engine.SetControlOptions(skinControls, 0);
    std::unique_ptr<QWidget> window = buildWindow();
    SkinPanel panel;
    panel.Attach(window->findChild<QFrame*>());
    panel.SetColours(5, 0xFFFFFF, 250, 0x000000, 80);
    engine.SkinWindow(window.get());
    window->show();
    QApplication::processEvents();
    std::vector<double> times;
    for (int i = 0; i < repaints; ++i) {
        QElapsedTimer clock;
        clock.start();
        window->repaint();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repaints = std::max(11, app.arguments().value(1, "200").toInt());
    const double skinned = medianRepaintMs(true, repaints);
    const double plain = medianRepaintMs(false, repaints);
    std::printf("full repaint, median of %d: skinned controls %.2f ms, Qt's look %.2f ms, "
                "ratio %.2f\n",
                repaints, skinned, plain, skinned / plain);
    return 0;
}
