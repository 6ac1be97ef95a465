// Start-up and exit rules that need no running program.
#include "app/exitshortcut.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvalo;

namespace {

TEST(DesktopShortcutOffer, OneDrawInFiveAndNeverOnceItExists)
{
    int offers = 0;
    for (int draw = 1; draw <= 5; ++draw) {
        offers += desktopShortcutOfferDue(draw, false);
        EXPECT_FALSE(desktopShortcutOfferDue(draw, true));
    }
    EXPECT_EQ(offers, 1);
    int threes = 0;
    for (int i = 0; i < 5000; ++i) {
        const int draw = drawOneToFive();
        ASSERT_GE(draw, 1);
        ASSERT_LE(draw, 5);
        threes += draw == 3;
    }
    EXPECT_NEAR(threes, 1000, 150);
}

} // namespace

#include "core/appstate.h"

namespace {

TEST(DesktopShortcut, LauncherStartsThisProgramInItsRunDirectory)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8()); // where the icon goes
    orvalo::appState().runDirectory = dir.filePath("run dir");
    const QString path = dir.filePath("Desktop/Orvalo.desktop");
    ASSERT_TRUE(writeDesktopShortcut(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("Exec=\"" + QCoreApplication::applicationFilePath() +
                              "\" \"--home\" \"" + dir.filePath("run dir") + "\"\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Path=" + dir.filePath("run dir") + "\n"));
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    EXPECT_TRUE(
        text.contains("Icon=" + dir.filePath("data/icons/hicolor/256x256/apps/orvalo.png")));
    qunsetenv("XDG_DATA_HOME");
}

} // namespace

#include <QImageReader>

namespace {

TEST(BuiltInArtwork, HasTheStatedSizesAndFormats)
{
    QImageReader skin(":/skin/default.jpg");
    EXPECT_EQ(skin.format(), QByteArray("jpeg"));
    EXPECT_EQ(skin.size(), QSize(600, 386));

    QImageReader icon(":/icons/orvalo.ico");
    ASSERT_TRUE(icon.canRead()) << "no ICO reader";
    EXPECT_EQ(icon.imageCount(), 13);
    QList<int> sizes;
    for (int i = 0; i < icon.imageCount(); ++i) {
        ASSERT_TRUE(icon.jumpToImage(i));
        sizes << icon.read().width();
    }
    EXPECT_EQ(*std::min_element(sizes.begin(), sizes.end()), 16);
    EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), 256);

    for (const char* name : {"capture", "surveillance", "playback", "settings"}) {
        QImageReader launcher(QString(":/launcher/%1.png").arg(name));
        EXPECT_EQ(launcher.format(), QByteArray("png")) << name;
        EXPECT_EQ(launcher.size(), QSize(128, 128)) << name;
    }
}

} // namespace
