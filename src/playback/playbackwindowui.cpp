#include "playback/playbackwindowui.h"

#include "playback/framerecordview.h"
#include "playback/aviplayer.h"
#include "playback/jumpslider.h"
#include "playback/picturebutton.h"
#include "playback/playbacktext.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

namespace orvalo {

namespace {

template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// A label without background: the panel shows through.
QLabel* transparentLabel(QWidget* parent, const char* name, const char* text = "")
{
    auto* l = named(new QLabel(QString::fromUtf8(text), parent), name);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

QSlider* slider(QSlider* s, const char* name, int min, int max, int position)
{
    named(s, name);
    s->setRange(min, max);
    s->setValue(position);
    s->setEnabled(false);
    return s;
}

void buildPicturePanel(QFrame* w1, PlaybackWindowUi& ui)
{
    ui.T1 = named(new QLabel(w1), "T1");
    ui.T1->setScaledContents(true);
    ui.T1->setAutoFillBackground(true);
    ui.T1->setStyleSheet(QStringLiteral("background: black;"));
    ui.T1->hide();
    ui.G1 = named(new AviPlayer(w1), "G1");
    ui.V1 = named(new FrameRecordView(w1), "V1");
    ui.V1->hide();
    // Placed by the window at the foot of the picture (playbacklayout.h),
    // away from the time stamp cameras print in their top-left corner, on a
    // dark band of its own so that it reads over any picture.
    ui.时间显示 = named(new QLabel(w1), "时间显示");
    ui.时间显示->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background-color: rgba(0, 0, 0, 170); padding: 1px 6px; }"));
    ui.时间显示->raise();
}

// Keeps the right button from choosing an item of a list: it only opens the
// menu of the item under the mouse. Choosing loads an item, and the list,
// disabled while an item loads, would refuse the menu the same click asks
// for; the item loaded also stays the one the user chose.
class RightButtonChoosesNothing : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

void buildFilePanel(QFrame* w2, PlaybackWindowUi& ui)
{
    ui.透明标签1 = transparentLabel(w2, "透明标签1", "文件选择：");
    ui.透明标签1->setGeometry(10, 8, 160, 18);
    ui.D1 = named(new QRadioButton(QStringLiteral("录像"), w2), "D1");
    ui.D1->setGeometry(10, 28, 52, 20);
    ui.D1->setChecked(true);
    ui.D2 = named(new QRadioButton(QStringLiteral("监控"), w2), "D2");
    ui.D2->setGeometry(62, 28, 52, 20);
    ui.D3 = named(new QRadioButton(QStringLiteral("已拍照片"), w2), "D3");
    ui.D3->setGeometry(114, 28, 94, 20);
    ui.L1 = named(new QListWidget(w2), "L1");
    ui.L1->setContextMenuPolicy(Qt::CustomContextMenu);
    ui.L1->viewport()->installEventFilter(new RightButtonChoosesNothing(ui.L1));
    ui.保存按钮 = named(new QPushButton(QStringLiteral("将当前画面另存图片"), w2), "保存按钮");
    ui.保存按钮->hide();
    ui.删除按钮 = named(new QPushButton(QStringLiteral("删除所选"), w2), "删除按钮");
    ui.删除按钮->setEnabled(false);
}

void buildPlayPanel(QFrame* w3, PlaybackWindowUi& ui)
{
    ui.超级按钮1 = named(new PictureButton(w3), "超级按钮1");
    ui.超级按钮1->setText(QStringLiteral("播放"));
    ui.超级按钮1->setEnabled(false);
    ui.播放条 = slider(new JumpSlider(Qt::Horizontal, w3), "播放条", 1, 100, 1);
    ui.当前时间 = transparentLabel(w3, "当前时间");
    ui.当前时间->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui.快 = transparentLabel(w3, "快", "快");
    ui.播放速度 = slider(new QSlider(Qt::Horizontal, w3), "播放速度", kSpeedSliderMin,
                         kSpeedSliderMax, kSpeedSliderMiddle);
    ui.慢 = transparentLabel(w3, "慢", "慢");
}

} // namespace

void buildPlaybackWindowUi(QWidget* window, PlaybackWindowUi& ui)
{
    ui.w1 = named(new QFrame(window), "w1");
    ui.w2 = named(new QFrame(window), "w2");
    ui.w3 = named(new QFrame(window), "w3");
    buildPicturePanel(ui.w1, ui);
    buildFilePanel(ui.w2, ui);
    buildPlayPanel(ui.w3, ui);

    ui.时钟1 = named(new QTimer(window), "时钟1");
    ui.时钟1->setInterval(10);
    ui.播放时钟 = named(new QTimer(window), "播放时钟");
    ui.播放时钟->setSingleShot(true);

    ui.storeMenu = named(new QMenu(window), "storeMenu");
    ui.exportAction = ui.storeMenu->addAction(QStringLiteral("导出为视频文件..."));
}

} // namespace orvalo
