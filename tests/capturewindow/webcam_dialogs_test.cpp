// The camera's own dialogs through the real windows, on the test camera:
// the controls it offers (listed, set, refused) in the source dialog of the
// capture window, and its modes in the format dialog of a surveillance line
// (listed, the remembered one preselected, a new one reaching the camera).
#include "support/testcamera/testcamerachild.h"
#include "webcamtesting.h"

#include "core/appstate.h"
#include "device/v4l2mode.h"
#include "deviceui/capturedevice.h"
#include "support/dialogs.h"
#include "support/scratchhome.h"
#include "support/testwaits.h"
#include "surveillance/surveillancewindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace orvalo;
using namespace orvalo::test;

namespace {

// Hands the next modal dialog (not a message box) to `look` from the event
// loop, as soon as it shows; `look` answers it. The flag is set once done.
std::shared_ptr<bool> onNextDialog(std::function<void(QDialog*)> look)
{
    auto done = std::make_shared<bool>(false);
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, look, done] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || qobject_cast<QMessageBox*>(dialog))
            return;
        poll->deleteLater();
        look(dialog);
        *done = true;
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start(20);
    return done;
}

// The control rows of a dialog, in order.
QList<QWidget*> controlRows(QDialog* dialog)
{
    QList<QWidget*> rows;
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (w->objectName().startsWith("control-"))
            rows.append(w);
    return rows;
}

QWidget* controlRow(QDialog* dialog, const QString& name)
{
    for (QWidget* w : controlRows(dialog))
        if (w->accessibleName() == name)
            return w;
    return nullptr;
}

// What a row shows: a slider's or check box's value, a menu's item data.
int rowValue(QWidget* row)
{
    if (auto* slider = qobject_cast<QSlider*>(row))
        return slider->value();
    if (auto* box = qobject_cast<QCheckBox*>(row))
        return box->isChecked() ? 1 : 0;
    if (auto* combo = qobject_cast<QComboBox*>(row))
        return combo->currentData().toInt();
    return -1000;
}

// Moves a row to `value` the way the user would.
void setRow(QWidget* row, int value)
{
    if (auto* slider = qobject_cast<QSlider*>(row))
        slider->setValue(value);
    else if (auto* box = qobject_cast<QCheckBox*>(row))
        box->setChecked(value != 0);
    else if (auto* combo = qobject_cast<QComboBox*>(row))
        combo->setCurrentIndex(combo->findData(value));
}

QStringList items(const QComboBox* combo)
{
    QStringList texts;
    const int count = combo ? combo->count() : 0;
    for (int i = 0; i < count; ++i)
        texts.append(combo->itemText(i));
    return texts;
}

} // namespace

// The source dialog of the capture window lists the controls the camera
// offers, in the user's words, with the ones it is adjusting by itself
// greyed out; each change reaches the camera, one it refuses is said in the
// dialog and the row goes back to what the camera holds.
TESTCAMERA_TEST(WebcamDialogs, ControlsDialogShowsAndSetsTheCameraControls)
{
    rig.setFaults("video40 refuse contrast ERANGE\n");
    CameraWindow window;
    ASSERT_TRUE(window.previewRuns()) << window.status().toStdString();

    struct Setting {
        QString row;
        int value;
        QString logged;
        QString enables; // a row that becomes usable by this setting
    };
    const QList<Setting> settings = {
        {"亮度", 10, "video40 s_ctrl brightness 10", {}},
        {"电源频率（防闪烁）", 2, "video40 s_ctrl power_line_frequency 2", {}},
        {"自动白平衡", 0, "video40 s_ctrl white_balance_automatic 0", "白平衡色温"},
        {"白平衡色温", 5000, "video40 s_ctrl white_balance_temperature 5000", {}},
        {"曝光模式", 1, "video40 s_ctrl auto_exposure 1", "曝光时间"},
    };

    QStringList names, greyed, powerItems, exposureItems;
    QList<int> brightness;
    QString refusal;
    int contrastAfterRefusal = -1;
    bool messageHiddenAtFirst = false;
    auto done = onNextDialog([&](QDialog* dialog) {
        for (QWidget* row : controlRows(dialog)) {
            names.append(row->accessibleName());
            if (!row->isEnabled())
                greyed.append(row->accessibleName());
        }
        if (auto* slider = qobject_cast<QSlider*>(controlRow(dialog, "亮度")))
            brightness = {slider->minimum(), slider->maximum(), slider->value()};
        powerItems = items(qobject_cast<QComboBox*>(controlRow(dialog, "电源频率（防闪烁）")));
        exposureItems = items(qobject_cast<QComboBox*>(controlRow(dialog, "曝光模式")));
        auto* message = dialog->findChild<QLabel*>("controlMessage");
        messageHiddenAtFirst = message && message->isHidden();

        for (const Setting& s : settings) {
            SCOPED_TRACE(s.row.toStdString());
            QWidget* row = controlRow(dialog, s.row);
            if (!row) {
                ADD_FAILURE() << "no row";
                continue;
            }
            if (!s.enables.isEmpty()) {
                EXPECT_FALSE(controlRow(dialog, s.enables)->isEnabled());
            }
            setRow(row, s.value);
            EXPECT_TRUE(rig.log().contains(s.logged)) << rig.log().join('\n').toStdString();
            EXPECT_EQ(rowValue(row), s.value);
            if (!s.enables.isEmpty()) {
                EXPECT_TRUE(controlRow(dialog, s.enables)->isEnabled());
            }
            EXPECT_TRUE(message && message->isHidden()) << message->text().toStdString();
        }

        QWidget* contrast = controlRow(dialog, "对比度");
        if (!contrast || !message)
            return;
        setRow(contrast, 50);
        refusal = message->isHidden() ? QString() : message->text();
        contrastAfterRefusal = rowValue(contrast);
    });
    window.ui().画质调节->click();
    ASSERT_TRUE(waitUntil([&] { return *done; }, 20000));

    EXPECT_EQ(names, QStringList({"亮度", "对比度", "饱和度", "自动白平衡", "电源频率（防闪烁）",
                                  "白平衡色温", "曝光模式", "曝光时间"}));
    // White balance and exposure are automatic: their manual values wait.
    EXPECT_EQ(greyed, QStringList({"白平衡色温", "曝光时间"}));
    EXPECT_EQ(brightness, QList<int>({-64, 64, 0}));
    EXPECT_EQ(powerItems, QStringList({"关闭", "50 Hz", "60 Hz"}));
    EXPECT_EQ(exposureItems, QStringList({"手动", "光圈优先"})); // the items it has
    EXPECT_TRUE(messageHiddenAtFirst);

    EXPECT_TRUE(rig.log().contains("video40 s_ctrl contrast 50 refused"))
        << rig.log().join('\n').toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("对比度"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("数值超出摄像头允许的范围")))
        << refusal.toStdString();
    EXPECT_EQ(contrastAfterRefusal, 32); // what the camera still holds

    // The camera keeps the settings after the dialog; the picture ran on.
    EXPECT_EQ(window.ui().V1->DeviceName(), QStringLiteral("USB 2.0 Camera"));
    EXPECT_TRUE(window.previewRuns());
    EXPECT_TRUE(window.close());
}

// The format dialog of a surveillance line lists the camera's sizes, pixel
// formats and rates, starts on the mode remembered for that camera (or the
// one it runs in), and a new choice reaches the camera.
TESTCAMERA_TEST(WebcamDialogs, FormatDialogShowsTheCameraModes)
{
    qunsetenv("ORVALO_SOURCES");
    ScratchHome home;
    ASSERT_FALSE(rememberFormat(formatMemoryPath(appState().settingsPath),
                                "USB 2.0 Camera@usb-0000:00:14.0-1", {"mjpeg", 1920, 1080, 30})
                     .failed());
    auto* window = new SurveillanceWindow;
    QPointer<SurveillanceWindow> alive(window);
    window->show();
    window->ui().摄像头数->click(); // line 1: the USB camera
    ASSERT_TRUE(rig.waitForLog("video40 streamon MJPG 1920x1080 30"))
        << rig.log().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return !window->AddingCamera(); }, 20000));
    // line 2: the YUYV camera
    ASSERT_TRUE(answerDialogOf(3, [&] { window->ui().摄像头数->click(); }));
    ASSERT_TRUE(rig.waitForLog("video42 streamon YUYV 640x480 30"))
        << rig.log().join('\n').toStdString();

    struct Case {
        int line;
        QStringList sizes; // in list order
        int selected;
        QStringList rates;
        QString rateSelected;
        int pick;
        QString pickRate;
        QStringList logged;
    };
    const QList<Case> cases = {
        {1,
         {"640 × 480  YUYV 4:2:2", "1280 × 720  YUYV 4:2:2", "1280 × 720  Motion-JPEG",
          "1920 × 1080  Motion-JPEG"},
         3, // remembered
         {"默认", "30 帧/秒"},
         "30 帧/秒",
         1,
         "10 帧/秒",
         {"video40 s_fmt YUYV 1280x720", "video40 s_parm 10", "video40 streamon YUYV 1280x720 10"}},
        {2,
         {"640 × 480  YUYV 4:2:2", "320 × 240  YUYV 4:2:2"},
         0, // the mode it runs in
         {"默认", "30 帧/秒", "15 帧/秒"},
         "30 帧/秒",
         0,
         "15 帧/秒",
         {"video42 s_parm 15", "video42 streamon YUYV 640x480 15"}},
    };
    {
        // OK on the mode the camera runs in changes nothing: no new
        // connection, which would cut the line's recording in two.
        window->ui().radios[1]->click();
        CaptureDevice* pane = window->ui().devices[1];
        ASSERT_TRUE(waitUntil(
            [&] { return pane->sourceState() == CaptureDevice::SourceState::Running; }, 20000))
            << pane->statusText().toStdString();
        QSignalSpy changed(pane, &CaptureDevice::sourceChanged);
        auto done = onNextDialog([](QDialog* dialog) { dialog->accept(); });
        window->ui().视频质量->click();
        ASSERT_TRUE(waitUntil([&] { return *done; }, 20000));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(pane->sourceState(), CaptureDevice::SourceState::Running);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        window->ui().radios[std::size_t(c.line - 1)]->click();
        ASSERT_EQ(window->SelectedLine(), c.line);
        QString title;
        QStringList sizes, rates;
        int selected = -1;
        QString rateSelected;
        auto done = onNextDialog([&](QDialog* dialog) {
            title = dialog->windowTitle();
            const QList<QComboBox*> combos = dialog->findChildren<QComboBox*>();
            if (combos.size() != 2)
                return;
            sizes = items(combos[0]);
            selected = combos[0]->currentIndex();
            rates = items(combos[1]);
            rateSelected = combos[1]->currentText();
            combos[0]->setCurrentIndex(c.pick);
            combos[1]->setCurrentIndex(combos[1]->findText(c.pickRate));
            dialog->accept();
        });
        window->ui().视频质量->click();
        ASSERT_TRUE(waitUntil([&] { return *done; }, 20000));
        EXPECT_EQ(title, QStringLiteral("视频格式"));
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(rates, c.rates);
        EXPECT_EQ(rateSelected, c.rateSelected);
        for (const QString& line : c.logged)
            EXPECT_TRUE(rig.waitForLog(line)) << line.toStdString() << "\n"
                                              << rig.log().join('\n').toStdString();
        CaptureDevice* pane = window->ui().devices[std::size_t(c.line - 1)];
        EXPECT_TRUE(waitUntil(
            [&] { return pane->sourceState() == CaptureDevice::SourceState::Running; }, 20000))
            << pane->statusText().toStdString();
    }
    window->close();
    delete alive.data();
}
