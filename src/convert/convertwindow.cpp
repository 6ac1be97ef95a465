#include "convert/convertwindow.h"

#include "core/appstate.h"
#include "core/messagebox.h"
#include "core/textutil.h"
#include "skin/panelledwindow.h"
#include "skin/skinengine.h"
#include "skin/skinpanel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

namespace orvalo {

namespace {

const QString kCaption = QStringLiteral("提示");

struct FormatText {
    const char* entry;  // 组合框1
    const char* filter; // 通用对话框2
    const char* done;   // the message on success
};

const FormatText kFormats[] = {
    {"转换为JPG", "JPG图片(*.jpg)", "转换到JPG完成！"},
    {"转换为PNG", "PNG图片(*.png)", "转换到PNG完成！"},
    {"转换为BMP", "BMP图片(*.bmp)", "转换到BMP完成！"},
};

const FormatText& textOf(TargetFormat format)
{
    return kFormats[int(format)];
}

// The picture scaled down (never up) to fit `box`. Any thread.
QImage previewImage(const Picture& picture, const QSize& box)
{
    const QImage::Format format =
        picture.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const QImage view(picture.pixels.data(), picture.width, picture.height,
                      qsizetype(picture.rowBytes()), format);
    if (picture.width <= box.width() && picture.height <= box.height())
        return view.copy();
    return view.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString folderOf(const QString& path)
{
    return path.isEmpty() ? appState().photoFolder : QFileInfo(path).absolutePath();
}

} // namespace

TargetFormat ConvertWindow::formatOfEntry(int entry)
{
    return entry == 1 ? TargetFormat::Png : entry == 2 ? TargetFormat::Bmp : TargetFormat::Jpg;
}

ConvertWindow::ConvertWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ConvertWindow"));
    setWindowTitle(QStringLiteral("照片格式转换"));
    resize(509, 276);
    buildControls();
    skinWindow(owner);

    connect(m_open, &QPushButton::clicked, this, &ConvertWindow::openPicture);
    connect(m_convert, &QPushButton::clicked, this, &ConvertWindow::convert);
    connect(m_quality, &QSlider::valueChanged, this,
            [this](int value) { m_qualityText->setText(QString::number(value)); });

    if (!appState().currentPhotoPath.isEmpty())
        loadPreview(appState().currentPhotoPath);
}

ConvertWindow::~ConvertWindow()
{
    m_worker.stop();
}

ConvertWindow* ConvertWindow::openModal(QWidget* owner)
{
    auto* window = new ConvertWindow(owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    window->show();
    return window;
}

void ConvertWindow::buildControls()
{
    m_panelHost = new QGroupBox(this);
    m_panelHost->setObjectName(QStringLiteral("w1"));
    m_panelHost->setGeometry(14, 32, 481, 232);

    m_picture = new QLabel(m_panelHost);
    m_picture->setObjectName(QStringLiteral("图片框1"));
    m_picture->setGeometry(12, 14, 250, 204);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setWordWrap(true);
    m_picture->setFrameShape(QFrame::Box);

    m_open = new QPushButton(QStringLiteral("打开图片"), m_panelHost);
    m_open->setObjectName(QStringLiteral("打开图片"));
    m_open->setGeometry(282, 20, 88, 27);

    auto* formatLabel = new QLabel(QStringLiteral("格式："), m_panelHost);
    formatLabel->setObjectName(QStringLiteral("透2"));
    formatLabel->setGeometry(282, 68, 40, 18);
    m_format = new QComboBox(m_panelHost);
    m_format->setObjectName(QStringLiteral("组合框1"));
    m_format->setGeometry(322, 64, 140, 24);
    for (const FormatText& format : kFormats)
        m_format->addItem(QString::fromUtf8(format.entry));
    m_format->setCurrentIndex(0);

    auto* qualityLabel = new QLabel(QStringLiteral("质量："), m_panelHost);
    qualityLabel->setObjectName(QStringLiteral("透3"));
    qualityLabel->setGeometry(282, 108, 40, 18);
    m_quality = new QSlider(Qt::Horizontal, m_panelHost);
    m_quality->setObjectName(QStringLiteral("滑块条1"));
    m_quality->setGeometry(322, 104, 100, 24);
    m_quality->setRange(30, 100);
    m_quality->setValue(75);
    m_qualityText = new QLabel(QStringLiteral("75"), m_panelHost);
    m_qualityText->setObjectName(QStringLiteral("透4"));
    m_qualityText->setGeometry(430, 108, 32, 18);

    m_convert = new QPushButton(QStringLiteral("转换"), m_panelHost);
    m_convert->setObjectName(QStringLiteral("按钮1"));
    m_convert->setGeometry(322, 160, 88, 27);
}

void ConvertWindow::skinWindow(QWidget* owner)
{
    m_panel = skinFormWindow(this, owner, m_panelHost);
}

void ConvertWindow::openPicture()
{
    if (!m_openDialog) {
        m_openDialog = new QFileDialog(this);
        m_openDialog->setObjectName(QStringLiteral("通用对话框1"));
        m_openDialog->setAcceptMode(QFileDialog::AcceptOpen);
        m_openDialog->setFileMode(QFileDialog::ExistingFile);
        m_openDialog->setNameFilters({QStringLiteral("所有支持的图片(*.bmp *.jpg *.gif *.ico)"),
                                      QStringLiteral("BMP图片(*.bmp)"),
                                      QStringLiteral("JPG图片(*.jpg)")});
        // The answer comes through the event loop; the dialog is a child
        // and goes with the window.
        connect(m_openDialog, &QDialog::finished, this, [this](int answer) {
            if (answer != QDialog::Accepted || m_openDialog->selectedFiles().isEmpty())
                return;
            const QString path = m_openDialog->selectedFiles().constFirst();
            if (path.isEmpty())
                return;
            appState().currentPhotoPath = path;
            loadPreview(path);
        });
    }
    m_openDialog->setDirectory(folderOf(appState().currentPhotoPath));
    m_openDialog->open();
}

void ConvertWindow::convert()
{
    if (m_converting || m_format->currentIndex() < 0)
        return;
    const TargetFormat format = formatOfEntry(m_format->currentIndex());
    const QString source = appState().currentPhotoPath;
    if (source.isEmpty()) {
        openSkinnedMessageBox(this, QStringLiteral("请先点击“打开图片”，选择要转换的图片。"),
                              kCaption, kStyleOk);
        return;
    }
    askTarget(format, source);
}

// The save dialog, then the name with its extension; the conversion starts
// once the user has chosen, unless they give up or decline to replace a file
// that the added extension hits.
void ConvertWindow::askTarget(TargetFormat format, const QString& source)
{
    if (!m_saveDialog) {
        m_saveDialog = new QFileDialog(this);
        m_saveDialog->setObjectName(QStringLiteral("通用对话框2"));
        m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
        m_saveDialog->setFileMode(QFileDialog::AnyFile);
        connect(m_saveDialog, &QDialog::finished, this, [this](int answer) {
            if (answer != QDialog::Accepted || m_saveDialog->selectedFiles().isEmpty())
                return;
            targetChosen(m_askedFormat, m_askedSource, m_saveDialog->selectedFiles().constFirst());
        });
    }
    m_askedFormat = format;
    m_askedSource = source;
    m_saveDialog->setNameFilter(QString::fromUtf8(textOf(format).filter));
    m_saveDialog->setDefaultSuffix(targetExtension(format));
    m_saveDialog->setDirectory(folderOf(source));
    m_saveDialog->selectFile(QFileInfo(source).completeBaseName());
    m_saveDialog->open();
}

void ConvertWindow::targetChosen(TargetFormat format, const QString& source, const QString& chosen)
{
    const QString target = withTargetExtension(chosen, format);
    // The dialog asked about `chosen`; a name it did not see needs its own question.
    if (target == chosen || !QFileInfo::exists(target)) {
        startConversion(format, source, target);
        return;
    }
    openSkinnedMessageBox(
        this, QStringLiteral("“%1”已存在。\r\n要替换它吗？").arg(QDir::toNativeSeparators(target)),
        kCaption, kStyleYesNoQuestion, this, [this, format, source, target](int answer) {
            if (answer == AnswerYes && !m_converting)
                startConversion(format, source, target);
        });
}

void ConvertWindow::startConversion(TargetFormat format, const QString& source,
                                    const QString& target)
{
    setBusy(true);
    JpegSettings jpeg;
    jpeg.quality = m_quality->value();
    const std::atomic<bool>* cancel = m_worker.cancelFlag();
    m_worker.post([this, format, source, target, jpeg, cancel] {
        ConvertResult result;
        switch (format) {
        case TargetFormat::Jpg:
            result = ConvertToJpg(source, target, jpeg, cancel);
            break;
        case TargetFormat::Png:
            result = ConvertToPng(source, target, 24, cancel);
            break;
        case TargetFormat::Bmp:
            result = ConvertToBmp(source, target, cancel);
            break;
        }
        QMetaObject::invokeMethod(
            this, [this, format, target, result] { conversionDone(format, target, result); },
            Qt::QueuedConnection);
    });
}

void ConvertWindow::conversionDone(TargetFormat format, const QString& target,
                                   const ConvertResult& result)
{
    setBusy(false);
    if (result.code == kConvertCancelled)
        return;
    const QString text = result.ok() ? QString::fromUtf8(textOf(format).done)
                                     : QStringLiteral("转换失败：") + result.error.text;
    const int code = result.code;
    openSkinnedMessageBox(this, text, kCaption, kStyleOk, this,
                          [this, code, target](int) { emit conversionFinished(code, target); });
}

void ConvertWindow::loadPreview(const QString& path)
{
    const int request = ++m_previewRequest;
    const QSize box = m_picture->contentsRect().size();
    const std::atomic<bool>* cancel = m_worker.cancelFlag();
    m_worker.post([this, path, request, box, cancel] {
        Picture picture;
        const ConvertResult read = readPictureFile(path, picture, cancel);
        const QImage image = read.ok() ? previewImage(picture, box) : QImage();
        const QString failure = read.error.text;
        QMetaObject::invokeMethod(
            this, [this, request, image, failure] { previewLoaded(request, image, failure); },
            Qt::QueuedConnection);
    });
}

void ConvertWindow::previewLoaded(int request, const QImage& image, const QString& failure)
{
    if (request != m_previewRequest)
        return;
    if (image.isNull()) {
        m_picture->setPixmap(QPixmap());
        m_picture->setText(wrappableText(failure)); // a long file name wraps too
    } else {
        m_picture->setPixmap(QPixmap::fromImage(image));
    }
    emit previewFinished(!image.isNull());
}

void ConvertWindow::setBusy(bool busy)
{
    m_converting = busy;
    m_convert->setEnabled(!busy);
    m_open->setEnabled(!busy);
    m_format->setEnabled(!busy);
    m_quality->setEnabled(!busy);
    m_convert->setText(busy ? QStringLiteral("转换中…") : QStringLiteral("转换"));
}

} // namespace orvalo
