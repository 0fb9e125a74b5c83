/*
 * Chooses the component that stands for a source in its container: nothing for meta and MIDI
 * types, otherwise the source's own editor, or a drawn placeholder when it returns none.
 */
#include "gui/racks/ModSourceEditors.h"

#include "gui/look/StyleSheet.h"
#include "gui/racks/ModContainer.h"

namespace
{
    /** Names the source's type where its editor will be. */
    class SourceEditorPlaceholder : public juce::Component
    {
    public:
        explicit SourceEditorPlaceholder (AutoMod& s) : source (&s)
        {
            setName ("SourceEditorPlaceholder");
            setInterceptsMouseClicks (false, false);
        }

        void paint (juce::Graphics& g) override
        {
            // The reference is weak, so a placeholder that outlives its source paints nothing.
            auto* s = source.get();

            if (s == nullptr)
                return;

            auto area = getLocalBounds().toFloat().reduced (2.0f);
            g.setColour (findColour (StyleSheet::trackBackgroundColourId));
            g.fillRoundedRectangle (area, 4.0f);

            auto icon = s->getTypeIcon();

            if (! icon.isEmpty())
            {
                // The icon's box is at most 40 px a side and shrinks with a smaller area; after
                // the 6 px inset a full box leaves 28 px for the icon.
                const auto box = area.withSizeKeepingCentre (juce::jmin (40.0f, area.getWidth()), juce::jmin (40.0f, area.getHeight()));
                g.setColour (s->colour.withAlpha (0.6f));
                g.strokePath (icon, juce::PathStrokeType (1.5f),
                              icon.getTransformToScaleToFit (box.reduced (6.0f), true));
            }
        }

    private:
        juce::WeakReference<AutoMod> source;
    };
}

namespace ModSourceEditors
{
    juce::Component* create (AutoMod& source)
    {
        const auto type = source.getModType();

        if (type == AutoMod::metaType || type == AutoMod::midiSourceType)
            return nullptr;

        // The source is asked first, so the placeholder appears only when createEditor returns
        // null.
        if (auto* own = source.createEditor())
            return own;

        return new SourceEditorPlaceholder (source);
    }

    bool isPlaceholder (const juce::Component* c)
    {
        // A null pointer gives false.
        return dynamic_cast<const SourceEditorPlaceholder*> (c) != nullptr;
    }
}
