// The controls of the playback window, created in code with their names,
// texts and initial states; each named control carries its name as
// objectName. The widgets are owned by the window (Qt parents); places and
// sizes come from layoutPlayback.
#pragma once

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class QWidget;

namespace orvalo {

class AviPlayer;
class FrameRecordView;
class PictureButton;

struct PlaybackWindowUi {
    // Panels.
    QFrame* w1 = nullptr;
    QFrame* w2 = nullptr;
    QFrame* w3 = nullptr;
    // In w1: the three views, one place.
    QLabel* T1 = nullptr;        // photos; hidden at start
    AviPlayer* G1 = nullptr;     // recordings
    FrameRecordView* V1 = nullptr; // frame stores; hidden at start
    QLabel* 时间显示 = nullptr;  // the date-time of the picture, at its foot
    // In w2.
    QLabel* 透明标签1 = nullptr;
    QRadioButton* D1 = nullptr;
    QRadioButton* D2 = nullptr;
    QRadioButton* D3 = nullptr;
    QListWidget* L1 = nullptr;       // the right button opens its menu and chooses nothing
    QPushButton* 保存按钮 = nullptr; // hidden at start
    QPushButton* 删除按钮 = nullptr; // disabled at start
    // In w3.
    PictureButton* 超级按钮1 = nullptr;
    QSlider* 播放条 = nullptr; // a JumpSlider: a click jumps there
    QLabel* 当前时间 = nullptr;
    QLabel* 快 = nullptr;
    QSlider* 播放速度 = nullptr;
    QLabel* 慢 = nullptr;
    // Timers.
    QTimer* 时钟1 = nullptr;    // follows G1
    QTimer* 播放时钟 = nullptr; // paces a frame store's play
    // L1's menu for frame stores.
    QMenu* storeMenu = nullptr;
    QAction* exportAction = nullptr; // "导出为视频文件..."
};

// Creates every control on `window` in its initial state.
void buildPlaybackWindowUi(QWidget* window, PlaybackWindowUi& ui);

} // namespace orvalo
