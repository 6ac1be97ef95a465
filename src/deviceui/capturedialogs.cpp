#include "deviceui/capturedialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>

namespace orvalo {

namespace {

QDialogButtonBox* addButtons(QDialog& dialog, QLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

// The names of the common controls in the user's words; others keep the
// driver's name.
QString controlName(const V4l2Control& c)
{
    switch (c.id) {
    case V4L2_CID_BRIGHTNESS:
        return QStringLiteral("亮度");
    case V4L2_CID_CONTRAST:
        return QStringLiteral("对比度");
    case V4L2_CID_SATURATION:
        return QStringLiteral("饱和度");
    case V4L2_CID_HUE:
        return QStringLiteral("色调");
    case V4L2_CID_AUTO_WHITE_BALANCE:
        return QStringLiteral("自动白平衡");
    case V4L2_CID_GAMMA:
        return QStringLiteral("伽马");
    case V4L2_CID_GAIN:
        return QStringLiteral("增益");
    case V4L2_CID_POWER_LINE_FREQUENCY:
        return QStringLiteral("电源频率（防闪烁）");
    case V4L2_CID_WHITE_BALANCE_TEMPERATURE:
        return QStringLiteral("白平衡色温");
    case V4L2_CID_SHARPNESS:
        return QStringLiteral("清晰度");
    case V4L2_CID_BACKLIGHT_COMPENSATION:
        return QStringLiteral("背光补偿");
    case V4L2_CID_EXPOSURE_AUTO:
        return QStringLiteral("曝光模式");
    case V4L2_CID_EXPOSURE_ABSOLUTE:
        return QStringLiteral("曝光时间");
    case V4L2_CID_EXPOSURE_AUTO_PRIORITY:
        return QStringLiteral("允许降低帧率以延长曝光");
    case V4L2_CID_FOCUS_AUTO:
        return QStringLiteral("自动对焦");
    case V4L2_CID_FOCUS_ABSOLUTE:
        return QStringLiteral("对焦");
    case V4L2_CID_ZOOM_ABSOLUTE:
        return QStringLiteral("缩放");
    case V4L2_CID_PAN_ABSOLUTE:
        return QStringLiteral("水平转动");
    case V4L2_CID_TILT_ABSOLUTE:
        return QStringLiteral("垂直转动");
    default:
        return c.name;
    }
}

// The items of the standard menus in the user's words (their indices mean
// the same on every camera); others keep the driver's names.
QString menuItemName(unsigned id, int index, const QString& driverName)
{
    if (id == V4L2_CID_POWER_LINE_FREQUENCY) {
        switch (index) {
        case V4L2_CID_POWER_LINE_FREQUENCY_DISABLED:
            return QStringLiteral("关闭");
        case V4L2_CID_POWER_LINE_FREQUENCY_50HZ:
            return QStringLiteral("50 Hz");
        case V4L2_CID_POWER_LINE_FREQUENCY_60HZ:
            return QStringLiteral("60 Hz");
        case V4L2_CID_POWER_LINE_FREQUENCY_AUTO:
            return QStringLiteral("自动");
        }
    } else if (id == V4L2_CID_EXPOSURE_AUTO) {
        switch (index) {
        case V4L2_EXPOSURE_AUTO:
            return QStringLiteral("自动");
        case V4L2_EXPOSURE_MANUAL:
            return QStringLiteral("手动");
        case V4L2_EXPOSURE_SHUTTER_PRIORITY:
            return QStringLiteral("快门优先");
        case V4L2_EXPOSURE_APERTURE_PRIORITY:
            return QStringLiteral("光圈优先");
        }
    }
    return driverName;
}

// The device's controls in the dialog, one row each. A change goes to the
// device at once; afterwards every row shows what the device holds (a value
// it clamped or refused, a control that became usable or not because its
// automatic partner changed), and a refusal is said below the rows.
class ControlRows : public QObject {
public:
    ControlRows(QDialog& dialog, QFormLayout* form, const QString& path)
        : QObject(&dialog), m_path(path)
    {
        Error error;
        const QList<V4l2Control> controls = v4l2Controls(path, &error, true);
        for (const V4l2Control& c : controls)
            addRow(dialog, form, c);
        m_message = new QLabel(&dialog);
        m_message->setObjectName(QStringLiteral("controlMessage"));
        m_message->setWordWrap(true);
        m_message->setStyleSheet(QStringLiteral("color: #c00000;"));
        form->addRow(m_message);
        if (error.failed())
            say(QStringLiteral("无法读取摄像头的参数：%1").arg(error.text));
        else
            m_message->hide();
    }

private:
    struct Row {
        V4l2Control control;
        QWidget* widget = nullptr;
    };

    void addRow(QDialog& dialog, QFormLayout* form, const V4l2Control& c)
    {
        const QString name = controlName(c);
        QWidget* widget = nullptr;
        const unsigned id = c.id;
        if (c.kind == V4l2Control::Boolean) {
            auto* box = new QCheckBox(&dialog);
            QObject::connect(box, &QCheckBox::toggled, this,
                             [this, id](bool on) { apply(id, on ? 1 : 0); });
            widget = box;
        } else if (c.kind == V4l2Control::Menu) {
            auto* combo = new QComboBox(&dialog);
            for (const auto& [index, item] : c.menuItems)
                combo->addItem(menuItemName(c.id, index, item), index);
            QObject::connect(combo, &QComboBox::currentIndexChanged, this,
                             [this, id, combo](int row) {
                                 if (row >= 0)
                                     apply(id, combo->itemData(row).toInt());
                             });
            widget = combo;
        } else {
            auto* slider = new QSlider(Qt::Horizontal, &dialog);
            slider->setRange(c.minimum, c.maximum);
            slider->setSingleStep(c.step);
            slider->setPageStep(std::max(c.step, (c.maximum - c.minimum) / 10));
            QObject::connect(slider, &QSlider::valueChanged, this,
                             [this, id](int value) { apply(id, value); });
            widget = slider;
        }
        widget->setObjectName(QStringLiteral("control-0x%1").arg(c.id, 8, 16, QLatin1Char('0')));
        widget->setAccessibleName(name);
        form->addRow(name + QStringLiteral("："), widget);
        m_rows.append({c, widget});
        show(m_rows.last());
    }

    // The row as the device has it, without sending anything back.
    static void show(Row& row)
    {
        const QSignalBlocker quiet(row.widget);
        const V4l2Control& c = row.control;
        if (auto* box = qobject_cast<QCheckBox*>(row.widget))
            box->setChecked(c.value != 0);
        else if (auto* combo = qobject_cast<QComboBox*>(row.widget))
            combo->setCurrentIndex(combo->findData(c.value));
        else if (auto* slider = qobject_cast<QSlider*>(row.widget))
            slider->setValue(c.value);
        row.widget->setEnabled(c.active);
        row.widget->setToolTip(c.active ? QString()
                                        : QStringLiteral("摄像头正在自动调节这一项，现在不能修改"));
    }

    void apply(unsigned id, int value)
    {
        Error error;
        if (setV4l2Control(m_path, id, value, &error)) {
            m_message->hide();
        } else {
            const Row* row = find(id);
            say(QStringLiteral("摄像头拒绝了“%1”的设置：%2。")
                    .arg(row ? controlName(row->control) : QString::number(id), error.text));
        }
        refresh();
    }

    // Every row again as the device has it now.
    void refresh()
    {
        Error error;
        const QList<V4l2Control> now = v4l2Controls(m_path, &error, true);
        if (error.failed()) {
            say(QStringLiteral("无法读取摄像头的参数：%1").arg(error.text));
            return;
        }
        for (Row& row : m_rows) {
            const auto it = std::find_if(now.begin(), now.end(), [&](const V4l2Control& c) {
                return c.id == row.control.id;
            });
            if (it == now.end())
                continue;
            row.control = *it;
            show(row);
        }
    }

    const Row* find(unsigned id) const
    {
        for (const Row& row : m_rows)
            if (row.control.id == id)
                return &row;
        return nullptr;
    }

    void say(const QString& text)
    {
        m_message->setText(text);
        m_message->show();
    }

    QString m_path;
    QList<Row> m_rows;
    QLabel* m_message = nullptr;
};

} // namespace

namespace {

// A dialog on the heap, a child of `parent` (modal to its window once
// opened), deleted once answered.
QDialog* heapDialog(QWidget* parent, const QString& title)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    return dialog;
}

} // namespace

QDialog* openSourceDialog(QWidget* parent, const QList<SourceSpec>& sources, int current,
                          const QString& devicePath,
                          std::function<void(std::optional<int>)> answered)
{
    QDialog* dialog = heapDialog(parent, QStringLiteral("视频源"));
    auto* layout = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto* list = new QComboBox(dialog);
    for (const SourceSpec& source : sources)
        list->addItem(source.name);
    list->setCurrentIndex(current - 1);
    form->addRow(QStringLiteral("视频源："), list);
    if (!devicePath.isEmpty())
        new ControlRows(*dialog, form, devicePath);
    addButtons(*dialog, layout);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [list, answered = std::move(answered)](int result) {
                         if (!answered)
                             return;
                         if (result != QDialog::Accepted || list->currentIndex() < 0)
                             answered(std::nullopt);
                         else
                             answered(list->currentIndex() + 1);
                     });
    dialog->open();
    return dialog;
}

QDialog* openFormatDialog(QWidget* parent, const QList<V4l2Format>& formats,
                          const FormatChoice& current,
                          std::function<void(std::optional<FormatChoice>)> answered)
{
    QDialog* dialog = heapDialog(parent, QStringLiteral("视频格式"));
    auto* layout = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto* sizes = new QComboBox(dialog);
    auto* rates = new QComboBox(dialog);
    // This control's own choice, else the mode the camera is in now (the
    // one remembered for it, when it took that).
    int selected = -1;
    for (int i = 0; i < formats.size(); ++i) {
        const V4l2Format& f = formats[i];
        sizes->addItem(QStringLiteral("%1 × %2  %3").arg(f.width).arg(f.height).arg(f.description),
                       i);
        if (current.pixelFormat.isEmpty()
                ? f.inUse && selected < 0
                : f.pixelFormat == current.pixelFormat && f.width == current.width &&
                      f.height == current.height)
            selected = i;
    }
    sizes->setCurrentIndex(selected >= 0 ? selected : 0);
    const double rateShown = current.pixelFormat.isEmpty()
                                 ? (selected >= 0 ? formats[selected].rateInUse : 0)
                                 : current.rate;
    // Runs again whenever another size is picked: it keeps its own copies.
    auto fillRates = [formats, rates, selected, rateShown](int row) {
        rates->clear();
        rates->addItem(QStringLiteral("默认"), 0.0);
        if (row < 0)
            return;
        for (double rate : formats[row].rates) {
            rates->addItem(QStringLiteral("%1 帧/秒").arg(rate, 0, 'g', 4), rate);
            if (row == selected && rateShown > 0 && std::abs(rate - rateShown) < 0.01)
                rates->setCurrentIndex(rates->count() - 1);
        }
    };
    fillRates(sizes->currentIndex());
    QObject::connect(sizes, &QComboBox::currentIndexChanged, dialog, fillRates);
    form->addRow(QStringLiteral("大小和像素格式："), sizes);
    form->addRow(QStringLiteral("帧率："), rates);
    addButtons(*dialog, layout);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [formats, sizes, rates, answered = std::move(answered)](int result) {
                         if (!answered)
                             return;
                         const int row = sizes->currentIndex();
                         if (result != QDialog::Accepted || row < 0 || row >= formats.size()) {
                             answered(std::nullopt);
                             return;
                         }
                         const V4l2Format& f = formats[row];
                         answered(FormatChoice{f.pixelFormat, f.width, f.height,
                                               rates->currentData().toDouble()});
                     });
    dialog->open();
    return dialog;
}

QDialog* openCompressionDialog(QWidget* parent, const std::vector<VideoCodecInfo>& codecs,
                               VideoCodecChoice current,
                               std::function<void(std::optional<VideoCodecChoice>)> answered)
{
    QDialog* dialog = heapDialog(parent, QStringLiteral("视频压缩"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("录像使用的压缩程序："), dialog));
    auto* list = new QListWidget(dialog);
    for (const VideoCodecInfo& info : codecs) {
        auto* item = new QListWidgetItem(QString::fromUtf8(info.displayName), list);
        item->setData(Qt::UserRole, int(info.choice));
        if (info.choice == current)
            list->setCurrentItem(item);
    }
    layout->addWidget(list);
    addButtons(*dialog, layout);
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
    QObject::connect(
        dialog, &QDialog::finished, dialog, [list, answered = std::move(answered)](int result) {
            if (!answered)
                return;
            if (result != QDialog::Accepted || !list->currentItem())
                answered(std::nullopt);
            else
                answered(VideoCodecChoice(list->currentItem()->data(Qt::UserRole).toInt()));
        });
    dialog->open();
    return dialog;
}

} // namespace orvalo
