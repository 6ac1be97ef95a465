#include "deviceui/capturedialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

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

// One row per V4L2 control; changes go to the device at once.
void addControls(QDialog& dialog, QFormLayout* form, const QString& path)
{
    Error error;
    const QList<V4l2Control> controls = v4l2Controls(path, &error);
    for (const V4l2Control& c : controls) {
        auto apply = [path, id = c.id](int value) { setV4l2Control(path, id, value, nullptr); };
        if (c.kind == V4l2Control::Boolean) {
            auto* box = new QCheckBox(&dialog);
            box->setChecked(c.value != 0);
            QObject::connect(box, &QCheckBox::toggled, &dialog,
                             [apply](bool on) { apply(on ? 1 : 0); });
            form->addRow(c.name, box);
        } else if (c.kind == V4l2Control::Menu) {
            auto* combo = new QComboBox(&dialog);
            for (const auto& [index, name] : c.menuItems) {
                combo->addItem(name, index);
                if (index == c.value)
                    combo->setCurrentIndex(combo->count() - 1);
            }
            QObject::connect(combo, &QComboBox::currentIndexChanged, &dialog,
                             [combo, apply](int row) { apply(combo->itemData(row).toInt()); });
            form->addRow(c.name, combo);
        } else {
            auto* slider = new QSlider(Qt::Horizontal, &dialog);
            slider->setRange(c.minimum, c.maximum);
            slider->setSingleStep(c.step);
            slider->setValue(c.value);
            QObject::connect(slider, &QSlider::valueChanged, &dialog, apply);
            form->addRow(c.name, slider);
        }
    }
}

} // namespace

std::optional<int> runSourceDialog(QWidget* parent, const QList<SourceSpec>& sources, int current,
                                   const QString& devicePath)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("视频源"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto* list = new QComboBox(&dialog);
    for (const SourceSpec& source : sources)
        list->addItem(source.name);
    list->setCurrentIndex(current - 1);
    form->addRow(QStringLiteral("视频源："), list);
    if (!devicePath.isEmpty())
        addControls(dialog, form, devicePath);
    addButtons(dialog, layout);
    if (dialog.exec() != QDialog::Accepted || list->currentIndex() < 0)
        return std::nullopt;
    return list->currentIndex() + 1;
}

std::optional<FormatChoice> runFormatDialog(QWidget* parent, const QList<V4l2Format>& formats,
                                            const FormatChoice& current)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("视频格式"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto* sizes = new QComboBox(&dialog);
    auto* rates = new QComboBox(&dialog);
    for (int i = 0; i < formats.size(); ++i) {
        const V4l2Format& f = formats[i];
        sizes->addItem(QStringLiteral("%1 × %2  %3").arg(f.width).arg(f.height).arg(f.description),
                       i);
        if (f.pixelFormat == current.pixelFormat && f.width == current.width &&
            f.height == current.height)
            sizes->setCurrentIndex(i);
    }
    auto fillRates = [&](int row) {
        rates->clear();
        rates->addItem(QStringLiteral("默认"), 0.0);
        if (row >= 0)
            for (double rate : formats[row].rates)
                rates->addItem(QStringLiteral("%1 帧/秒").arg(rate, 0, 'g', 4), rate);
    };
    fillRates(sizes->currentIndex());
    QObject::connect(sizes, &QComboBox::currentIndexChanged, &dialog, fillRates);
    form->addRow(QStringLiteral("大小和像素格式："), sizes);
    form->addRow(QStringLiteral("帧率："), rates);
    addButtons(dialog, layout);
    if (dialog.exec() != QDialog::Accepted || sizes->currentIndex() < 0)
        return std::nullopt;
    const V4l2Format& f = formats[sizes->currentIndex()];
    return FormatChoice{f.pixelFormat, f.width, f.height, rates->currentData().toDouble()};
}

std::optional<VideoCodecChoice> runCompressionDialog(QWidget* parent,
                                                     const std::vector<VideoCodecInfo>& codecs,
                                                     VideoCodecChoice current)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("视频压缩"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("录像使用的压缩程序："), &dialog));
    auto* list = new QListWidget(&dialog);
    for (const VideoCodecInfo& info : codecs) {
        auto* item = new QListWidgetItem(QString::fromUtf8(info.displayName), list);
        item->setData(Qt::UserRole, int(info.choice));
        if (info.choice == current)
            list->setCurrentItem(item);
    }
    layout->addWidget(list);
    addButtons(dialog, layout);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return std::nullopt;
    return VideoCodecChoice(list->currentItem()->data(Qt::UserRole).toInt());
}

} // namespace orvalo
