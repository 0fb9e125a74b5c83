/*
 * Covers the parent with a dimmed box for as long as work is going on. Each tick() takes a
 * snapshot through readActivity(), which joins the processor's own states with what setStatus()
 * stored, and then hides the overlay or fits it to the parent, steps the dots and repaints.
 * paint() takes a new snapshot, so it can show a newer state than the tick that asked for it.
 */
#include "gui/editor/NotificationScreen.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/ContentServices.h"
#include "gui/look/StyleSheet.h"

NotificationScreen::NotificationScreen (InternalPlugin* processorToWatch)
    : processorRef (processorToWatch)
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setSize (10, 10);
    toFront (false);
    startTimer (100);
}

NotificationScreen::~NotificationScreen() = default;

// An upload wins over everything else, saving gives way to loading, and a message gives way to
// loading and downloading. The dots are one more than the count: 2 while saving gives "... Saving
// ...".
juce::String NotificationScreen::makeText (const Activity& a, int dots)
{
    const auto d = juce::String::repeatedString (".", 1 + juce::jlimit (0, 3, dots));

    if (a.uploading)
        return d + " Uploading " + d;

    if (a.saving && ! a.loading)
        return d + " Saving " + d;

    if (a.message.isNotEmpty() && ! a.loading && ! a.downloading)
        return d + " " + a.message + " " + d;

    return d;
}

NotificationScreen::Activity NotificationScreen::readActivity() const
{
    Activity a;
    auto* p = processorRef.get();

    if (p == nullptr)
        return a;

    a.loading = p->isLoading();
    a.saving = p->isSaving();
    a.downloading = p->getWebClient().isDownloading ({});
    a.uploading = uploading;
    a.message = statusMessage;
    a.progress = progress;
    return a;
}

// The values stay until the next call, so a message keeps the overlay up until an empty one
// replaces it. Progress is clamped, 140 becoming 100, and the next tick shows the change.
void NotificationScreen::setStatus (bool uploadRunning, const juce::String& message, float progressPercent)
{
    uploading = uploadRunning;
    statusMessage = message;
    progress = juce::jlimit (0.0f, 100.0f, progressPercent);
}

void NotificationScreen::tick()
{
    if (processorRef.get() == nullptr)
        return;

    if (! readActivity().isBusy())
    {
        setVisible (false);
        return;
    }

    if (auto* parent = getParentComponent(); parent != nullptr && getBounds() != parent->getLocalBounds())
        setBounds (parent->getLocalBounds());

    setVisible (true);
    dotCount = (dotCount + 1) % 4;
    repaint();
}

void NotificationScreen::resized()
{
    // setBounds() leads back into resized(); the comparison ends that recursion once the bounds
    // match.
    if (auto* parent = getParentComponent(); parent != nullptr && getBounds() != parent->getLocalBounds())
        setBounds (parent->getLocalBounds());
}

void NotificationScreen::drawPanelBox (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c)
{
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setColour (c);
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 4.0f);

    // The hue drifts slightly with the box's position: x = 150 turns it by 0.01 of the colour
    // circle.
    const auto g1 = c.withMultipliedBrightness (1.35f).withRotatedHue (x / 15000.0f);
    const auto g2 = c.withMultipliedBrightness (0.75f).withRotatedHue ((x + w) / 15000.0f);

    g.setGradientFill (juce::ColourGradient (g1, 0.2f * w, 0.2f * h, g2, 0.9f * w, 0.9f * h, true));
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f), 4.0f, 1.5f);
    // The outer ring swaps the two tones of the inner one, which makes the edge look raised.
    g.setGradientFill (juce::ColourGradient (g2, 0.2f * w, 0.2f * h, g1, 0.9f * w, 0.9f * h, true));
    g.drawRoundedRectangle (x + 0.75f, y + 0.75f, juce::jmax (0.0f, w - 1.5f), juce::jmax (0.0f, h - 1.5f), 4.0f, 1.5f);
}

void NotificationScreen::paint (juce::Graphics& g)
{
    if (processorRef.get() == nullptr)
        return;

    shiftColoursFromParent();
    const auto activity = readActivity();

    const auto W = (float) getWidth(), H = (float) getHeight();
    const auto bw = juce::jmin (210.0f, W / 2.0f), bh = juce::jmin (90.0f, H / 2.0f);
    const auto text = StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white);

    g.fillAll (StyleSheet::findColourOr (*this, StyleSheet::backgroundColourId, juce::Colours::black).withAlpha (0.5f));
    drawPanelBox (g, { W / 2.0f - bw / 2.0f, H / 2.0f - bh / 2.0f, bw, bh },
                  StyleSheet::findColourOr (*this, StyleSheet::secondaryFillColourId, juce::Colours::darkgrey));

    // With a bar to show, the text moves up 15 px to make room for it below the centre.
    const auto y = activity.progress != 0.0f ? H / 2.0f - 25.0f : H / 2.0f - 10.0f;
    g.setColour (text);
    g.setFont (StyleSheet::makeKernedFont (14.0f));
    g.drawText (makeText (activity, dotCount), juce::Rectangle<float> (W / 2.0f - bw / 2.0f, y, bw, 20.0f), juce::Justification::centred, true);

    if (activity.progress != 0.0f)
    {
        const auto bar = text.interpolatedWith (StyleSheet::findColourOr (*this, StyleSheet::accentColourId, juce::Colours::orange),
                                                activity.progress / 100.0f);
        const auto x = W / 2.0f - bw / 2.0f + 10.0f;
        g.setColour (bar);
        g.drawRect (juce::Rectangle<float> (x, H / 2.0f + 13.0f, bw - 20.0f, 20.0f), 2.0f);
        // The fill sits 4 px inside the frame. In a 210 px box it can be 182 px wide, so 50
        // percent draws 91 px.
        g.fillRect (juce::Rectangle<float> (x + 4.0f, H / 2.0f + 17.0f, activity.progress / 100.0f * (bw - 28.0f), 12.0f));
    }
}
