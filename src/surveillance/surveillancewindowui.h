// The controls of SurveillanceWindow, created in code with their names as
// objectName. UI thread.
#pragma once

#include "surveillance/linelayout.h"

#include <QColor>
#include <QFrame>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orvalo {

class CaptureDevice;

// The framed pane of a camera line; its line colour shows selection and
// alarms.
class LinePane : public QFrame {
    Q_OBJECT
public:
    static constexpr int kBorder = 2;
    static QColor normalColour() { return {0, 128, 128}; }
    static QColor selectedColour() { return {255, 0, 0}; }
    static QColor flashColour1() { return {0, 255, 0}; }
    static QColor flashColour2() { return {255, 0, 255}; }

    explicit LinePane(QWidget* parent);
    QColor lineColour() const { return m_colour; }
    void setLineColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour = normalColour();
};

struct SurveillanceWindowUi {
    QFrame* w1 = nullptr;
    QFrame* w2 = nullptr;

    // Per line, index 0 = line 1.
    std::array<LinePane*, kLineCount> panes{};        // Wv1 ... Wv6
    std::array<CaptureDevice*, kLineCount> devices{}; // V1 ... V6
    std::array<QLabel*, kLineCount> names{};          // T1 ... T6
    std::array<QLabel*, kLineCount> recordingMarks{}; // T_1 ... T_6
    std::array<QLabel*, kLineCount> alarmMarks{};     // T_11 ... T_16
    std::array<QLabel*, kLineCount> clocks{};         // T11 ... T16
    std::array<QLabel*, kLineCount> notices{};        // why a line stopped; hidden
    std::array<QRadioButton*, kLineCount> radios{};   // 镜头1单选框 ...

    QPushButton* 置顶按钮 = nullptr;
    QPushButton* 摄像头数 = nullptr;
    QPushButton* 视频输入 = nullptr;
    QPushButton* 视频质量 = nullptr;
    QPushButton* 拍照按钮 = nullptr;
    QPushButton* 录像按钮 = nullptr;
    QPushButton* 报警按钮 = nullptr;
    QComboBox* 系统报警声 = nullptr;
    QLineEdit* 自定义报警声 = nullptr;
    QPushButton* 设置声音 = nullptr;
    QComboBox* 报警声间隔列表 = nullptr;
    QCheckBox* 静音 = nullptr;
};

// Creates every control of `window` in its place, with its initial text and
// state; the panes start hidden.
void buildSurveillanceWindowUi(QWidget* window, SurveillanceWindowUi& ui);

// Places the overlay of a pane (name, indicators, clock, radio) for its size.
void placePaneOverlay(SurveillanceWindowUi& ui, int line);

} // namespace orvalo
