// The skin engine's global state, picture processing and window list.
#include "skin/skinengine.h"
#include "skin/skinpicture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace orvalo;

namespace {

QByteArray encoded(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

constexpr WinColour kRed = 0x0000FF; // 0x00BBGGRR

TEST(SetSkin, ColourOnlyClearsThePictureAndResetsTheAccent)
{
    SkinEngine engine;
    SkinOptions picture;
    picture.pictureBytes = encoded(solid(8, 8, Qt::green));
    picture.accent = -1;
    engine.SetSkin(picture);
    ASSERT_FALSE(engine.skinPicture().isEmpty());

    SkinOptions colour;
    colour.colour = kRed;
    engine.SetSkin(colour);
    EXPECT_TRUE(engine.skinPicture().isEmpty());
    EXPECT_EQ(engine.baseColour(), kRed);
    EXPECT_EQ(engine.accentColour(), SkinEngine::kDefaultAccent);
    EXPECT_EQ(engine.pictureMode(), int(MirrorTiled)); // left as it was
}

TEST(SetSkin, ColourWithAccentMinusOneFollowsTheBase)
{
    SkinEngine engine;
    SkinOptions colour;
    colour.colour = kRed;
    colour.accent = -1;
    engine.SetSkin(colour);
    EXPECT_EQ(engine.accentColour(), kRed);
}

TEST(SetSkin, PictureWithAccentMinusOneTakesTheMeanColour)
{
    SkinEngine engine;
    SkinOptions options;
    options.pictureBytes = encoded(solid(30, 20, QColor(200, 100, 50)));
    options.accent = -1;
    options.pictureMode = Stretched;
    engine.SetSkin(options);
    const WinColour mean = 200 | (100 << 8) | (50 << 16);
    EXPECT_EQ(engine.baseColour(), mean);
    EXPECT_EQ(engine.accentColour(), mean);
    EXPECT_EQ(engine.pictureMode(), int(Stretched));
    EXPECT_EQ(engine.skinPicture(), options.pictureBytes); // bytes kept unchanged
}

TEST(SetSkin, ModeNotGivenIsMirrorTiledAndAFileIsReencodedAsPng)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("skin.jpg");
    ASSERT_TRUE(solid(16, 16, Qt::blue).save(path, "JPG"));
    SkinEngine engine;
    SkinOptions options;
    options.pictureFile = path;
    options.pictureMode = Centred;
    engine.SetSkin(options);
    EXPECT_EQ(engine.pictureMode(), int(Centred));
    options.pictureMode.reset();
    engine.SetSkin(options);
    EXPECT_EQ(engine.pictureMode(), int(MirrorTiled));
    EXPECT_TRUE(engine.skinPicture().startsWith("\x89PNG"));
}

TEST(SetSkin, NothingToApplyChangesNothingButTheAccent)
{
    SkinEngine engine;
    const WinColour base = engine.baseColour();
    SkinOptions options;
    options.accent = 0x123456;
    engine.SetSkin(options);
    EXPECT_EQ(engine.accentColour(), 0x123456u);
    EXPECT_EQ(engine.baseColour(), base);
}

TEST(SetSkin, AnUndecodablePictureLeavesTheSkin)
{
    SkinEngine engine;
    SkinOptions colour;
    colour.colour = kRed;
    engine.SetSkin(colour);
    SkinOptions broken;
    broken.pictureBytes = "not a picture";
    engine.SetSkin(broken);
    EXPECT_EQ(engine.baseColour(), kRed);
    EXPECT_TRUE(engine.skinPicture().isEmpty());
}

TEST(MeanColour, AveragesTwoThousandRandomPixels)
{
    // Left half black, right half white: the mean is near mid-grey, and the
    // same seed gives the same answer.
    QImage image = solid(100, 10, Qt::black);
    for (int y = 0; y < 10; ++y)
        for (int x = 50; x < 100; ++x)
            image.setPixelColor(x, y, Qt::white);
    std::mt19937 a(7), b(7);
    const auto first = meanPictureColour(image, a);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first, meanPictureColour(image, b));
    const int red = int(*first & 0xFF);
    EXPECT_NEAR(red, 128, 12);
    std::mt19937 c(1);
    EXPECT_FALSE(meanPictureColour(QImage(), c).has_value());
}

// A skin change paints the new picture: the pictures kept between paints
// are found by their bytes, so other bytes (even of the same size) never
// get an older picture, and one pushed out by newer ones is decoded again.
TEST(DecodedPictures, GiveThePictureOfTheBytesAskedFor)
{
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan,
                                   Qt::magenta, Qt::gray, Qt::white, Qt::black, Qt::darkRed};
    QList<QByteArray> pictures;
    for (const QColor& colour : colours)
        pictures << encoded(solid(8, 8, colour));
    DecodedPictures kept;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < pictures.size(); ++i) {
            const QImage picture = kept.decoded(pictures[i]);
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.pixelColor(3, 3), colours[i]) << "picture " << i;
            // Asked again at once, with the same bytes or a copy of them:
            // the same picture.
            EXPECT_EQ(kept.decoded(pictures[i]).pixelColor(3, 3), colours[i]);
            const QByteArray copy(pictures[i].constData(), pictures[i].size());
            EXPECT_EQ(kept.decoded(copy).pixelColor(3, 3), colours[i]);
        }
    }
    EXPECT_TRUE(kept.decoded(QByteArray()).isNull());
    EXPECT_TRUE(kept.decoded(QByteArray("not a picture")).isNull());
}

// Columns of the first row that the edge fade changed.
QList<int> fadedColumns(int width, int mode)
{
    const QImage picture = solid(width, 10, Qt::black);
    const QImage faded = decodePicture(edgeFadedPng(picture, mode, 0xFFFFFF));
    QList<int> columns;
    for (int x = 0; x < width; ++x)
        if (faded.pixelColor(x, 0) != QColor(Qt::black))
            columns << x;
    return columns;
}

struct FadeCase {
    int width;
    int mode;
    QList<int> columns;
};

void PrintTo(const FadeCase& c, std::ostream* os)
{
    *os << "width " << c.width << " mode " << c.mode;
}

class EdgeFade : public ::testing::TestWithParam<FadeCase> {};

TEST_P(EdgeFade, BandIsThirtyPercentRoundedDown)
{
    EXPECT_EQ(fadedColumns(GetParam().width, GetParam().mode), GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(Widths, EdgeFade,
                         ::testing::Values(FadeCase{10, TopLeftFaded, {8, 9}},
                                           FadeCase{9, TopLeftFaded, {8}},
                                           FadeCase{10, TopRightFaded, {0, 1, 2}},
                                           FadeCase{9, TopRightFaded, {0, 1}}),
                         [](const auto& info) {
                             return "width" + std::to_string(info.param.width) + "mode" +
                                    std::to_string(info.param.mode);
                         });

TEST(EdgeFade, BottomBandReachesTheBaseColour)
{
    const QImage faded = decodePicture(edgeFadedPng(solid(20, 20, Qt::black), TopLeftFaded, kRed));
    EXPECT_GT(faded.pixelColor(0, 19).red(), 200);
    EXPECT_LT(faded.pixelColor(0, 19).green(), 30);
    EXPECT_EQ(faded.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(edgeFadeBand(20), 6);
}

TEST(SetSkin, ModeZeroStoresTheFadedPicture)
{
    SkinEngine engine;
    SkinOptions options;
    options.pictureBytes = encoded(solid(10, 10, Qt::black));
    options.colour = 0xFFFFFF;
    options.pictureMode = TopLeftFaded;
    engine.SetSkin(options);
    const QImage stored = decodePicture(engine.skinPicture());
    EXPECT_EQ(stored.pixelColor(7, 0), QColor(Qt::black));
    EXPECT_NE(stored.pixelColor(9, 0), QColor(Qt::black));
}

std::unique_ptr<QWidget> window(Qt::WindowFlags flags = Qt::Window)
{
    auto w = std::make_unique<QWidget>(nullptr, flags);
    return w;
}

TEST(SkinWindow, CaptionHeightAndButtons)
{
    SkinEngine engine;
    const struct {
        std::optional<int> height;
        int expected;
    } heights[] = {{std::nullopt, 25}, {0, 25}, {24, 25}, {110, 110}};
    for (const auto& c : heights) {
        auto w = window();
        SkinWindowOptions options;
        options.captionHeight = c.height;
        engine.SkinWindow(w.get(), options);
        EXPECT_EQ(engine.record(w.get())->config.captionHeight, c.expected);
    }

    auto plain = window(Qt::Window | Qt::WindowCloseButtonHint);
    SkinWindowOptions menu;
    menu.menuButton = true;
    engine.SkinWindow(plain.get(), menu);
    const WindowRecord* r = engine.record(plain.get());
    ASSERT_EQ(r->config.captionButtons.size(), 2u);
    EXPECT_EQ(r->config.captionButtons[0].kind, CaptionButton::MainMenu);
    EXPECT_EQ(r->config.captionButtons[1].kind, CaptionButton::Close);
    EXPECT_EQ(r->config.captionStripWidth, 26 + 38 + 1 + 3);

    auto full = window(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    engine.SkinWindow(full.get());
    EXPECT_EQ(engine.record(full.get())->config.captionButtons.size(), 3u);
}

TEST(SkinWindow, StatusBarDefaultsAndStatusOperations)
{
    SkinEngine engine;
    auto w = window();
    SkinWindowOptions options;
    options.statusHeight = 25;
    engine.SkinWindow(w.get(), options);
    const WindowRecord* r = engine.record(w.get());
    ASSERT_EQ(r->config.statusItems.size(), 1);
    EXPECT_FALSE(r->config.statusStyle.haloText);

    EXPECT_TRUE(engine.SetStatusItem(w.get(), 1, "tip", std::nullopt, 0x00FF00));
    EXPECT_EQ(r->config.statusItems[0].text, QStringLiteral("tip"));
    EXPECT_EQ(r->config.statusItems[0].textColour, 0x00FF00u);
    EXPECT_TRUE(engine.SetStatusItem(w.get(), 1, "again"));
    EXPECT_EQ(r->config.statusItems[0].textColour, 0x00FF00u); // kept when not given
    EXPECT_FALSE(engine.SetStatusItem(w.get(), 2, "no such item"));

    EXPECT_TRUE(engine.SetStatusStyle(w.get(), false, true));
    EXPECT_FALSE(r->config.statusStyle.invertedText);
    EXPECT_TRUE(r->config.statusStyle.haloText);
    EXPECT_TRUE(engine.SetStatusStyle(w.get()));
    EXPECT_TRUE(r->config.statusStyle.invertedText); // default when not given

    QWidget stranger;
    EXPECT_FALSE(engine.SetStatusItem(&stranger, 1, "x"));
    EXPECT_FALSE(engine.SetStatusStyle(&stranger));
}

TEST(SkinWindow, RegisteringTwiceDoesNothing)
{
    SkinEngine engine;
    auto w = window();
    engine.SkinWindow(w.get());
    engine.SkinWindow(w.get());
    EXPECT_EQ(engine.windowCount(), 1);
}

TEST(SkinWindow, DestroyingAWindowRenumbersTheRest)
{
    SkinEngine engine;
    auto first = window();
    auto second = window();
    auto third = window();
    auto* button = new QPushButton("b", third.get());
    auto* check = new QCheckBox("c", third.get());
    auto* edit = new QLineEdit(third.get());
    for (auto* w : {first.get(), second.get(), third.get()})
        engine.SkinWindow(w);
    EXPECT_EQ(third->property("Hw_lbID").toInt(), 3);
    EXPECT_EQ(button->property("Hw_FuID").toInt(), 3);
    EXPECT_EQ(button->property("Hw_lbID").toInt(), 1);
    EXPECT_EQ(check->property("Hw_lbID").toInt(), 1);

    second.reset();
    EXPECT_EQ(engine.windowCount(), 2);
    EXPECT_EQ(first->property("Hw_lbID").toInt(), 1);
    EXPECT_EQ(third->property("Hw_lbID").toInt(), 2);
    for (QWidget* control :
         {static_cast<QWidget*>(button), static_cast<QWidget*>(check), static_cast<QWidget*>(edit)})
        EXPECT_EQ(control->property("Hw_FuID").toInt(), 2);
    EXPECT_EQ(engine.windowIndex(third.get()), 2);
}

TEST(SkinWindow, ControlsKeepThePlatformLookWhenSkinningIsOff)
{
    SkinEngine engine;
    engine.SetControlOptions(false);
    auto w = window();
    auto* button = new QPushButton("b", w.get());
    engine.SkinWindow(w.get());
    EXPECT_FALSE(button->property("Hw_FuID").isValid());
    EXPECT_EQ(engine.windowCount(), 1);
}

TEST(SetControlOptions, AlphaGivenMakesControlsTranslucent)
{
    SkinEngine engine;
    engine.SetControlOptions(true, 0);
    EXPECT_TRUE(engine.translucentControls());
    EXPECT_EQ(engine.controlBackingAlpha(), 0);
    EXPECT_EQ(engine.trackbarStyle(), 1);
    engine.SetControlOptions(true);
    EXPECT_FALSE(engine.translucentControls());
    EXPECT_EQ(engine.controlBackingAlpha(), SkinEngine::kDefaultBackingAlpha);
}

TEST(SkinWindow, OwnPictureInModeZeroIsFadedInItsMeanColour)
{
    SkinEngine engine;
    auto w = window();
    SkinWindowOptions options;
    options.picture = encoded(solid(10, 10, QColor(0, 0, 255)));
    options.pictureMode = TopLeftFaded;
    engine.SkinWindow(w.get(), options);
    const WindowRecord* r = engine.record(w.get());
    EXPECT_EQ(r->config.pictureMeanColour, 0xFF0000u);
    EXPECT_TRUE(r->config.picture.startsWith("\x89PNG"));
    EXPECT_NE(r->config.picture, options.picture);
}

} // namespace
