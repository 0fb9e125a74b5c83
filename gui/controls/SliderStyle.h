#pragma once

/** The drawing styles of a TW_Slider (its `style`).

    automatic chooses the shape from the slider's aspect: a knob, a bar, or a tall bar drawn
    turned; fader is a vertical fader; linear draws a linear slider. The numbers are those the
    styles always had.
*/
enum class SliderStyle : int
{
    linear    = 0,
    fader     = 1,
    automatic = 7
};
