// ConvertWindow "照片格式转换": turns the current photo (AppState's
// currentPhotoPath, set by the capture window's photo menu or by "打开图片")
// into a JPG, PNG or BMP file.
//
// Threads. Widgets, dialogs and messages belong to the UI thread. Reading a
// picture for the preview and converting run on the window's ConvertWorker,
// one task after another; each task hands its result back with a queued
// call on the window, which Qt drops if the window is gone by then. Closing
// the window cancels a conversion or a preview (between its steps and
// inside the decoding of the picture) and waits for the task
// under way, so nothing outlives the window and no half file is left.
#pragma once

#include "convert/convertworker.h"
#include "convert/imageconverter.h"

#include <QDialog>
#include <QImage>

class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

namespace orvalo {

class SkinPanel;

class ConvertWindow : public QDialog {
    Q_OBJECT
public:
    // A window modal to `owner` (or to the whole program without one),
    // 509 x 276, skinned with the owner's background picture. Starts loading
    // the current photo for 图片框1.
    explicit ConvertWindow(QWidget* owner = nullptr);
    ~ConvertWindow() override;

    // Opens a window for `owner`, modal to it (to the whole program without
    // one), deleted when closed; returns at once. UI thread.
    static ConvertWindow* openModal(QWidget* owner);

    // The formats of 组合框1's entries, in their order.
    static TargetFormat formatOfEntry(int entry);

    bool converting() const { return m_converting; }

signals:
    // A preview load ended (shown or not).
    void previewFinished(bool shown);
    // A conversion ended, after its message was answered; `code` is the
    // converter's result code.
    void conversionFinished(int code, const QString& target);

private:
    void buildControls();
    void skinWindow(QWidget* owner);
    void openPicture();
    void convert();
    void askTarget(TargetFormat format, const QString& source);
    void targetChosen(TargetFormat format, const QString& source, const QString& chosen);
    void startConversion(TargetFormat format, const QString& source, const QString& target);
    void conversionDone(TargetFormat format, const QString& target, const ConvertResult& result);
    void loadPreview(const QString& path);
    void previewLoaded(int request, const QImage& image, const QString& failure);
    void setBusy(bool busy);

    QGroupBox* m_panelHost = nullptr;    // w1
    QLabel* m_picture = nullptr;         // 图片框1
    QPushButton* m_open = nullptr;       // 打开图片
    QComboBox* m_format = nullptr;       // 组合框1
    QSlider* m_quality = nullptr;        // 滑块条1
    QLabel* m_qualityText = nullptr;     // 透4
    QPushButton* m_convert = nullptr;    // 按钮1
    QFileDialog* m_openDialog = nullptr; // 通用对话框1, made on first use
    QFileDialog* m_saveDialog = nullptr; // 通用对话框2, made on first use
    SkinPanel* m_panel = nullptr;
    TargetFormat m_askedFormat{}; // what the save dialog is open for
    QString m_askedSource;

    int m_previewRequest = 0; // the latest load; older results are dropped
    bool m_converting = false;
    ConvertWorker m_worker; // last: stopped first, while the widgets still exist
};

} // namespace orvalo
