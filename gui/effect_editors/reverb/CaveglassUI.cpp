/*
 * Runs the convolution reverb's panel: it lays out the child components, loads chosen files and
 * keeps picture, meter and notices in step with the processor. The file choosers hand their result
 * to impulseChosen() or imageChosen(), which check the file before they act on it. Processor
 * changes and thumbnail answers both lead to refreshThumbnail(), which reads the preset tree under
 * presetLock and passes a known answer on to showAnswer(). FeedbackAlert polls the processor's
 * flag and reports a change through onChange, so that updateFeedbackGlow() can adjust the meter.
 * Visibility follows the two toggles, the feedback flag and the developer rights, and is worked
 * out mainly in resized().
 */
#include "gui/effect_editors/reverb/CaveglassUI.h"

#include "effects/processors/reverb/CaveglassProcessor.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/state/MySharedData.h"
#include "gui/graphs/TransferCurve.h"
#include "gui/look/StyleSheet.h"

namespace
{
    constexpr int loadIconSlot = 64;
    constexpr int imageIconSlot = 46;
    constexpr int controlsIconSlot = 27;
    constexpr int browserIconSlot = 79;

    // getFileExtension() keeps the dot, so one is put before each entry: "Hall.WAV" gives ".WAV",
    // which matches "wav". A file without an extension matches nothing.
    bool hasOneOfExtensions (const juce::File& file, std::initializer_list<const char*> extensions)
    {
        const auto extension = file.getFileExtension();

        for (const auto* e : extensions)
            if (extension.equalsIgnoreCase (juce::String (".") + e))
                return true;

        return false;
    }

    // Shared by the missing impulse notice and the feedback alert, so both look alike. Text too
    // long for the area is cut with an ellipsis.
    void drawNotice (juce::Graphics& g, juce::Colour background, juce::Rectangle<int> area, const juce::String& text)
    {
        g.setColour (background.withAlpha (0.7f));
        g.fillRect (area);
        g.setColour (StyleSheet::fixedColour (StyleSheet::feedbackNoticeColourId));
        g.setFont (juce::Font (22.0f));
        g.drawText (text, area, juce::Justification::centred, true);
    }
}

//==============================================================================
CaveglassUI::CaveglassUI (CaveglassProcessor& p)
    : volumeMeter (&p.outNode, "Volume"),
      browser (&p),
      feedbackAlert (p),
      paramPanel (p),
      processor (p)
{
    // The debug views are built only when the rights exist at construction. Otherwise both
    // pointers stay null for the panel's whole life, which is why resized() tests them.
    if (hasDeveloperRights())
    {
        transferCurve = std::make_unique<TransferCurve> (processor.compressor);
        // The pointer takes ownership of the raw panel it is given, and that may be null.
        eqEditor.reset (createMultiBandEQPanel (processor.eq));
        addChildComponent (*transferCurve);

        if (eqEditor != nullptr)
            addChildComponent (*eqEditor);
    }

    // Added hidden: resized() and updateFeedbackGlow() decide when the meter shows.
    addChildComponent (volumeMeter);

    // Guards the index below; with fewer parameters the meter simply stays without one.
    if (processor.params.size() > CaveglassProcessor::outIndex)
    {
        volumeMeter.setParameter (processor.params[CaveglassProcessor::outIndex], false);

        if (auto* knob = volumeMeter.getSlider())
            knob->rename ("V");

        volumeMeter.showSlider = true;   // the knob lies over the meter
    }

    addChildComponent (paramPanel);
    paramPanel.setAlpha (0.85f);

    addAndMakeVisible (imageBox);
    imageBox.setSourceName (CaveglassThumbnails::getDownloadFolder().getFullPathName());
    imageBox.setVignette (true);

    addChildComponent (browser);
    browser.setAlpha (0.9f);

    setUpButton (loadButton, loadIconSlot, "Load IR\nLoad your own impulse responses!");
    loadButton.setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::shadeColourId));
    loadButton.setColour (juce::DrawableButton::backgroundColourId, StyleSheet::fixedColour (*this, StyleSheet::shadeColourId));
    loadButton.onClick = [this] { openImpulseChooser(); };
    addChildComponent (loadButton);

    setUpButton (imageButton, imageIconSlot, "Image\nAdd an image of the space");
    imageButton.setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::confirmColourId));
    imageButton.setColour (juce::DrawableButton::backgroundColourId, StyleSheet::fixedColour (*this, StyleSheet::confirmColourId));
    imageButton.onClick = [this] { openImageChooser(); };
    addChildComponent (imageButton);

    // The toggles differ only in icon and tooltip. A click has already flipped the toggle state
    // when onClick runs, so resized() reads the new state and shows or hides what belongs to it.
    for (auto* toggle : { &controlsButton, &browserButton })
    {
        setUpButton (*toggle, toggle == &controlsButton ? controlsIconSlot : browserIconSlot,
                     toggle == &controlsButton ? "Show Controls" : "Show Browser");
        toggle->setClickingTogglesState (true);
        toggle->onClick = [this] { resized(); };
        addAndMakeVisible (*toggle);
    }

    addChildComponent (feedbackAlert);
    feedbackAlert.onChange = [this] { updateFeedbackGlow(); };

    // The argument can be ignored, because refreshThumbnail() starts again from the preset loaded
    // now. A late answer for an earlier preset therefore cannot put the wrong picture up.
    thumbnails.onAnswer = [this] (int) { refreshThumbnail(); };
    refreshThumbnail();
    // Setting the size calls resized() at once, so the children and their toggle states have to be
    // in place by now.
    setSize (920, 460);
    processor.addChangeListener (this);
}

CaveglassUI::~CaveglassUI()
{
    // Change messages and the pending update both end in refreshThumbnail(), so they are cut off
    // before the panel is taken apart.
    processor.removeChangeListener (this);
    cancelPendingUpdate();
    chooser.reset();
    // The meter holds only a plain pointer to the glow. As glow is declared after volumeMeter it
    // is destroyed first, so the meter has to let go of it here.
    volumeMeter.setComponentEffect (nullptr);
    transferCurve.reset();
    eqEditor.reset();
}

void CaveglassUI::setUpButton (juce::DrawableButton& button, int iconSlot, const juce::String& tooltip)
{
    // Without a style sheet the button works but has no picture. setImages() copies the drawable;
    // the last argument is the image for the toggled-on state, so both states look the same.
    if (auto* sheet = StyleSheet::getDefault())
    {
        auto& icon = sheet->getIcon (iconSlot);
        button.setImages (&icon, nullptr, nullptr, nullptr, &icon);
    }

    button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    button.setTooltip (tooltip);
    button.setWantsKeyboardFocus (false);
}

bool CaveglassUI::hasDeveloperRights() const
{
    return sharedData != nullptr && sharedData->isDeveloperAccount();
}

bool CaveglassUI::showsDebugViews() const
{
    // The order matters: hasDeveloperRights() also proves that sharedData is not null before it is
    // dereferenced.
    return hasDeveloperRights() && sharedData->showDebug.load();
}

//==============================================================================
bool CaveglassUI::isImpulseFile (const juce::File& file)
{
    // Judges the name only and does not open the file. The list has to agree with impulsePatterns,
    // or the chooser would offer files that impulseChosen() turns down.
    return hasOneOfExtensions (file, { "wav", "aif", "aiff", "mp3" });
}

bool CaveglassUI::isPictureFile (const juce::File& file)
{
    return hasOneOfExtensions (file, { "png", "jpg", "jpeg" });
}

void CaveglassUI::openImpulseChooser()
{
    // launchAsync() returns at once, so the chooser has to live on as a member. Opening either
    // chooser replaces the one before.
    chooser = std::make_unique<juce::FileChooser> ("Load Impulse Response", juce::File(), impulsePatterns, true);
    // The dialog can outlast the panel; the safe pointer turns null when the panel is deleted, and
    // the answer is then dropped.
    const juce::Component::SafePointer<CaveglassUI> safe (this);

    // Folders can be picked as well, but impulseChosen() refuses them because existsAsFile() is
    // false for a folder.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectDirectories,
                          [safe] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  safe->impulseChosen (fc.getResult());
                          });
}

void CaveglassUI::openImageChooser()
{
    chooser = std::make_unique<juce::FileChooser> ("Load Impulse Response", juce::File(), picturePatterns, true);
    const juce::Component::SafePointer<CaveglassUI> safe (this);

    // A cancelled dialog yields an empty File, which imageChosen() rejects with its first test.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  safe->imageChosen (fc.getResult());
                          });
}

bool CaveglassUI::impulseChosen (const juce::File& file)
{
    // Everything that can refuse the file comes before the picture and the preset data are
    // touched, so a false result leaves both as they were.
    if (file == juce::File() || ! isImpulseFile (file) || ! file.existsAsFile())
        return false;

    if (! processor.loadImpulseFromPath (file.getFullPathName()))
        return false;

    imageBox.setImage ({});
    processor.clearPresetState();

    const auto name = file.getFileNameWithoutExtension();
    juce::ValueTree preset;

    {
        // The lock covers only the edits and the copy. It is released before the preset is saved
        // or uploaded, so slow work does not hold up other users of the tree.
        const juce::ScopedLock sl (processor.presetLock);
        auto meta = processor.getLoadedPresetTree();
        meta.setProperty ("product_name", processor.getName(), nullptr);
        // The version is stored as text with two decimals, so 1.5 becomes "1.50".
        meta.setProperty ("product_version", juce::String (processor.getVersionNumber(), 2), nullptr);
        meta.setProperty ("name", name, nullptr);
        meta.setProperty ("preset_name", name, nullptr);
        // Without an id the preset no longer stands for a store asset, and imageChosen() will not
        // send a picture for it.
        meta.removeProperty ("id", nullptr);
        // A ValueTree is a handle to shared data. The deep copy gives the upload a state of its
        // own that later edits cannot change.
        preset = meta.createCopy();
    }

    if (hasDeveloperRights())
    {
        // Only the file just written goes up: nothing is uploaded when the save failed.
        const auto written = processor.savePreset();

        if (written.existsAsFile())
            thumbnails.getWebClient().uploadPreset (preset, written.getFullPathName(), false);
    }

    refreshThumbnail();
    return true;
}

bool CaveglassUI::imageChosen (const juce::File& file)
{
    if (file == juce::File() || ! isPictureFile (file) || ! file.existsAsFile())
        return false;

    // The picture shows at once, whatever happens to the upload; true means that it was accepted
    // for display, not that it was sent.
    imageBox.setImage (file.getFullPathName());

    if (! hasDeveloperRights())
        return true;

    // Both values are taken out under the lock so that the web call can run without it. The upload
    // needs an id property and a usable number, with -1 standing for none.
    int assetId = -1;
    bool hasId = false;

    {
        const juce::ScopedLock sl (processor.presetLock);
        const auto meta = processor.getLoadedPresetTree();
        hasId = meta.hasProperty ("id");
        assetId = CaveglassThumbnails::assetIdOf (meta);
    }

    if (hasId && assetId != -1)
        thumbnails.getWebClient().setAudioThumbnail (assetId, file, false);

    return true;
}

//==============================================================================
void CaveglassUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The sender needs no check, since the panel registers with the processor alone.
    refreshThumbnail();
}

void CaveglassUI::refreshThumbnail()
{
    // An empty path means that no impulse is named, which does not count as missing. Only a path
    // whose file is not there does.
    const auto impulse = processor.getImpulsePath();
    const auto missing = impulse.isNotEmpty() && ! juce::File (impulse).existsAsFile();

    // The notice is drawn by this component, so it needs a repaint, but only when the state flips.
    if (missing != impulseMissing)
    {
        impulseMissing = missing;
        repaint();
    }

    if (impulseMissing)
    {
        imageBox.setImage ({});
        return;
    }

    if (! isReadyToPaint())
    {
        refreshWhenShown = true;
        return;
    }

    int assetId = -1;
    juce::String presetName;

    {
        // A state job may hold the lock for a while: its end sends a change message, which
        // looks again, so the message thread never waits here.
        const juce::ScopedTryLock sl (processor.presetLock);

        // A busy lock is treated like a panel that is not ready: the flag keeps the request open
        // and the picture stays as it is.
        if (! sl.isLocked())
        {
            refreshWhenShown = true;
            return;
        }

        const auto meta = processor.getLoadedPresetTree();
        assetId = CaveglassThumbnails::assetIdOf (meta);
        presetName = meta.getProperty ("preset_name").toString();
    }

    // Cleared only after the tree has been read. If it stayed set, paint() would ask for another
    // update each time it ran.
    refreshWhenShown = false;

    if (assetId == -1)
    {
        imageBox.setImage ({});
        return;
    }

    // While the answer is not known the box keeps its present picture; onAnswer leads back here
    // once there is one.
    if (const auto answer = thumbnails.lookUp (assetId); answer.known)
        showAnswer (answer.link, presetName);
}

void CaveglassUI::showAnswer (const juce::String& link, const juce::String& presetName)
{
    // A picture already on disk comes before the link, so it is not fetched again. An empty link
    // falls through to the cache lookup by preset name.
    if (link.isNotEmpty())
    {
        if (const auto local = CaveglassThumbnails::localFileForLink (link); local.existsAsFile())
        {
            imageBox.setImage (local.getFullPathName());

            const juce::ScopedTryLock sl (processor.presetLock);
            auto meta = processor.getLoadedPresetTree();

            // The name is written only when it differs, so repeated refreshes do not keep changing
            // the tree.
            if (sl.isLocked() && meta["thumb_fileName"].toString() != local.getFileName())
                meta.setProperty ("thumb_fileName", local.getFileName(), nullptr);
        }
        else
        {
            // Only the service's own pictures are fetched; the box keeps them in the cache.
            imageBox.setImage (API_Adaptor::isServiceLink (link) ? link : juce::String());
        }

        return;
    }

    // Reached when the service has no link for the asset. If the cache has no picture either, the
    // empty string clears the box.
    const auto cached = CaveglassThumbnails::cachedPictureFor (presetName);
    imageBox.setImage (cached.existsAsFile() ? cached.getFullPathName() : juce::String());
}

void CaveglassUI::updateFeedbackGlow()
{
    const auto feedback = processor.isFeedbackDetected();

    // glowing remembers the last state, so the effect is switched only on a change, and
    // paintOverChildren() uses it for the "Volume lowered" text.
    if (feedback != glowing)
    {
        glowing = feedback;

        if (feedback)
        {
            glow.setGlowProperties (3.0f, StyleSheet::fixedColour (*this, StyleSheet::feedbackGlowColourId));
            volumeMeter.setComponentEffect (&glow);
        }
        else
        {
            volumeMeter.setComponentEffect (nullptr);
        }
    }

    // Feedback shows the meter even while the controls are hidden. resized() applies the same
    // rule, so the two have to be changed together.
    volumeMeter.setVisible (feedback || controlsButton.getToggleState());
    repaint();
}

//==============================================================================
void CaveglassUI::resized()
{
    const auto w = getWidth(), h = getHeight();

    imageBox.setBounds (0, 0, w, h);
    imageBox.toBack();
    imageBox.setOpaque (true);

    const auto controls = controlsButton.getToggleState();
    controlsButton.setBounds (4, 4, 25, 25);
    paramPanel.setVisible (controls);
    volumeMeter.setVisible (controls || processor.isFeedbackDetected());
    // At 920 x 460 this gives a column 115 wide and 423 high that ends at y = 456, 4 pixels above
    // the bottom edge.
    paramPanel.setBounds (4, 33, w / 8, h - 37);

    const auto browsing = browserButton.getToggleState();
    browserButton.setBounds (w - 24, 4, 20, 20);
    browserButton.setAlwaysOnTop (true);
    // At a width of 920 the browser runs from x = 644 to the right edge. The load button then sits
    // above its left corner at y = 28 - 24 = 4, level with the toggles.
    browser.setBounds ((int) (0.7 * w), 28, (int) (0.3 * w), h - 32);
    loadButton.setBounds (browser.getX(), browser.getY() - 24, 20, 20);
    loadButton.setAlwaysOnTop (true);
    browser.setVisible (browsing);
    loadButton.setVisible (browsing);

    // The debug setting is read only during layout, so a change to it takes effect with the next
    // resized().
    const auto debug = showsDebugViews();
    imageButton.setVisible (debug);

    if (debug)
    {
        imageButton.setBounds (w / 2 - 140, h - 34, 30, 30);
        imageButton.toFront (false);
    }

    if (transferCurve != nullptr)
    {
        transferCurve->setVisible (debug);
        transferCurve->setBounds (100, h - 100, 100, 100);
    }

    if (eqEditor != nullptr)
    {
        eqEditor->setVisible (debug);
        eqEditor->setBounds (300, 50, 300, 300);
    }

    feedbackAlert.setBounds (0, 0, w, h);
    // Needs the column's bounds from above. At 920 x 460 the meter lands at x = 123, y = 306 and
    // is 25 x 149. The alert is raised after the meter so that it covers it.
    volumeMeter.setBounds (paramPanel.getRight() + 4, 2 * h / 3, 25, h / 3 - 4);
    volumeMeter.toFront (false);
    feedbackAlert.toFront (false);
}

void CaveglassUI::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    // The first paint on screen brings the picture the panel could not look up before.
    if (refreshWhenShown && isReadyToPaint())
        triggerAsyncUpdate();

    g.setColour (findColour (StyleSheet::backgroundColourId).withAlpha (0.5f));
    g.fillRect (0, 0, 70, getHeight());
}

void CaveglassUI::paintOverChildren (juce::Graphics& g)
{
    // The picture fills the whole panel, so text drawn in paint() would be hidden under it. The
    // notice and captions therefore come after the children.
    const auto w = getWidth(), h = getHeight();

    if (impulseMissing)
        drawNotice (g, findColour (StyleSheet::backgroundColourId), { w / 2 - 200, h / 2 - 20, 400, 40 }, "-= Not Loaded =-");

    if (volumeMeter.isVisible())
        drawGainCaption (g);

    if (glowing)
    {
        const auto meter = volumeMeter.getBounds();
        g.setColour (StyleSheet::fixedColour (*this, StyleSheet::feedbackGlowColourId));
        g.setFont (juce::Font (14.0f));
        g.drawText ("Volume lowered", meter.getRight() + 4, meter.getBottom() - 20, 100, 20,
                    juce::Justification::centredLeft, true);
    }
}

juce::Rectangle<int> CaveglassUI::getGainCaptionArea() const
{
    const auto meter = volumeMeter.getBounds();
    // With the meter at x = 123, y = 306 and 25 wide, the centre is 135 and the area is 35, 286,
    // 200, 20. The result is only meaningful after resized().
    return { meter.getCentreX() - gainCaptionSize.x / 2, meter.getY() - gainCaptionSize.y, gainCaptionSize.x, gainCaptionSize.y };
}

void CaveglassUI::drawGainCaption (juce::Graphics& g)
{
    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (StyleSheet::makeKernedFont (12.0f).italicised());
    g.drawText ("Gain", getGainCaptionArea(), juce::Justification::centred, false);
}

//==============================================================================
CaveglassUI::ParamPanel::ParamPanel (CaveglassProcessor& p)
    : processor (p)
{
    // The array owns the sliders and keeps the order of the parameters, which the layout relies on
    // when it picks them by index.
    for (auto* param : processor.params)
    {
        auto* slider = sliders.add (new TW_Slider (param));
        slider->labelBelow = true;
        addAndMakeVisible (slider);
    }
}

void CaveglassUI::ParamPanel::resized()
{
    const auto w = getWidth(), h = getHeight(), n = sliders.size();

    // Three sliders are the least the code below can index, and the test also keeps n - 2 above
    // zero for the division.
    if (n < 3 || w <= 8 || h <= 8)
        return;

    // The first three sliders are full-width rows. With 8 parameters and a height of 423, b = 415
    // / 6 = 69, so they start at 0, 69 and 138 and are 65 high.
    const auto b = (h - 8) / (n - 2);

    for (int k = 0; k < 3; ++k)
        sliders[k]->setBounds (4, k * b, w - 8, b - 4);

    // The other knobs are squares a quarter of the remaining height. In the same example d = 207
    // and e = 52, so sliders 3 to 6 start at 207, 259, 311 and 363, centred across the width.
    const auto d = sliders[2]->getBottom() + 4;
    const auto e = (float) (h - d - 8) * 0.25f;

    for (int i = 3; i <= n - 2; ++i)
        sliders[i]->setBounds ((int) ((float) w / 2.0f - e / 2.0f), (int) ((float) d + (float) (i - 3) * e), (int) e, (int) e);

    // The last parameter ("Out") is the meter's knob.
    sliders[n - 1]->setBounds ({});
}

void CaveglassUI::ParamPanel::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.setColour (findColour (StyleSheet::backgroundColourId).withAlpha (0.9f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    paintSpotlight (g, *this);
}

//==============================================================================
CaveglassUI::FeedbackAlert::FeedbackAlert (CaveglassProcessor& p)
    : processor (p)
{
    startTimer (pollIntervalMs);
}

void CaveglassUI::FeedbackAlert::poll()
{
    const auto feedback = processor.isFeedbackDetected();

    // The alert's own visibility serves as the last known state, so nothing is repainted or
    // reported while the flag stays the same.
    if (feedback == isVisible())
        return;

    setVisible (feedback);

    if (feedback)
        toFront (false);

    repaint();

    if (onChange != nullptr)
        onChange();
}

void CaveglassUI::FeedbackAlert::mouseDown (const juce::MouseEvent&)
{
    // The flag has to be cleared before onChange, because updateFeedbackGlow() reads it from the
    // processor. The next poll then finds flag and visibility in agreement and reports nothing, so
    // the change is reported here.
    processor.setFeedbackDetected (false);
    setVisible (false);

    if (onChange != nullptr)
        onChange();
}

void CaveglassUI::FeedbackAlert::paint (juce::Graphics& g)
{
    // The flag can be cleared elsewhere between two polls; the alert then draws nothing until
    // poll() hides it.
    if (! processor.isFeedbackDetected())
        return;

    const auto panel = getParentComponent() != nullptr ? getParentComponent()->findColour (StyleSheet::backgroundColourId)
                                                       : StyleSheet::fixedColour (*this, StyleSheet::shadeColourId);
    drawNotice (g, panel, getLocalBounds(), "-= Feedback Detected =-");
}

//==============================================================================
juce::Component* createCaveglassPanel (CaveglassProcessor& processor)
{
    // The caller receives a raw pointer and has to delete the panel.
    return new CaveglassUI (processor);
}
