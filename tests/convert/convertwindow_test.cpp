// ConvertWindow driven like a user: the current photo, the open and save
// dialogs, the slider, the messages, and the capture window's photo menu.
#include "capture/capturewindow.h"
#include "convert/convertwindow.h"
#include "core/appstate.h"
#include "skin/skinengine.h"
#include "skin/thumbnaillist.h"
#include "support/dialogwaits.h"
#include "testimages.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ConvertWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = {appState().photoFolder, appState().currentPhotoPath};
        appState().photoFolder = m_dir.path() + '/';
        m_picture = patternImage(120, 90);
        ASSERT_TRUE(m_picture.save(path("photo.png"), "PNG"));
    }
    void TearDown() override
    {
        delete m_window.data();
        appState().photoFolder = m_saved[0];
        appState().currentPhotoPath = m_saved[1];
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A window on the given current photo, shown, its preview loaded.
    void openWindow(const QString& currentPhoto)
    {
        appState().currentPhotoPath = currentPhoto;
        m_window = new ConvertWindow(nullptr);
        QSignalSpy preview(m_window.data(), &ConvertWindow::previewFinished);
        m_window->show();
        if (!currentPhoto.isEmpty()) {
            ASSERT_TRUE(preview.count() || preview.wait(5000));
        }
    }
    template <typename T> T* control(const char* name)
    {
        return m_window->findChild<T*>(QString::fromUtf8(name));
    }
    // Presses 转换, saves as `name`, answers the message; the code it ended with.
    int convertAs(const QString& name, std::shared_ptr<AnsweredBox>* box = nullptr,
                  QStringList* filters = nullptr)
    {
        QSignalSpy finished(m_window.data(), &ConvertWindow::conversionFinished);
        auto dialog = answerFileDialog(QStringLiteral("通用对话框2"), name, filters);
        auto answered = answerBox();
        control<QPushButton>("按钮1")->click();
        if (box)
            *box = answered;
        if (!finished.count() && !finished.wait(10000))
            return 0;
        return finished.first().first().toInt();
    }

    QTemporaryDir m_dir;
    SkinEngine m_engine;
    QImage m_picture;
    QStringList m_saved;
    QPointer<ConvertWindow> m_window;
};

TEST_F(ConvertWindowTest, OpensOnTheCurrentPhotoOrEmpty)
{
    openWindow(QString());
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("照片格式转换"));
    EXPECT_EQ(m_window->size(), QSize(509, 276));
    EXPECT_TRUE(control<QLabel>("图片框1")->pixmap().isNull());
    auto* formats = control<QComboBox>("组合框1");
    ASSERT_EQ(formats->count(), 3);
    EXPECT_EQ(formats->itemText(0), QStringLiteral("转换为JPG"));
    EXPECT_EQ(formats->itemText(1), QStringLiteral("转换为PNG"));
    EXPECT_EQ(formats->itemText(2), QStringLiteral("转换为BMP"));
    auto* slider = control<QSlider>("滑块条1");
    EXPECT_EQ(slider->minimum(), 30);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->value(), 75);
    EXPECT_EQ(control<QLabel>("透4")->text(), QStringLiteral("75"));
    delete m_window.data();

    openWindow(path("photo.png"));
    const QPixmap shown = control<QLabel>("图片框1")->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), m_picture.size());
}

TEST_F(ConvertWindowTest, SliderSetsTheJpgQuality)
{
    openWindow(path("photo.png"));
    control<QSlider>("滑块条1")->setValue(30);
    EXPECT_EQ(control<QLabel>("透4")->text(), QStringLiteral("30"));
    std::shared_ptr<AnsweredBox> box;
    ASSERT_EQ(convertAs(path("a"), &box), kConvertOk);
    EXPECT_EQ(box->caption, QStringLiteral("提示"));
    EXPECT_EQ(box->text, QStringLiteral("转换到JPG完成！"));
    const JpegTables written = readJpegTables(readAll(path("a.jpg")));
    EXPECT_EQ(written.quantisation, libjpegDefaults(30).quantisation);
    EXPECT_EQ(written.components, 3);
}

TEST_F(ConvertWindowTest, TargetNamesFormatsAndMessages)
{
    openWindow(path("photo.png"));
    const struct {
        int entry;
        const char* typed;
        const char* written;
        const char* filter;
        const char* message;
    } table[] = {
        {0, "a", "a.jpg", "JPG图片(*.jpg)", "转换到JPG完成！"},
        {0, "b.jpg", "b.jpg", "JPG图片(*.jpg)", "转换到JPG完成！"},
        {1, "c", "c.png", "PNG图片(*.png)", "转换到PNG完成！"},
        {2, "d.BMP", "d.BMP", "BMP图片(*.bmp)", "转换到BMP完成！"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.typed);
        control<QComboBox>("组合框1")->setCurrentIndex(row.entry);
        std::shared_ptr<AnsweredBox> box;
        QStringList filters;
        ASSERT_EQ(convertAs(path(row.typed), &box, &filters), kConvertOk);
        EXPECT_EQ(filters, QStringList{QString::fromUtf8(row.filter)});
        EXPECT_EQ(box->text, QString::fromUtf8(row.message));
        const QImage written = QImage::fromData(readAll(path(row.written)));
        EXPECT_EQ(written.size(), m_picture.size());
        EXPECT_FALSE(QFile::exists(path(QString::fromUtf8(row.written) + ".jpg")));
    }
    EXPECT_EQ(QImage::fromData(readAll(path("c.png"))),
              m_picture.convertToFormat(QImage::Format_RGB32));
}

TEST_F(ConvertWindowTest, AnAddedExtensionThatHitsAFileAsksFirst)
{
    openWindow(path("photo.png"));
    control<QComboBox>("组合框1")->setCurrentIndex(2);
    QFile old(path("g.v2.bmp"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The dialog sees "g.v2" (it has a suffix of its own); the file written
    // would be g.v2.bmp, which exists.
    for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        QSignalSpy finished(m_window.data(), &ConvertWindow::conversionFinished);
        auto dialog = answerFileDialog(QStringLiteral("通用对话框2"), path("g.v2"));
        auto question = answerBox(answer, QStringLiteral("已存在"));
        auto done = answerBox(QMessageBox::Ok, QStringLiteral("完成"));
        control<QPushButton>("按钮1")->click();
        EXPECT_TRUE(waitUntil([&] { return question->answered; }, 30000));
        EXPECT_TRUE(question->text.contains(QStringLiteral("g.v2.bmp")));
        if (answer == QMessageBox::No) {
            EXPECT_EQ(finished.count(), 0);
            EXPECT_EQ(readAll(path("g.v2.bmp")), QByteArray("old"));
        } else {
            ASSERT_TRUE(finished.count() || finished.wait(10000));
            EXPECT_EQ(QImage(path("g.v2.bmp")).size(), m_picture.size());
        }
    }
}

TEST_F(ConvertWindowTest, FailuresSayWhyAndWriteNothing)
{
    QFile notes(path("notes.jpg"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("these are notes, not a photo");
    notes.close();
    openWindow(path("notes.jpg"));
    // The picture box says why it stays empty.
    EXPECT_TRUE(control<QLabel>("图片框1")->pixmap().isNull());
    EXPECT_FALSE(control<QLabel>("图片框1")->text().isEmpty());

    std::shared_ptr<AnsweredBox> box;
    EXPECT_EQ(convertAs(path("out"), &box), kConvertSourceUnknown);
    EXPECT_EQ(box->caption, QStringLiteral("提示"));
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("转换失败："))) << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(QStringLiteral("notes.jpg")));
    EXPECT_FALSE(QFile::exists(path("out.jpg")));
    EXPECT_TRUE(control<QPushButton>("按钮1")->isEnabled());

    // A name refused in the save dialog ends the step without a message.
    QSignalSpy finished(m_window.data(), &ConvertWindow::conversionFinished);
    auto cancel = answerFileDialog(QStringLiteral("通用对话框2"), QString());
    control<QPushButton>("按钮1")->click();
    EXPECT_TRUE(waitUntil([&] { return cancel->done(); }, 30000));
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(ConvertWindowTest, WithoutAPictureItAsksForOne)
{
    openWindow(QString());
    auto save = answerFileDialog(QStringLiteral("通用对话框2"), path("x"));
    auto box = answerBox();
    control<QPushButton>("按钮1")->click();
    ASSERT_TRUE(waitUntil([&] { return box->answered; }, 5000));
    EXPECT_TRUE(box->text.contains(QStringLiteral("打开图片")));
    EXPECT_FALSE(save->done());
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"x*"}).isEmpty());
}

TEST_F(ConvertWindowTest, OpenPictureMakesItTheCurrentPhoto)
{
    openWindow(QString());
    QSignalSpy preview(m_window.data(), &ConvertWindow::previewFinished);
    auto cancel = answerFileDialog(QStringLiteral("通用对话框1"), QString());
    control<QPushButton>("打开图片")->click();
    EXPECT_TRUE(waitUntil([&] { return cancel->done(); }, 30000));
    EXPECT_TRUE(appState().currentPhotoPath.isEmpty());

    QStringList filters;
    auto open = answerFileDialog(QStringLiteral("通用对话框1"), path("photo.png"), &filters);
    control<QPushButton>("打开图片")->click();
    ASSERT_TRUE(waitUntil([&] { return open->done(); }, 30000));
    EXPECT_EQ(appState().currentPhotoPath, path("photo.png"));
    ASSERT_TRUE(preview.count() || preview.wait(5000));
    EXPECT_FALSE(control<QLabel>("图片框1")->pixmap().isNull());
    EXPECT_EQ(filters.value(0), QStringLiteral("所有支持的图片(*.bmp *.jpg *.gif *.ico)"));
    ASSERT_EQ(convertAs(path("e"), nullptr), kConvertOk);
    EXPECT_TRUE(QFile::exists(path("e.jpg")));
}

TEST_F(ConvertWindowTest, ClosingDuringAConversionLeavesNoPartialFile)
{
    // Big enough that the conversion is still running when the window goes.
    ASSERT_TRUE(patternImage(3000, 2000).save(path("big.png"), "PNG"));
    openWindow(path("big.png"));
    control<QComboBox>("组合框1")->setCurrentIndex(1);
    auto save = answerFileDialog(QStringLiteral("通用对话框2"), path("big-out"));
    control<QPushButton>("按钮1")->click();
    ASSERT_TRUE(waitUntil([&] { return save->done(); }, 30000));
    EXPECT_TRUE(m_window->converting());
    delete m_window.data();
    // Either finished before the close or cancelled: never a part of a file.
    const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : left)
        EXPECT_TRUE(name == "big.png" || name == "photo.png" || name == "big-out.png")
            << name.toStdString();
    if (left.contains("big-out.png")) {
        EXPECT_EQ(QImage(path("big-out.png")).size(), QSize(3000, 2000));
    }
}

TEST_F(ConvertWindowTest, PhotoMenuConvertsTheRightClickedPhoto)
{
    const QString photos = m_dir.path() + "/Photo/";
    QDir().mkpath(photos);
    appState().photoFolder = photos;
    const QImage first = patternImage(64, 48);
    const QImage second = patternImage(80, 60).mirrored(true, false);
    ASSERT_TRUE(first.save(photos + "a.bmp", "BMP"));
    ASSERT_TRUE(second.save(photos + "b.bmp", "BMP"));
    appState().currentPhotoPath.clear();
    QPointer<CaptureWindow> capture = new CaptureWindow(nullptr);
    capture->show();
    capture->ui().Fb1->show();
    capture->ui().按钮2->click();
    ThumbnailList& strip = capture->thumbnails();
    ASSERT_EQ(strip.itemCount(), 2);
    QTest::mouseClick(capture->ui().Fb1, Qt::RightButton, {}, strip.cellRect(2).center().toPoint());
    ASSERT_TRUE(capture->ui().picedit->isVisible());
    capture->ui().picedit->hide();

    // Inside the modal window: the photo is shown; "转换" to BMP converts it.
    bool photoShown = false;
    QPointer<QWidget> owner;
    auto box = answerBox();
    auto save = answerFileDialog(QStringLiteral("通用对话框2"), path("converted"));
    auto drive = whenShown<ConvertWindow>(QString(), [&](ConvertWindow* window) {
        owner = window->parentWidget();
        auto* picture = window->findChild<QLabel*>(QStringLiteral("图片框1"));
        photoShown = waitUntil([&] { return !picture->pixmap().isNull(); }, 5000);
        window->findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(2);
        QSignalSpy finished(window, &ConvertWindow::conversionFinished);
        window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
        if (finished.count() || finished.wait(10000))
            window->close();
    });
    capture->ui().convertAction->trigger();
    ASSERT_TRUE(waitUntil([&] { return drive->done(); }, 30000));
    EXPECT_TRUE(photoShown);
    EXPECT_EQ(owner, capture.data());
    EXPECT_EQ(box->text, QStringLiteral("转换到BMP完成！"));
    EXPECT_TRUE(save->done());
    const QImage converted = QImage::fromData(readAll(path("converted.bmp")));
    EXPECT_EQ(maxDifference(converted, second), 0);
    delete capture.data();
}

} // namespace
