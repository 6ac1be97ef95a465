// The hover fade of numbered parts that light up under the mouse: caption
// buttons of skinned windows and the items of an icon bar.
//
// Two slots, each a part number (0 = empty) and a step 0..8 (8 = finished):
// *fade-in* holds the part under the mouse, *fade-out* the part just left.
// Each timer tick advances both slots by one step and has the part redrawn:
// fading in at stepOpacity x step, fading out at stepOpacity x (8 - step).
// A part handed to the fade-out slot while another is still fading out
// cuts the older fade short: that part is redrawn idle at once.
//
// Plain state, no timer of its own; the owner runs the timer and draws.
// UI thread.
#pragma once

#include <functional>

namespace orvalo {

struct FadeSlot {
    static constexpr int kSteps = 8;
    int item = 0;
    int step = kSteps;
    bool finished() const { return item == 0 || step >= kSteps; }
    bool operator==(const FadeSlot&) const = default;
};

class HoverFade {
public:
    static constexpr int kSteps = FadeSlot::kSteps;
    // Draws `item` at `opacity` (0 = idle).
    using Draw = std::function<void(int item, int opacity)>;

    explicit HoverFade(int stepOpacity) : m_stepOpacity(stepOpacity) {}

    const FadeSlot& fadeInSlot() const { return m_in; }
    const FadeSlot& fadeOutSlot() const { return m_out; }

    // `item` starts fading in from step 0.
    void fadeIn(int item) { m_in = {item, 0}; }
    void clearFadeIn() { m_in = {}; }
    // `item` starts fading out from step 0; the fade-in stops, and a
    // fade-out still running is cut short (its part drawn idle).
    void fadeOut(int item, const Draw& draw);
    // Advances both slots one step and draws what moved.
    void tick(const Draw& draw);
    // Both slots empty.
    void reset() { m_in = m_out = {}; }
    // The opacity `item` is drawn at now (0 when it is in neither slot).
    int opacityOf(int item) const;
    // The opacity a part has at the end of its fade-in.
    int fullOpacity() const { return m_stepOpacity * kSteps; }

private:
    int m_stepOpacity;
    FadeSlot m_in;
    FadeSlot m_out;
};

} // namespace orvalo
