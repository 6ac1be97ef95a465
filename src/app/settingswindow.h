// SettingsWindow "系统配置": autostart, the hide-icon option, the photo and
// video folders, the surveillance recording length, free-space threshold and
// frame rate, and the skin. The fields are saved by "保存配置", all of them
// and only when every box holds a value that may be saved (otherwise the
// window says which box and what it takes, and stays open); the skin
// controls write at once. "远程查看" opens the remote view's section,
// which saves and switches by itself (remoteviewpanel.h). The right half
// of the group box, beyond the divider, is left to the feedback panel
// (feedbackArea()).
//
// Everything runs on the UI thread; the file writes are a few bytes of
// Config.ini and one small desktop entry.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace orvalo {

class SkinPanel;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    // What the window tells the rest of the program.
    struct Hooks {
        std::function<void()> skinChanged;         // after every skin change
        std::function<void(int)> frameRateChanged; // a saved frame rate (frames per second)
    };

    // A window modal to `owner` (MainWindow), 563 x 329, skinned with the
    // owner's background picture, its fields filled from Config.ini.
    explicit SettingsWindow(QWidget* owner = nullptr, Hooks hooks = {});
    ~SettingsWindow() override;

    // The empty container right of the divider (object name "反馈区"),
    // covering the group box's right part from x = 306: the feedback panel
    // goes in here. Its top-left corner is (306, 0) within w1.
    QWidget* feedbackArea() const { return m_feedbackArea; }

    // The handlers, callable directly.
    void save();                             // 保存配置
    void choosePictureSkin();                // 按钮4
    void restoreSkin();                      // 按钮1
    void colourChosen(const QColor& colour); // 颜色选择器1
    void openRemoteView();                   // 远程查看: the remote view's section

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildFolderAndRecordingFields();
    void buildSkinControls();
    void skinWindow(QWidget* owner);
    void fillFromFile();
    void chooseFolder(QLineEdit* edit, const QString& title);
    bool saveAutostart();
    // Says which boxes hold values that cannot be saved and focuses the
    // first; false when every box may be saved.
    bool refuseInvalidFields();
    void skinWasChanged(const QString& setting);
    // The picture chosen with 按钮4 becomes the skin, when it is a picture.
    void usePictureSkin(const QString& path);

    Hooks m_hooks;
    QGroupBox* m_group = nullptr;          // w1
    QCheckBox* m_autostart = nullptr;      // 开机启动
    QCheckBox* m_hideIcon = nullptr;       // 最小化
    QLineEdit* m_photoFolder = nullptr;    // P
    QLineEdit* m_videoFolder = nullptr;    // V
    QLineEdit* m_segmentMinutes = nullptr; // 间隔
    QLineEdit* m_freeSpace = nullptr;      // 空间
    QComboBox* m_frameRate = nullptr;      // 录像质量
    QPushButton* m_save = nullptr;         // 保存配置
    QWidget* m_colour = nullptr;           // 颜色选择器1
    QWidget* m_feedbackArea = nullptr;     // 反馈区
    SkinPanel* m_panel = nullptr;
    bool m_choosingFolder = false; // a folder chooser is open
};

} // namespace orvalo
