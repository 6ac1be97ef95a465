// The two-slot hover fade shared by caption buttons and icon bars.
#include "skin/hoverfade.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace orvalo;

namespace {

using Drawn = std::vector<std::pair<int, int>>; // (item, opacity) in drawing order

TEST(HoverFade, InAndOutRunEightStepsTogether)
{
    HoverFade fade(30);
    Drawn drawn;
    const HoverFade::Draw draw = [&](int item, int opacity) { drawn.emplace_back(item, opacity); };
    fade.fadeIn(1);
    for (int step = 1; step <= 3; ++step)
        fade.tick(draw);
    EXPECT_EQ(fade.opacityOf(1), 90);
    drawn.clear();
    fade.fadeOut(1, draw); // mid-fade: the fade-out starts from full, nothing drawn idle
    fade.fadeIn(2);
    EXPECT_TRUE(drawn.empty());
    for (int step = 1; step <= 8; ++step)
        fade.tick(draw);
    ASSERT_EQ(drawn.size(), 16u);
    EXPECT_EQ(drawn[0], std::make_pair(2, 30));
    EXPECT_EQ(drawn[1], std::make_pair(1, 210));
    EXPECT_EQ(drawn[14], std::make_pair(2, 240));
    EXPECT_EQ(drawn[15], std::make_pair(1, 0));
    EXPECT_TRUE(fade.fadeOutSlot().finished());
    drawn.clear();
    fade.tick(draw);
    EXPECT_TRUE(drawn.empty()); // both finished: nothing moves
}

TEST(HoverFade, ASecondFadeOutCutsTheFirstShort)
{
    HoverFade fade(20);
    Drawn drawn;
    const HoverFade::Draw draw = [&](int item, int opacity) { drawn.emplace_back(item, opacity); };
    fade.fadeOut(3, draw);
    fade.tick(draw);
    drawn.clear();
    fade.fadeOut(4, draw);
    EXPECT_EQ(drawn, (Drawn{{3, 0}}));
    EXPECT_EQ(fade.fadeOutSlot(), (FadeSlot{4, 0}));
    EXPECT_EQ(fade.fadeInSlot(), FadeSlot{});
    EXPECT_EQ(fade.opacityOf(4), 160);
    EXPECT_EQ(fade.opacityOf(3), 0);
    EXPECT_EQ(fade.fullOpacity(), 160);
}

} // namespace
