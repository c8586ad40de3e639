// Turns wheel deltas into whole steps: a mouse wheel sends 120 per notch, a smooth-scrolling
// touchpad many small deltas that add up to the same; one step per full notch's worth.
#pragma once

namespace velmora {

class WheelSteps
{
public:
    static constexpr int notch = 120;

    // Adds a delta (positive away from the user) and returns the whole notches it completes,
    // signed. A turn the other way drops what was gathered the first way, so a touchpad that
    // overshoots and comes back does not move twice.
    int add(int delta)
    {
        if (delta == 0)
            return 0;
        if ((delta > 0) != (m_gathered > 0) && m_gathered != 0)
            m_gathered = 0;
        m_gathered += delta;
        const int steps = m_gathered / notch;
        m_gathered -= steps * notch;
        return steps;
    }
    void reset() { m_gathered = 0; }

private:
    int m_gathered = 0;
};

} // namespace velmora
