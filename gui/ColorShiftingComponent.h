#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Base component of the product's panels and widgets. Colour shifting and paced repainting come
    with the look-and-feel; for now it is a plain component.
*/
class ColorShiftingComponent : public juce::Component
{
public:
    ColorShiftingComponent() = default;
    ~ColorShiftingComponent() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShiftingComponent)
};
