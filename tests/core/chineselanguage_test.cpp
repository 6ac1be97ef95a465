// After the start-up's language set-up, Qt's own dialogs speak Chinese:
// the file chooser's buttons, labels and columns (sizes, types and dates
// in Chinese), message-box buttons, the colour chooser and the edit
// context menu. Its own executable: the set-up changes the whole process.
#include "core/qttranslations.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>

using namespace orvalo;

namespace {

bool haveQtTranslations()
{
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                         QStringLiteral("/qtbase_zh_CN.qm"));
}

class ChineseLanguage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool once = false;
        if (!once)
            useChineseLanguage();
        once = true;
    }
    void SetUp() override
    {
        if (!haveQtTranslations())
            GTEST_SKIP() << "qt6-translations-l10n is not installed";
    }
};

QStringList textsOf(const QWidget& parent)
{
    QStringList texts;
    for (const QLabel* label : parent.findChildren<QLabel*>())
        texts << label->text();
    for (const QPushButton* button : parent.findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

TEST(FileSizes, WrittenAsAChineseFileChooserDoes)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    struct Case {
        qint64 bytes;
        const char* expected;
    };
    for (const Case& c : {Case{0, "0 字节"}, Case{1023, "1,023 字节"}, Case{1024, "1 KB"},
                          Case{30000, "30 KB"}, Case{1024 * 1024 + 512 * 1024, "1.5 MB"},
                          Case{qint64(2.25 * 1024 * 1024 * 1024), "2.25 GB"}})
        EXPECT_EQ(chineseFileSize(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
}

TEST_F(ChineseLanguage, FileDialogWordsAndColumnsAreChinese)
{
    QTemporaryDir dir;
    QFile video(dir.filePath(QStringLiteral("a.avi")));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.write(QByteArray(30000, '\0'));
    video.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));

    // As the program's windows make them: no option about native dialogs.
    QFileDialog dialog(nullptr, QStringLiteral("打开"), dir.path());
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr) << "Qt's own dialog, not the desktop's";
    QAbstractItemModel* model = view->model();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(view->rootIndex()), 2, 10000);

    const QStringList texts = textsOf(dialog);
    EXPECT_TRUE(texts.contains(QStringLiteral("查找范围："))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("打开(&O)"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join('|').toStdString();
    QStringList headings;
    for (int column = 0; column < 4; ++column)
        headings << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{QStringLiteral("名称"), QStringLiteral("大小"),
                                     QStringLiteral("类型"), QStringLiteral("修改日期")}));

    const QRegularExpression english(QStringLiteral("KiB|Folder|video|Jan|Feb|Mar|Apr|May|Jun|"
                                                    "Jul|Aug|Sep|Oct|Nov|Dec"));
    bool sawFile = false;
    bool sawFolder = false;
    for (int row = 0; row < 2; ++row) {
        const QModelIndex name = model->index(row, 0, view->rootIndex());
        const QString size = name.siblingAtColumn(1).data().toString();
        const QString type = name.siblingAtColumn(2).data().toString();
        const QString date = name.siblingAtColumn(3).data().toString();
        for (const QString& cell : {size, type, date})
            EXPECT_FALSE(english.match(cell).hasMatch()) << cell.toStdString();
        const QFileInfo info(dir.filePath(name.data().toString()));
        EXPECT_EQ(date, QLocale().toString(info.lastModified(), QLocale::ShortFormat));
        if (name.data().toString() == QStringLiteral("a.avi")) {
            sawFile = true;
            EXPECT_EQ(size, QStringLiteral("30 KB"));
            EXPECT_EQ(type, QStringLiteral("AVI 视频"));
        } else {
            sawFolder = true;
            EXPECT_EQ(type, QStringLiteral("文件夹"));
        }
    }
    EXPECT_TRUE(sawFile && sawFolder);
    dialog.reject();
}

TEST_F(ChineseLanguage, MessageBoxColourChooserAndEditMenuAreChinese)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("温馨提示："), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));

    QColorDialog colours;
    colours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&colours));
    EXPECT_TRUE(textsOf(colours).contains(QStringLiteral("添加到自定义颜色(&A)")))
        << textsOf(colours).join('|').toStdString();
    colours.reject();

    QLineEdit edit(QStringLiteral("文字"));
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList items;
    for (const QAction* action : menu->actions())
        items << action->text();
    EXPECT_TRUE(items.contains(QStringLiteral("复制(&C)\tCtrl+C")) ||
                items.contains(QStringLiteral("复制(&C)")))
        << items.join('|').toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("全选\tCtrl+A")) ||
                items.contains(QStringLiteral("全选")))
        << items.join('|').toStdString();
}

TEST_F(ChineseLanguage, DatesAndNumbersInTheChineseLocale)
{
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QLocale().territory(), QLocale::China);
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 14), QLocale::LongFormat),
              QStringLiteral("2026年12月14日星期一"));
}

} // namespace
