#pragma once

/** Paces repaints driven by the display refresh: at most maxFps a second, whatever the refresh
    rate. Fed with the refresh's time stamps (seconds); the caller repaints when it says so.

    Threads: one thread (the message thread).
*/
class RepaintPacer
{
public:
    /** True (and remembers the time) when a repaint is due at this time stamp. */
    bool isDue (double nowSeconds) noexcept
    {
        if (nowSeconds - lastRepaintTime < 1.0 / (double) maxFps)
            return false;

        lastRepaintTime = nowSeconds;
        return true;
    }

    void setMaxFps (float fps) noexcept                  { maxFps = fps > 0.0f ? fps : 40.0f; }
    float getMaxFps() const noexcept                     { return maxFps; }

private:
    double lastRepaintTime = 0.0;
    float maxFps = 40.0f;
};
