#include "skin/hoverfade.h"

namespace orvalo {

void HoverFade::fadeOut(int item, const Draw& draw)
{
    m_in = {};
    if (!m_out.finished())
        draw(m_out.item, 0);
    m_out = {item, 0};
}

void HoverFade::tick(const Draw& draw)
{
    if (m_in.item != 0 && m_in.step < kSteps) {
        ++m_in.step;
        draw(m_in.item, m_stepOpacity * m_in.step);
    }
    if (m_out.item != 0 && m_out.step < kSteps) {
        ++m_out.step;
        draw(m_out.item, m_stepOpacity * (kSteps - m_out.step));
    }
}

int HoverFade::opacityOf(int item) const
{
    if (item == 0)
        return 0;
    if (m_in.item == item)
        return m_stepOpacity * m_in.step;
    if (m_out.item == item && m_out.step < kSteps)
        return m_stepOpacity * (kSteps - m_out.step);
    return 0;
}

} // namespace orvalo
