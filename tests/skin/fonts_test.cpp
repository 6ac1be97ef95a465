// The skin's Chinese fonts on a machine without the Windows fonts: the
// message box's title ("黑体" 11) and a drop-down list ("宋体" 12) are drawn
// with an installed font of the same kind, or failing that any installed
// Chinese font.
#include "controltesting.h"
#include "skin/skinfonts.h"
#include "skin/windowframe.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>

using namespace orvalo;
using namespace orvalo::test;

namespace {

struct FamilyCase {
    const char* name;
    const char* wanted;
    QStringList installed;
    QStringList chinese;
    const char* expected;
};

void PrintTo(const FamilyCase& c, std::ostream* os)
{
    *os << c.name;
}

class FontFamilies : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FontFamilies, InstalledOrTheBestStandIn)
{
    const FamilyCase& c = GetParam();
    EXPECT_EQ(chooseFontFamily(QString::fromUtf8(c.wanted), c.installed, c.chinese),
              QString::fromUtf8(c.expected));
}

const QStringList kDebian = {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"),
                             QStringLiteral("WenQuanYi Micro Hei"),
                             QStringLiteral("WenQuanYi Micro Hei Mono")};
const QStringList kDebianChinese = {QStringLiteral("WenQuanYi Micro Hei Mono"),
                                    QStringLiteral("WenQuanYi Micro Hei")};

INSTANTIATE_TEST_SUITE_P(
    Machines, FontFamilies,
    ::testing::Values(
        FamilyCase{"HeiInstalled", "黑体", {"DejaVu Sans", "黑体", "SimSun"}, {"黑体"}, "黑体"},
        FamilyCase{"HeiUnderItsLatinName", "黑体", {"simhei", "SimSun"}, {"simhei"}, "simhei"},
        FamilyCase{"HeiMissingOnDebian", "黑体", kDebian, kDebianChinese, "WenQuanYi Micro Hei"},
        FamilyCase{"SongPrefersASerifFace",
                   "宋体",
                   {"Noto Sans CJK SC", "Noto Serif CJK SC"},
                   {"Noto Sans CJK SC", "Noto Serif CJK SC"},
                   "Noto Serif CJK SC"},
        FamilyCase{"SongMissingOnDebian", "宋体", kDebian, kDebianChinese, "WenQuanYi Micro Hei"},
        FamilyCase{"AnyChineseFontLast",
                   "宋体",
                   {"DejaVu Sans", "Some Kai", "Some Kai Mono"},
                   {"Some Kai Mono", "Some Kai"},
                   "Some Kai"},
        FamilyCase{"NoChineseFontLeavesItToQt", "黑体", {"DejaVu Sans"}, {}, "黑体"}),
    [](const auto& info) { return std::string(info.param.name); });

// On this machine: the chosen families exist, and where the named family is
// missing (a Debian desktop has no 黑体 or 宋体) an installed Chinese font
// stands in for it.
TEST(SkinFonts, MessageBoxTitleIsHeiElevenOrAnInstalledStandIn)
{
    const HaloTextOptions title = messageBoxTitleText();
    EXPECT_EQ(title.size, 11);
    EXPECT_EQ(title.fontStyle, FontRegular);
    const QStringList installed = QFontDatabase::families();
    EXPECT_TRUE(installed.contains(title.fontName)) << title.fontName.toStdString();
    if (!installed.contains(QStringLiteral("黑体"))) {
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        if (!chinese.isEmpty()) {
            EXPECT_TRUE(chinese.contains(title.fontName)) << title.fontName.toStdString();
        }
    }
    EXPECT_EQ(QFontInfo(skinFont(title.fontName, title.size)).family(), title.fontName);
}

TEST(SkinFonts, DropDownListAndItsPopUpAreSongTwelveOrAnInstalledStandIn)
{
    const QString family = installedFontFamily(QStringLiteral("宋体"));
    EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
    const QFont font = dropDownListFont();
    EXPECT_EQ(font.family(), family);
    EXPECT_EQ(font.pixelSize(), 12);

    SkinnedForm form;
    auto* combo = form.add(new QComboBox, QRect(40, 60, 140, 24));
    combo->addItems({QStringLiteral("警声1"), QStringLiteral("警声2")});
    form.show();
    // A control that joins the window after it registered is taken over
    // when it is polished.
    auto* late = new QComboBox(form.window.get());
    late->setGeometry(40, 100, 140, 24);
    late->show();
    ASSERT_NE(form.engine.recordOfControl(late), nullptr);
    for (QComboBox* c : {combo, late}) {
        EXPECT_EQ(c->view()->font().family(), family);
        EXPECT_EQ(c->view()->font().pixelSize(), 12);
    }
}

} // namespace
