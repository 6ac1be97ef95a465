#include "surveillance/surveillancewindowui.h"

#include "deviceui/capturedevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace orvalo {

namespace {

constexpr int kColumnLeft = 10;
constexpr int kColumnWidth = 124;
constexpr int kRowHeight = 26;

QLabel* overlayLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 110); padding: 0 2px; }"));
    label->adjustSize();
    return label;
}

QLabel* indicator(QWidget* parent, const QString& name, const QString& picture)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(20, 20);
    label->setScaledContents(true);
    label->setPixmap(QPixmap(picture)); // a 32 x 32 picture shown at 20 x 20
    label->hide();
    return label;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, const QRect& place,
                    bool enabled)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setEnabled(enabled);
    return b;
}

QLabel* fixedLabel(QWidget* parent, const QString& text, const QPoint& at)
{
    auto* label = new QLabel(text, parent);
    label->move(at);
    label->adjustSize();
    return label;
}

void buildLine(QWidget* w1, SurveillanceWindowUi& ui, int line)
{
    const std::size_t i = std::size_t(line - 1);
    const QString n = QString::number(line);
    auto* pane = new LinePane(w1);
    pane->setObjectName(QStringLiteral("Wv") + n);
    pane->hide();
    ui.panes[i] = pane;
    auto* device = new CaptureDevice(pane);
    device->setObjectName(QStringLiteral("V") + n);
    ui.devices[i] = device;
    ui.names[i] = overlayLabel(pane, QStringLiteral("T") + n, QStringLiteral("---"));
    ui.recordingMarks[i] = indicator(pane, QStringLiteral("T_") + n,
                                     QStringLiteral(":/icons/surveillance-recording.jpg"));
    ui.alarmMarks[i] = indicator(pane, QStringLiteral("T_1") + n,
                                 QStringLiteral(":/icons/surveillance-alarm.jpg"));
    ui.clocks[i] = overlayLabel(pane, QStringLiteral("T1") + n, QStringLiteral("00:00:00"));
    ui.clocks[i]->hide();
    auto* notice = new QLabel(pane);
    notice->setObjectName(QStringLiteral("notice") + n);
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(160, 0, 0, 190); padding: 2px; }"));
    notice->hide();
    ui.notices[i] = notice;
    auto* radio = new QRadioButton(QStringLiteral("线路") + n, pane);
    radio->setObjectName(QStringLiteral("镜头%1单选框").arg(line));
    radio->setAutoExclusive(false); // the lines span several panes
    radio->setStyleSheet(QStringLiteral("QRadioButton { color: white; }"));
    radio->adjustSize();
    radio->hide();
    ui.radios[i] = radio;
    placePaneOverlay(ui, line);
}

void buildCommandColumn(QFrame* w2, SurveillanceWindowUi& ui)
{
    int y = 10;
    auto row = [&](int height = kRowHeight) {
        const QRect r(kColumnLeft, y, kColumnWidth, height);
        y += height + 6;
        return r;
    };
    ui.置顶按钮 = button(w2, QStringLiteral("置顶按钮"), QStringLiteral("置顶"), row(), true);
    ui.摄像头数 = button(w2, QStringLiteral("摄像头数"), QStringLiteral("1摄像头"), row(), true);
    const QRect pair = row();
    const int half = (kColumnWidth - 4) / 2;
    ui.视频输入 = button(w2, QStringLiteral("视频输入"), QStringLiteral("输入(1)"),
                         QRect(pair.left(), pair.top(), half, pair.height()), false);
    ui.视频质量 = button(w2, QStringLiteral("视频质量"), QStringLiteral("质量(1)"),
                         QRect(pair.left() + half + 4, pair.top(), half, pair.height()), false);
    ui.拍照按钮 = button(w2, QStringLiteral("拍照按钮"), QStringLiteral("拍照(1)"), row(), false);
    ui.录像按钮 =
        button(w2, QStringLiteral("录像按钮"), QStringLiteral("开始录像(1)"), row(), false);
    ui.报警按钮 =
        button(w2, QStringLiteral("报警按钮"), QStringLiteral("开启报警(1)"), row(), false);

    ui.静音 = new QCheckBox(QStringLiteral("关闭报警声"), w2);
    ui.静音->setObjectName(QStringLiteral("静音"));
    ui.静音->setGeometry(row(22));

    fixedLabel(w2, QStringLiteral("报警声："), QPoint(kColumnLeft, y));
    y += 20;
    ui.系统报警声 = new QComboBox(w2);
    ui.系统报警声->setObjectName(QStringLiteral("系统报警声"));
    for (int k = 1; k <= 4; ++k)
        ui.系统报警声->addItem(QStringLiteral("警声%1").arg(k));
    ui.系统报警声->setGeometry(row(24));
    ui.系统报警声->setEnabled(false);

    fixedLabel(w2, QStringLiteral("自定义报警声(Mp3)："), QPoint(kColumnLeft, y));
    y += 20;
    const QRect custom = row(24);
    ui.自定义报警声 = new QLineEdit(QStringLiteral("*"), w2);
    ui.自定义报警声->setObjectName(QStringLiteral("自定义报警声"));
    ui.自定义报警声->setGeometry(custom.left(), custom.top(), kColumnWidth - 48, custom.height());
    ui.自定义报警声->setEnabled(false);
    ui.设置声音 = button(w2, QStringLiteral("设置声音"), QStringLiteral("设置"),
                         QRect(custom.right() - 43, custom.top(), 44, custom.height()), false);

    fixedLabel(w2, QStringLiteral("警声间隔："), QPoint(kColumnLeft, y));
    y += 20;
    const QRect interval = row(24);
    ui.报警声间隔列表 = new QComboBox(w2);
    ui.报警声间隔列表->setObjectName(QStringLiteral("报警声间隔列表"));
    for (const char* item : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "15", "20"})
        ui.报警声间隔列表->addItem(QString::fromLatin1(item));
    ui.报警声间隔列表->setGeometry(interval.left(), interval.top(), 70, interval.height());
    ui.报警声间隔列表->setEnabled(false);
    fixedLabel(w2, QStringLiteral("秒"), QPoint(interval.left() + 76, interval.top() + 4));
}

} // namespace

LinePane::LinePane(QWidget* parent) : QFrame(parent) {}

void LinePane::setLineColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void LinePane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPen pen(m_colour, kBorder);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::black);
    painter.drawRect(
        QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0));
}

void placePaneOverlay(SurveillanceWindowUi& ui, int line)
{
    const std::size_t i = std::size_t(line - 1);
    const QSize size = ui.panes[i]->size();
    // Cameras stamp their date and time along the top of the picture: the
    // line's name, marks and clock go along the bottom, right of the radio
    // button, or on a row of their own above it when the pane is narrow.
    constexpr int kMargin = 6;
    const int rowWidth = ui.names[i]->width() + 4 + 46 + ui.clocks[i]->width();
    const int rowHeight = 20;
    ui.radios[i]->move(kMargin, std::max(size.height() - ui.radios[i]->height() - kMargin, 30));
    int x = size.width() - kMargin - rowWidth;
    int y = size.height() - kMargin - rowHeight;
    int above = ui.radios[i]->y(); // what the notice must stay above
    if (x < ui.radios[i]->geometry().right() + 8) {
        x = kMargin;
        y = ui.radios[i]->y() - rowHeight - 4;
        above = y;
    }
    ui.names[i]->move(x, y + 1);
    x += ui.names[i]->width() + 4;
    ui.recordingMarks[i]->move(x, y);
    ui.alarmMarks[i]->move(x + 22, y);
    ui.clocks[i]->move(x + 46, y + 1);
    // The notice spans the pane above the bottom rows.
    const int noticeWidth = std::max(size.width() - 2 * kMargin, 40);
    ui.notices[i]->setFixedWidth(noticeWidth);
    ui.notices[i]->adjustSize();
    ui.notices[i]->move(kMargin, std::max(above - ui.notices[i]->height() - 4, 28));
    for (QWidget* w :
         {static_cast<QWidget*>(ui.names[i]), static_cast<QWidget*>(ui.recordingMarks[i]),
          static_cast<QWidget*>(ui.alarmMarks[i]), static_cast<QWidget*>(ui.clocks[i]),
          static_cast<QWidget*>(ui.notices[i]), static_cast<QWidget*>(ui.radios[i])})
        w->raise();
}

void buildSurveillanceWindowUi(QWidget* window, SurveillanceWindowUi& ui)
{
    ui.w1 = new QFrame(window);
    ui.w1->setObjectName(QStringLiteral("w1"));
    ui.w2 = new QFrame(window);
    ui.w2->setObjectName(QStringLiteral("w2"));
    for (int line = 1; line <= kLineCount; ++line)
        buildLine(ui.w1, ui, line);
    buildCommandColumn(ui.w2, ui);
}

} // namespace orvalo
