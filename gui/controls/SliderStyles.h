#pragma once

/** The drawing styles of a TW_Slider (its `style`).

    automatic chooses the shape from the slider's aspect: a knob, a bar, or a tall bar drawn
    turned; fader is a vertical fader; linear (or any other value) draws a linear slider.
*/
namespace SliderStyles
{
    enum : int
    {
        linear    = 0,
        fader     = 1,
        automatic = 7
    };
}
