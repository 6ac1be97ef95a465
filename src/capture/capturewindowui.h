// The controls of the capture window, created in code with their names,
// texts, places and initial states. Each named control carries its name as
// objectName. The widgets are owned by the window (Qt parents).
#pragma once

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace orvalo {

class CaptureDevice;

struct CaptureWindowUi {
    // Panels.
    QFrame* w1 = nullptr;
    QFrame* w2 = nullptr;
    // In w1.
    CaptureDevice* V1 = nullptr;
    QLabel* TP1 = nullptr;        // a shown photo, over the preview; hidden at start
    QWidget* Fb1 = nullptr;       // the thumbnail strip's canvas; hidden at start
    QPushButton* 按钮1 = nullptr; // "关", in Fb1
    QPushButton* 按钮2 = nullptr; // "全", in Fb1
    // In w2.
    QPushButton* 打开视频 = nullptr;
    QPushButton* 置顶 = nullptr;
    QComboBox* 组合框1 = nullptr;
    QPushButton* 画质调节 = nullptr;
    QPushButton* 压缩设置 = nullptr;
    QCheckBox* 是否限时 = nullptr;
    QLineEdit* 分 = nullptr;
    QLineEdit* 秒 = nullptr;
    QCheckBox* 是否连续 = nullptr;
    QPushButton* 启动开始录像 = nullptr;
    QPushButton* 查看录像 = nullptr;
    QLabel* 录像状态 = nullptr;
    QCheckBox* 拍照延时 = nullptr;
    QLineEdit* 延时秒 = nullptr;
    QCheckBox* 拍照连拍 = nullptr;
    QLineEdit* 连拍张 = nullptr;
    QLabel* 透8 = nullptr;
    QPushButton* 拍照 = nullptr;
    QCheckBox* 拍照音 = nullptr;
    QPushButton* 查看照片 = nullptr;
    // The photo menu "picedit" and its two commands.
    QMenu* picedit = nullptr;
    QAction* deleteAction = nullptr;  // "删除当前照片"
    QAction* convertAction = nullptr; // "照片格式转换"
};

// Creates every control on `window` (its panels first) in its initial state.
void buildCaptureWindowUi(QWidget* window, CaptureWindowUi& ui);

} // namespace orvalo
