// SettingsWindow on a real Config.ini and a real autostart folder in a
// scratch directory: what it shows, what "保存配置" writes, the folder
// choosers, the skin controls, and how MainWindow opens it.
#include "app/mainwindow.h"
#include "app/settingswindow.h"
#include "convert/convertwindow.h"
#include "core/appstate.h"
#include "core/inifile.h"
#include "online/feedbackpanel.h"
#include "platform/autostart.h"
#include "skin/skinengine.h"
#include "support/dialogwaits.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace orvalo;
using namespace orvalo::test;

namespace {

const QString kMonitor = QStringLiteral("监控防盗");

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        AppState& state = appState();
        m_saved = {state.runDirectory, state.settingsPath,   state.photoFolder,
                   state.videoFolder,  state.hideIconOption, state.skinSetting};
        state.runDirectory = m_dir.path();
        state.settingsPath = m_dir.filePath("Config.ini");
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        write("存储路径", "Photo", m_dir.filePath("Photo"));
        write("存储路径", "Video", m_dir.filePath("Video"));
        write("监控防盗", "间隔", "30");
        write("监控防盗", "质量", "5");
        write("监控防盗", "空间", "600");
        write("隐藏图标", "On", "否");
        write("软件皮肤", "Skin", "255");
    }
    void TearDown() override
    {
        delete m_window.data();
        AppState& state = appState();
        state.runDirectory = m_saved[0];
        state.settingsPath = m_saved[1];
        state.photoFolder = m_saved[2];
        state.videoFolder = m_saved[3];
        state.hideIconOption = m_saved[4];
        state.skinSetting = m_saved[5];
        qunsetenv("XDG_CONFIG_HOME");
    }

    void write(const char* section, const char* key, const QString& value)
    {
        ASSERT_TRUE(iniWrite(appState().settingsPath, QString::fromUtf8(section),
                             QString::fromUtf8(key), value));
    }
    QString read(const char* section, const char* key, const QString& fallback = "(missing)")
    {
        return iniRead(appState().settingsPath, QString::fromUtf8(section), QString::fromUtf8(key),
                       fallback);
    }

    void open(QWidget* owner = nullptr, SettingsWindow::Hooks hooks = {})
    {
        delete m_window.data();
        m_window = new SettingsWindow(owner, std::move(hooks));
        m_window->show();
    }
    template <typename T> T* control(const char* name)
    {
        T* found = m_window->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Presses 保存配置 and answers the message (it opens from the event
    // loop); what it said.
    std::shared_ptr<AnsweredBox> save()
    {
        auto box = answerBox();
        control<QPushButton>("保存配置")->click();
        EXPECT_TRUE(waitUntil([&] { return box->answered; }, 30000));
        return box;
    }

    QTemporaryDir m_dir;
    SkinEngine m_engine;
    QStringList m_saved;
    QPointer<SettingsWindow> m_window;
};

TEST_F(SettingsWindowTest, LayoutLeavesTheRightHalfToFeedback)
{
    open();
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("系统配置"));
    EXPECT_EQ(m_window->size(), QSize(563, 329));
    auto* group = control<QGroupBox>("w1");
    EXPECT_EQ(group->geometry(), QRect(14, 32, 538, 288));
    EXPECT_EQ(control<QWidget>("外形框1")->geometry(), QRect(312, 20, 1, 250));
    QWidget* feedback = m_window->feedbackArea();
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->objectName(), QStringLiteral("反馈区"));
    EXPECT_EQ(feedback->parentWidget(), group);
    EXPECT_GE(feedback->geometry().left(), 313);
    // The right half is the feedback form's, and only its.
    const auto panels = feedback->findChildren<FeedbackPanel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(feedback->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    // Every settings control starts left of the divider.
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != feedback && child->objectName() != QStringLiteral("外形框1")) {
            EXPECT_LT(child->geometry().right(), 312) << child->objectName().toStdString();
        }
    }
    EXPECT_EQ(control<QCheckBox>("开机启动")->text(), QStringLiteral("系统启动时，同时启动Orvalo"));
    auto* rates = control<QComboBox>("录像质量");
    QStringList items;
    for (int i = 0; i < rates->count(); ++i)
        items << rates->itemText(i);
    EXPECT_EQ(items.join(','), QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,20,25,30"));
}

TEST_F(SettingsWindowTest, FieldsComeFromTheFile)
{
    open();
    EXPECT_EQ(control<QLineEdit>("P")->text(), m_dir.filePath("Photo"));
    EXPECT_EQ(control<QLineEdit>("V")->text(), m_dir.filePath("Video"));
    EXPECT_EQ(control<QLineEdit>("间隔")->text(), QStringLiteral("30"));
    EXPECT_EQ(control<QLineEdit>("空间")->text(), QStringLiteral("600"));
    EXPECT_EQ(control<QComboBox>("录像质量")->currentText(), QStringLiteral("5"));
    EXPECT_FALSE(control<QCheckBox>("最小化")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("开机启动")->isChecked());

    const struct {
        const char* quality; // nullptr: the key is missing
        const char* selected;
    } rates[] = {{"7", "7"}, {"20", "20"}, {"16", ""}, {"abc", ""}, {nullptr, "1"}};
    for (const auto& row : rates) {
        if (row.quality)
            write("监控防盗", "质量", QString::fromUtf8(row.quality));
        else
            ASSERT_TRUE(QFile::remove(appState().settingsPath));
        open();
        EXPECT_EQ(control<QComboBox>("录像质量")->currentText(), QString::fromUtf8(row.selected))
            << (row.quality ? row.quality : "missing");
    }
    // The file is gone now: boxes without a value are empty.
    EXPECT_TRUE(control<QLineEdit>("间隔")->text().isEmpty());
    EXPECT_TRUE(control<QLineEdit>("空间")->text().isEmpty());
    EXPECT_TRUE(control<QLineEdit>("P")->text().isEmpty());

    write("隐藏图标", "On", "是");
    ASSERT_TRUE(writeAutostartEntry("[Desktop Entry]\n"));
    open();
    EXPECT_TRUE(control<QCheckBox>("最小化")->isChecked());
    EXPECT_TRUE(control<QCheckBox>("开机启动")->isChecked());
}

// A value that cannot be saved is never dropped in silence: the message
// names the box and what it takes, the box gets the focus, the window stays
// open, and nothing at all is saved until every box is right.
TEST_F(SettingsWindowTest, SavingRules)
{
    const char* const kSegmentRange = "6 到 10080 之间的整数（分钟）";
    const char* const kFreeSpaceRange = "301 到 99999999 之间的整数（MB）";
    const struct {
        const char* segment;
        const char* freeSpace;
        const char* savedSegment; // nullptr: refused
        const char* savedFreeSpace;
        std::vector<const char*> says; // when refused: parts of the message
        const char* focused;           // when refused: the box with the focus
    } table[] = {
        {"6", "301", "6", "301", {}, nullptr},                   // just above the limits
        {"06", "0400", "06", "0400", {}, nullptr},               // as typed
        {" 45 ", "600", "45", "600", {}, nullptr},               // blanks around a number
        {"10080", "99999999", "10080", "99999999", {}, nullptr}, // the upper ends
        {"5", "600", nullptr, nullptr, {"“录像持续时间”填写的是“5”", kSegmentRange}, "间隔"},
        {"30", "300", nullptr, nullptr, {"“空间剩余大小”填写的是“300”", kFreeSpaceRange}, "空间"},
        {"abc", "600", nullptr, nullptr, {"“录像持续时间”", kSegmentRange}, "间隔"},
        {"6abc", "600", nullptr, nullptr, {"“6abc”", kSegmentRange}, "间隔"},
        {"-7", "600", nullptr, nullptr, {"“-7”", kSegmentRange}, "间隔"},
        {"10081", "600", nullptr, nullptr, {"“10081”", kSegmentRange}, "间隔"},
        {"30", "100000000", nullptr, nullptr, {"“100000000”", kFreeSpaceRange}, "空间"},
        {"", "600", nullptr, nullptr, {"“录像持续时间”没有填写", kSegmentRange}, "间隔"},
        // Both wrong: both named, the first one focused.
        {"5", "300", nullptr, nullptr, {"“录像持续时间”", "“空间剩余大小”"}, "间隔"},
    };
    appState().freeSpaceThreshold = 600;
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.segment) + " / " + row.freeSpace);
        write("监控防盗", "间隔", "30");
        write("监控防盗", "空间", "600");
        write("隐藏图标", "On", "否");
        open();
        control<QLineEdit>("间隔")->setText(QString::fromUtf8(row.segment));
        control<QLineEdit>("空间")->setText(QString::fromUtf8(row.freeSpace));
        control<QCheckBox>("最小化")->setChecked(true); // a valid edit beside them
        bool chooserOpened = false;
        auto chooser = whenShown<QFileDialog>(QString(), [&chooserOpened](QFileDialog* d) {
            chooserOpened = true;
            d->reject();
        });
        const auto box = save();
        EXPECT_EQ(box->caption, QStringLiteral("温馨提示："));
        if (row.savedSegment) {
            EXPECT_EQ(box->text, QStringLiteral("保存配置成功"));
            EXPECT_TRUE(waitUntil([&] { return !m_window || !m_window->isVisible(); }, 2000));
            EXPECT_EQ(read("监控防盗", "间隔"), QString::fromUtf8(row.savedSegment));
            EXPECT_EQ(read("监控防盗", "空间"), QString::fromUtf8(row.savedFreeSpace));
            EXPECT_EQ(read("隐藏图标", "On"), QStringLiteral("是"));
            EXPECT_EQ(appState().hideIconOption, QStringLiteral("是"));
            continue;
        }
        EXPECT_TRUE(box->text.contains(QStringLiteral("没有保存"))) << box->text.toStdString();
        for (const char* part : row.says)
            EXPECT_TRUE(box->text.contains(QString::fromUtf8(part))) << box->text.toStdString();
        EXPECT_FALSE(box->text.contains(QStringLiteral("保存配置成功")));
        QCoreApplication::processEvents();
        ASSERT_TRUE(m_window);
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_EQ(m_window->focusWidget(), control<QLineEdit>(row.focused));
        EXPECT_FALSE(chooserOpened);
        // Nothing saved, the valid edit included; the boxes keep what was typed.
        EXPECT_EQ(read("监控防盗", "间隔"), QStringLiteral("30"));
        EXPECT_EQ(read("监控防盗", "空间"), QStringLiteral("600"));
        EXPECT_EQ(read("隐藏图标", "On"), QStringLiteral("否"));
        EXPECT_EQ(control<QLineEdit>("间隔")->text(), QString::fromUtf8(row.segment));
    }
    // The threshold in force stays until the next start.
    EXPECT_EQ(appState().freeSpaceThreshold, 600);
}

TEST_F(SettingsWindowTest, ARefusedValueCorrectedSavesEverything)
{
    open();
    control<QLineEdit>("空间")->setText("300");
    control<QLineEdit>("间隔")->setText("45");
    auto refused = save();
    EXPECT_TRUE(refused->text.contains(QStringLiteral("空间剩余大小")));
    EXPECT_EQ(read("监控防盗", "间隔"), QStringLiteral("30"));
    control<QLineEdit>("空间")->setText("800");
    const auto box = save();
    EXPECT_EQ(box->text, QStringLiteral("保存配置成功"));
    EXPECT_EQ(read("监控防盗", "间隔"), QStringLiteral("45"));
    EXPECT_EQ(read("监控防盗", "空间"), QStringLiteral("800"));
}

TEST_F(SettingsWindowTest, FrameRateIsSavedAndHandedOn)
{
    std::vector<int> handed;
    SettingsWindow::Hooks hooks;
    hooks.frameRateChanged = [&handed](int rate) { handed.push_back(rate); };

    write("监控防盗", "质量", "16");
    open(nullptr, hooks);
    ASSERT_EQ(control<QComboBox>("录像质量")->currentIndex(), -1);
    save();
    EXPECT_EQ(read("监控防盗", "质量"), QStringLiteral("16"));
    EXPECT_TRUE(handed.empty());

    open(nullptr, hooks);
    control<QComboBox>("录像质量")->setCurrentIndex(control<QComboBox>("录像质量")->findText("20"));
    save();
    EXPECT_EQ(read("监控防盗", "质量"), QStringLiteral("20"));
    EXPECT_EQ(handed, std::vector<int>{20});
}

TEST_F(SettingsWindowTest, AutostartEntryWrittenOnceAndRemovedWhenUnticked)
{
    const QString entry = m_dir.filePath("config/autostart/Orvalo.desktop");
    ASSERT_EQ(autostartEntryPath(), entry);
    open();
    control<QCheckBox>("开机启动")->setChecked(true);
    save();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.contains("Exec=\"" + QCoreApplication::applicationFilePath() +
                              "\" \"--home\" \"" + m_dir.path() + "\"\n"))
        << text.toStdString();

    // Ticked again in the next opening: the entry is left as it is.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nName=kept\n");
    file.close();
    open();
    EXPECT_TRUE(control<QCheckBox>("开机启动")->isChecked());
    save();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[Desktop Entry]\nName=kept\n"));
    file.close();

    open();
    control<QCheckBox>("开机启动")->setChecked(false);
    save();
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(SettingsWindowTest, FolderChoosersOpenOnFocusAndCancelKeepsThePath)
{
    QDir().mkpath(m_dir.filePath("Chosen Photos"));
    QDir().mkpath(m_dir.filePath("Chosen Videos"));
    open();
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    const struct {
        const char* edit;
        const char* title;
        const char* folder;
    } rows[] = {{"P", "选择照片保存目录", "Chosen Photos"},
                {"V", "选择视频保存目录", "Chosen Videos"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.edit);
        auto* edit = control<QLineEdit>(row.edit);
        const QString before = edit->text();
        QString title;
        auto cancel = whenShown<QFileDialog>(QString(), [&title](QFileDialog* dialog) {
            title = dialog->windowTitle();
            dialog->reject();
        });
        control<QPushButton>("保存配置")->setFocus(Qt::OtherFocusReason);
        edit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitUntil([&] { return cancel->done(); }, 3000));
        EXPECT_EQ(title, QString::fromUtf8(row.title));
        EXPECT_EQ(edit->text(), before);
        // Back in the window, the focus returns to the box: no new chooser.
        bool reopened = false;
        auto again = whenShown<QFileDialog>(QString(), [&reopened](QFileDialog* dialog) {
            reopened = true;
            dialog->reject();
        });
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
        QCoreApplication::processEvents(); // the chooser would be queued by now
        EXPECT_FALSE(reopened);
        again.reset();

        auto choose = answerFileDialog(QString(), m_dir.filePath(row.folder));
        control<QPushButton>("保存配置")->setFocus(Qt::OtherFocusReason);
        edit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return choose->done(); }, 3000));
        EXPECT_EQ(edit->text(), m_dir.filePath(row.folder));
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    }
    save();
    EXPECT_EQ(read("存储路径", "Photo"), m_dir.filePath("Chosen Photos"));
    EXPECT_EQ(read("存储路径", "Video"), m_dir.filePath("Chosen Videos"));
    EXPECT_EQ(appState().photoFolder, m_dir.filePath("Chosen Photos") + '/');
    EXPECT_EQ(appState().videoFolder, m_dir.filePath("Chosen Videos") + '/');
}

// A folder box that cannot name a folder for the program's files is
// refused like a number out of range; a folder that does not exist yet is
// made when it is saved.
TEST_F(SettingsWindowTest, FoldersThatCannotBeUsedAreRefused)
{
    QFile file(m_dir.filePath("a file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const struct {
        const char* box;
        QString typed;
        const char* says;
    } table[] = {
        {"P", QString(), "“照片保存路径”没有填写"},
        {"V", QStringLiteral("  "), "“录像保存路径”没有填写"},
        {"P", QStringLiteral("Photos"), "“Photos”不是完整路径"},
        {"V", QStringLiteral("C:\\Orvalo\\Video"), "不是完整路径"},
        {"P", m_dir.filePath("a file/Photos"), "不是文件夹"},
    };
    appState().photoFolder = QStringLiteral("/kept/");
    for (const auto& row : table) {
        SCOPED_TRACE(row.typed.toStdString());
        open();
        control<QLineEdit>(row.box)->setText(row.typed);
        control<QCheckBox>("最小化")->setChecked(true);
        bool chooserOpened = false;
        auto chooser = whenShown<QFileDialog>(QString(), [&chooserOpened](QFileDialog* d) {
            chooserOpened = true;
            d->reject();
        });
        const auto box = save();
        EXPECT_TRUE(box->text.contains(QString::fromUtf8(row.says))) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains(QStringLiteral("以 / 开头的完整路径")));
        QCoreApplication::processEvents();
        ASSERT_TRUE(m_window);
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_EQ(m_window->focusWidget(), control<QLineEdit>(row.box));
        EXPECT_FALSE(chooserOpened); // focused, but not as the user's move
        EXPECT_EQ(read("存储路径", "Photo"), m_dir.filePath("Photo"));
        EXPECT_EQ(read("存储路径", "Video"), m_dir.filePath("Video"));
        EXPECT_EQ(appState().photoFolder, QStringLiteral("/kept/"));
        EXPECT_EQ(read("隐藏图标", "On"), QStringLiteral("否"));
    }

    // A new folder is made on saving.
    open();
    control<QLineEdit>("P")->setText(m_dir.filePath("new/Photos"));
    const auto box = save();
    EXPECT_EQ(box->text, QStringLiteral("保存配置成功"));
    EXPECT_TRUE(QFileInfo(m_dir.filePath("new/Photos")).isDir());
    EXPECT_EQ(read("存储路径", "Photo"), m_dir.filePath("new/Photos"));
    EXPECT_EQ(appState().photoFolder, m_dir.filePath("new/Photos") + '/');
    EXPECT_EQ(read("隐藏图标", "On"), QStringLiteral("否"));
}

TEST_F(SettingsWindowTest, AFileThatCannotBeWrittenIsNoSuccess)
{
    open();
    appState().settingsPath = QStringLiteral("/proc/self/Config.ini");
    control<QLineEdit>("间隔")->setText("45");
    const auto box = save();
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("保存配置失败"))) << box->text.toStdString();
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(SettingsWindowTest, SkinButtonsWriteAtOnce)
{
    int redraws = 0;
    SettingsWindow::Hooks hooks;
    hooks.skinChanged = [&redraws] { ++redraws; };
    open(nullptr, hooks);

    control<QPushButton>("按钮1")->click(); // 还原皮肤
    EXPECT_EQ(read("软件皮肤", "Skin"), QString());
    EXPECT_TRUE(appState().skinSetting.isEmpty());
    EXPECT_FALSE(m_engine.skinPicture().isEmpty());
    EXPECT_EQ(redraws, 1);

    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(qRgb(20, 120, 220));
    ASSERT_TRUE(picture.save(m_dir.filePath("skin.jpg"), "JPEG"));
    auto pick = answerFileDialog(QStringLiteral("通用对话框1"), m_dir.filePath("skin.jpg"));
    control<QPushButton>("按钮4")->click();
    ASSERT_TRUE(waitUntil([&] { return pick->done(); }, 30000));
    EXPECT_EQ(read("软件皮肤", "Skin"), m_dir.filePath("skin.jpg"));
    EXPECT_EQ(redraws, 2);

    // Not a picture: said so, and the setting stays.
    QFile notes(m_dir.filePath("notes.jpg"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("no picture");
    notes.close();
    auto refuse = answerFileDialog(QStringLiteral("通用对话框1"), m_dir.filePath("notes.jpg"));
    auto box = answerBox();
    control<QPushButton>("按钮4")->click();
    ASSERT_TRUE(waitUntil([&] { return box->answered; }, 30000));
    EXPECT_TRUE(box->text.contains(QStringLiteral("notes.jpg")));
    EXPECT_EQ(read("软件皮肤", "Skin"), m_dir.filePath("skin.jpg"));
    EXPECT_EQ(redraws, 2);

    // A cancelled choice changes nothing.
    auto cancel = answerFileDialog(QStringLiteral("通用对话框1"), QString());
    control<QPushButton>("按钮4")->click();
    EXPECT_TRUE(waitUntil([&] { return cancel->done(); }, 30000));
    EXPECT_EQ(redraws, 2);
}

TEST_F(SettingsWindowTest, ColourChoiceIsSavedAndRepaintsMainWindow)
{
    QFile picture(QStringLiteral(":/skin/default.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    SkinOptions start;
    start.pictureBytes = picture.readAll();
    start.accent = -1;
    start.pictureMode = Stretched;
    m_engine.SetSkin(start);
    MainWindow main;
    m_engine.SkinWindow(&main);
    main.show();
    const QPoint spots[] = {{100, 170}, {10, 100}, {250, 165}};
    const QColor chosen(10, 200, 30);
    for (const QPoint& spot : spots)
        ASSERT_NE(main.grab().toImage().pixelColor(spot), chosen);

    open(&main);
    auto dialog = whenShown<QColorDialog>(QStringLiteral("颜色对话框"), [&](QColorDialog* d) {
        d->setCurrentColor(chosen);
        d->accept();
    });
    QTest::mouseClick(control<QWidget>("颜色选择器1"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog->done(); }, 30000));
    EXPECT_EQ(read("软件皮肤", "Skin"), QStringLiteral("2017290")); // 0x1EC80A: red in the low byte
    EXPECT_EQ(appState().skinSetting, QStringLiteral("2017290"));
    const QImage after = main.grab().toImage();
    for (const QPoint& spot : spots)
        EXPECT_EQ(after.pixelColor(spot), chosen) << spot.x() << "," << spot.y();
}

TEST_F(SettingsWindowTest, MainWindowOpensItAndTheConversionWindow)
{
    MainWindow main;
    QWidget* owner = nullptr;
    bool modal = false;
    auto settings = whenShown<SettingsWindow>(QString(), [&](SettingsWindow* window) {
        owner = window->parentWidget();
        modal = window->isModal() || window->windowModality() != Qt::NonModal;
        window->close();
    });
    main.OpenFunctionWindow(4);
    ASSERT_TRUE(waitUntil([&] { return settings->done(); }, 30000));
    EXPECT_EQ(owner, &main);
    EXPECT_TRUE(modal);

    // The tray's 图片转换: modal, without owner.
    QWidget* convertOwner = &main;
    Qt::WindowModality modality = Qt::NonModal;
    auto convert = whenShown<ConvertWindow>(QString(), [&](ConvertWindow* window) {
        convertOwner = window->parentWidget();
        modality = window->windowModality();
        window->close();
    });
    QAction* item = nullptr;
    for (QAction* action : main.trayMenu()->actions())
        if (action->text() == QStringLiteral("图片转换"))
            item = action;
    ASSERT_NE(item, nullptr);
    item->trigger();
    ASSERT_TRUE(waitUntil([&] { return convert->done(); }, 30000));
    EXPECT_EQ(convertOwner, nullptr);
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

} // namespace
