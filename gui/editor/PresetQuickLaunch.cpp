/*
 * Keeps ten one-press preset slots and mirrors their names into the processor. A press that fills
 * or empties a button changes its own name first, then storeSlot copies that name into the
 * processor's list and settings. On construction the names flow the other way, from the list into
 * the buttons. The processor may be null, which leaves empty slots that ignore presses; otherwise
 * it must outlive the strip.
 */
#include "gui/editor/PresetQuickLaunch.h"

#include "framework/processor/InternalPlugin.h"
#include "gui/look/StyleSheet.h"

namespace
{
    /** The settings key the processor keeps a favourite under. */
    juce::Identifier favouriteKey (int slot)
    {
        // Slots count from zero, so the strip's keys run from favorite0 to favorite9.
        return juce::Identifier ("favorite" + juce::String (slot));
    }
}

//==============================================================================
PresetQuickLaunch::PresetButton::PresetButton (PresetQuickLaunch& ownerStrip, int slotNumber)
    : slot (slotNumber), presetIndex (slotNumber), owner (ownerStrip)
{
    if (auto* p = owner.processor)
    {
        p->addListener (this);
        presetName = p->quickLaunchNames[slot];
    }

    setRepaintsOnMouseActivity (true);
}

PresetQuickLaunch::PresetButton::~PresetButton()
{
    // The processor is reached through the owner, so a button must go while its strip still
    // exists.
    if (auto* p = owner.processor)
        p->removeListener (this);
}

void PresetQuickLaunch::PresetButton::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PresetButton> (this)]
    {
        // The button may be deleted before the posted call runs; the pointer is then null and
        // nothing happens.
        if (safe != nullptr)
            safe->repaint();
    });
}

void PresetQuickLaunch::PresetButton::mouseDown (const juce::MouseEvent& e)
{
    auto* p = owner.processor;

    if (p == nullptr)
        return;

    if (presetName.isNotEmpty())
    {
        // At a width of 100, x = 76 empties the slot and x = 75 still loads it.
        if (e.x > getWidth() - 25)
        {
            presetName.clear();
            presetIndex = -1;
            // storeSlot reads the name from the button, so the name has to be cleared before this
            // call.
            owner.storeSlot (slot);
        }
        else
        {
            p->loadPresetByName (presetName, true);
        }
    }
    else
    {
        // If the loaded preset's name is empty, the slot simply stays empty.
        presetName = p->getLoadedPresetName();
        presetIndex = p->getPresetNameList().indexOf (presetName);
        owner.storeSlot (slot);
    }

    repaint();
}

void PresetQuickLaunch::PresetButton::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto over = isMouseOver (true);

    auto fill = StyleSheet::findColourOr (*this, StyleSheet::strokeColourId, juce::Colours::grey);

    if (over)
        fill = fill.withMultipliedBrightness (1.5f);

    // The factors multiply: a filled slot under the mouse gets 1.5 * 1.2 = 1.8 times the
    // brightness, up to full.
    if (presetName.isNotEmpty())
        fill = fill.withMultipliedBrightness (1.2f);

    g.setColour (fill);
    g.fillRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, h / 4.0f);

    // The match is by name, so two slots holding the same preset both light up.
    const auto loaded = owner.processor != nullptr && presetName.isNotEmpty()
                        && presetName == owner.processor->getLoadedPresetName();
    g.setColour (StyleSheet::findColourOr (*this, loaded ? StyleSheet::accentColourId : StyleSheet::textColourId, juce::Colours::white));
    g.setFont (StyleSheet::makeKernedFont (15.0f));
    // At a width of 100 the text spans x = 10 to 71 and the mark 77 to 92, so a long name never
    // runs under it.
    g.drawText (presetName.isNotEmpty() ? presetName : juce::String (" - set - "),
                juce::Rectangle<float> (10.0f, 4.0f, w - 39.0f, h - 8.0f), juce::Justification::centredLeft, true);

    // This must stay the same limit as in mouseDown, so that the error colour marks the area that
    // empties the slot.
    const auto onCross = over && getMouseXYRelative().x > getWidth() - 25;
    g.setColour (StyleSheet::fixedColour (*this, presetName.isNotEmpty() && onCross ? StyleSheet::errorColourId : StyleSheet::paleColourId));
    g.drawText (presetName.isNotEmpty() ? "x" : "+", juce::Rectangle<float> (w - 23.0f, h / 2.0f - 7.5f, 15.0f, 15.0f),
                juce::Justification::centred, false);

    // A glint on the side facing away from the monitor's centre.
    const auto a = StyleSheet::findColourOr (*this, StyleSheet::strokeColourId, juce::Colours::grey).interpolatedWith (juce::Colours::white, 0.33f);
    const auto centre = getScreenBounds().getCentre().toFloat();
    auto monitorCentreX = centre.x;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (getScreenBounds().getCentre()))
        monitorCentreX = (float) display->totalArea.getCentreX();

    // With no display found the x difference is 0, the angle comes to a full turn and the point
    // lies straight above the middle. A centre 500 right of the monitor's and at y = 500 gives 7/4
    // pi, up and to the left.
    const auto theta = std::atan2 (centre.x - monitorCentreX, -centre.y) + juce::MathConstants<float>::pi;
    const auto r = juce::jmin (h / 2.0f, w / 2.0f) * 1.25f;
    const auto point = juce::Point<float> (w / 2.0f + std::sin (theta) * r, h / 2.0f - std::cos (theta) * r);
    const auto reach = juce::jmax (h / 2.0f, w / 2.0f) * 0.9f;

    juce::ColourGradient glint (a.withAlpha (0.05f), point, a.withAlpha (0.05f).withBrightness (0.0f).withRotatedHue (0.2f),
                                point + juce::Point<float> (reach, reach), true);
    // Both middle stops have zero alpha, which leaves a clear ring between the faint light and the
    // faint dark.
    glint.addColour (0.4, a.withAlpha (0.0f).withRotatedHue (0.1f));
    glint.addColour (0.6, a.withAlpha (0.0f).withRotatedHue (0.15f));
    g.setGradientFill (glint);
    g.fillAll();
}

//==============================================================================
PresetQuickLaunch::PresetQuickLaunch (InternalPlugin* processorToUse)
    : processor (processorToUse)
{
    // Padding comes before the buttons are made, because their constructor reads the list. A
    // longer list is left as it is.
    if (processor != nullptr)
        while (processor->quickLaunchNames.size() < numSlots)
            processor->quickLaunchNames.add ({});

    for (int i = 0; i < numSlots; ++i)
        addAndMakeVisible (slots.add (new PresetButton (*this, i)));
}

PresetQuickLaunch::~PresetQuickLaunch()
{
    // The buttons must still exist here, since storeSlot takes the names from them.
    for (int i = 0; i < slots.size(); ++i)
        storeSlot (i);

    // Cleared by hand while the strip is whole, as each button's destructor uses the owner's
    // processor.
    slots.clear();
}

void PresetQuickLaunch::storeSlot (int slot)
{
    if (processor == nullptr || ! juce::isPositiveAndBelow (slot, slots.size()))
        return;

    const auto& name = slots[slot]->presetName;

    if (processor->quickLaunchNames[slot] != name)
        processor->quickLaunchNames.set (slot, name);

    // The processor's settings group is shared and written soon after it changes.
    if (processor->settingsTree.isValid() && processor->settingsTree.getNumProperties() > 0)
        processor->settingsTree.setProperty (favouriteKey (slot), name, nullptr);
}

void PresetQuickLaunch::resized()
{
    const auto n = getNumVisibleSlots (getWidth());
    // Four pixels stay free at either end: a width of 650 shows 6 slots, each (650 - 8) / 6 = 107
    // wide.
    const auto step = (float) (getWidth() - 8) / (float) n;

    for (int j = 0; j < slots.size(); ++j)
    {
        slots[j]->setVisible (j < n);

        // Rounding each position from the exact step keeps errors from adding up: a step of 60.5
        // gives x = 4, 64, 125, 185. Hidden slots keep their names.
        if (j < n)
            slots[j]->setBounds ((int) ((float) j * step + 4.0f), 4, (int) step, getHeight() - 8);
    }
}

void PresetQuickLaunch::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (StyleSheet::findColourOr (*this, StyleSheet::secondaryFillColourId, juce::Colours::darkgrey));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (StyleSheet::findColourOr (*this, StyleSheet::strokeColourId, juce::Colours::grey));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
}
