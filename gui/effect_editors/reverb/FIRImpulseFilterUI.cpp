/*
 * Lets the user pick an impulse file, hands it to the processor and shows the result in the strip
 * below. The load button opens an asynchronous chooser, whose answer goes to loadChosenFile(). The
 * strip reads the path from the processor itself, so this panel only has to ask it to repaint.
 */
#include "gui/effect_editors/reverb/FIRImpulseFilterUI.h"

#include "effects/processors/reverb/ConvolutionProcessor.h"
#include "gui/effect_editors/common/ParameterSliders.h"
#include "gui/look/StyleSheet.h"

namespace
{
    constexpr int loadIcon = 64;
}

FIRImpulseFilterUI::FIRImpulseFilterUI (ConvolutionProcessor& p)
    : histogram (p), processor (p)
{
    addAndMakeVisible (histogram);
    addParameterSliders (*this, processor, sliders);

    if (auto* sheet = StyleSheet::getDefault())
    {
        auto& icon = sheet->getIcon (loadIcon);
        loadButton.setImages (&icon, nullptr, nullptr, nullptr, &icon);
    }

    loadButton.setColour (juce::DrawableButton::backgroundColourId, StyleSheet::fixedColour (*this, StyleSheet::shadeColourId));
    loadButton.setWantsKeyboardFocus (false);
    loadButton.onClick = [this] { openChooser(); };
    addAndMakeVisible (loadButton);
    setSize (300, 120);
}

FIRImpulseFilterUI::~FIRImpulseFilterUI() = default;

void FIRImpulseFilterUI::openChooser()
{
    // Kept as a member because launchAsync() returns while the dialog is still open. The safe
    // pointer drops an answer that arrives after the panel is gone.
    chooser = std::make_unique<juce::FileChooser> ("Load an impulse response", juce::File(), "*.wav;*.aif;*.aiff;*.flac");
    const juce::Component::SafePointer<FIRImpulseFilterUI> safe (this);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  safe->loadChosenFile (fc.getResult());
                          });
}

bool FIRImpulseFilterUI::loadChosenFile (const juce::File& file)
{
    // A cancelled dialog gives an empty File and stops here, so the processor is not called.
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const auto loaded = processor.loadImpulse (file);
    // Shows a new name at once instead of waiting for the strip's own timer.
    histogram.repaint();
    return loaded;
}

void FIRImpulseFilterUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    loadButton.setBounds (w - 42, 2, 40, 40);
    placeSlider (sliders, 0, { 10, 10, 20, 100 });
    histogram.setBounds (10, h - 72, w - 20, 70);
}

juce::Component* createConvolutionPanel (ConvolutionProcessor& processor)
{
    return new FIRImpulseFilterUI (processor);
}
