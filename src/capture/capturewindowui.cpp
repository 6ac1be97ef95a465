#include "capture/capturewindowui.h"

#include "deviceui/capturedevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace orvalo {

namespace {

// Every control of the command panel, top to bottom; x and widths fit its
// 168 pixels.
template <typename T> T* named(T* widget, const char* name, const QRect& place)
{
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(place);
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, const char* text, const QRect& place,
                    bool enabled = true)
{
    auto* b = named(new QPushButton(QString::fromUtf8(text), parent), name, place);
    b->setEnabled(enabled);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* text, const QRect& place,
                    bool enabled = true, bool ticked = false)
{
    auto* c = named(new QCheckBox(QString::fromUtf8(text), parent), name, place);
    c->setEnabled(enabled);
    c->setChecked(ticked);
    return c;
}

QLineEdit* edit(QWidget* parent, const char* name, const char* text, const QRect& place)
{
    auto* e = named(new QLineEdit(QString::fromUtf8(text), parent), name, place);
    e->setEnabled(false);
    return e;
}

QLabel* label(QWidget* parent, const char* text, const QRect& place)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setGeometry(place);
    return l;
}

// A label without background: the panel shows through.
QLabel* transparentLabel(QWidget* parent, const char* name, const QRect& place)
{
    auto* l = named(new QLabel(parent), name, place);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

void buildCommandPanel(QFrame* w2, CaptureWindowUi& ui)
{
    label(w2, "设备选择：", {8, 8, 152, 18});
    ui.组合框1 = named(new QComboBox(w2), "组合框1", {8, 28, 152, 22});
    ui.组合框1->setEnabled(false);
    ui.打开视频 = button(w2, "打开视频", "打开", {8, 56, 72, 24});
    ui.置顶 = button(w2, "置顶", "置顶", {88, 56, 72, 24});
    ui.画质调节 = button(w2, "画质调节", "视频配置", {8, 84, 72, 24}, false);
    ui.压缩设置 = button(w2, "压缩设置", "压缩设置", {88, 84, 72, 24}, false);

    label(w2, "录像：", {8, 116, 152, 18});
    ui.是否限时 = checkBox(w2, "是否限时", "是否限时录像", {8, 136, 152, 20});
    ui.分 = edit(w2, "分", "6", {8, 160, 36, 20});
    label(w2, "分", {48, 160, 18, 20});
    ui.秒 = edit(w2, "秒", "8", {70, 160, 36, 20});
    label(w2, "秒", {110, 160, 18, 20});
    ui.是否连续 = checkBox(w2, "是否连续", "是否连续录像", {8, 184, 152, 20}, false);
    ui.启动开始录像 = button(w2, "启动开始录像", "开始录像", {8, 208, 72, 24}, false);
    ui.查看录像 = button(w2, "查看录像", "查看录像", {88, 208, 72, 24});
    // The window's status line: two lines, wrapped.
    ui.录像状态 = transparentLabel(w2, "录像状态", {8, 234, 152, 36});
    ui.录像状态->setWordWrap(true);
    ui.录像状态->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    label(w2, "拍照：", {8, 274, 152, 18});
    ui.拍照延时 = checkBox(w2, "拍照延时", "延时", {8, 294, 52, 20});
    ui.延时秒 = edit(w2, "延时秒", "6", {62, 294, 36, 20});
    label(w2, "秒", {102, 294, 18, 20});
    ui.拍照连拍 = checkBox(w2, "拍照连拍", "连拍", {8, 318, 52, 20});
    ui.连拍张 = edit(w2, "连拍张", "3", {62, 318, 36, 20});
    label(w2, "张", {102, 318, 18, 20});
    // The countdown's digits.
    ui.透8 = transparentLabel(w2, "透8", {122, 292, 40, 48});
    QFont big = ui.透8->font();
    big.setPixelSize(36);
    big.setBold(true);
    ui.透8->setFont(big);
    ui.透8->setAlignment(Qt::AlignCenter);
    ui.拍照 = button(w2, "拍照", "拍 照", {8, 346, 72, 28}, false);
    ui.拍照音 = checkBox(w2, "拍照音", "拍照音", {88, 350, 72, 20}, true, true);
    ui.查看照片 = button(w2, "查看照片", "查看照片", {8, 382, 152, 24});
}

void buildPicturePanel(QFrame* w1, CaptureWindowUi& ui)
{
    ui.V1 = new CaptureDevice(w1);
    ui.V1->setObjectName(QStringLiteral("V1"));
    ui.TP1 = new QLabel(w1);
    ui.TP1->setObjectName(QStringLiteral("TP1"));
    ui.TP1->setScaledContents(true); // stretched over the preview, as the preview is
    ui.TP1->hide();
    ui.Fb1 = new QWidget(w1);
    ui.Fb1->setObjectName(QStringLiteral("Fb1"));
    ui.Fb1->hide();
    // Children of the strip's canvas, kept in its top right corner by the window.
    ui.按钮1 = button(ui.Fb1, "按钮1", "关", {0, 0, 24, 20});
    ui.按钮2 = button(ui.Fb1, "按钮2", "全", {0, 0, 24, 20});
}

} // namespace

void buildCaptureWindowUi(QWidget* window, CaptureWindowUi& ui)
{
    ui.w1 = new QFrame(window);
    ui.w1->setObjectName(QStringLiteral("w1"));
    ui.w2 = new QFrame(window);
    ui.w2->setObjectName(QStringLiteral("w2"));
    buildPicturePanel(ui.w1, ui);
    buildCommandPanel(ui.w2, ui);

    ui.picedit = new QMenu(window);
    ui.picedit->setObjectName(QStringLiteral("picedit"));
    ui.deleteAction = ui.picedit->addAction(QStringLiteral("删除当前照片"));
    ui.picedit->addSeparator();
    ui.convertAction = ui.picedit->addAction(QStringLiteral("照片格式转换"));
}

} // namespace orvalo
