/*
 * Draws a generator's wave shapes as small pictures and offers them, with a noise icon, as a menu.
 * A new generator, a resize, a finished table and the timer lead to computePreviews, run either
 * directly or on a pool job. Its paths go through showPreviews, which rebuilds the drawables when
 * they differ. The last shaping values tell the timer whether to redraw; they and the items are
 * touched on the message thread only.
 */
#include "gui/editor/WaveformComboBox.h"

#include "gui/editor/GraphPathPainter.h"
#include "gui/editor/PreviewJobPool.h"
#include "gui/look/StyleSheet.h"

#include <cmath>
#include <tuple>

WaveformComboBox::WaveformComboBox (const juce::String& name)
    : WaveTypePicker (-1),
      wavetables (WavetableManager::getInstance())
{
    setName (name);
    wavetables->startWhenSafe();
    wavetables->addChangeListener (this);
    startTimer (33);
}

WaveformComboBox::~WaveformComboBox()
{
    stopTimer();
    wavetables->removeChangeListener (this);
    // A running job keeps its own share of the generator and finds this picker gone.
}

//==============================================================================
void WaveformComboBox::setWaveGenerator (std::shared_ptr<WaveGenerator> g)
{
    if (g == generator)
        return;

    generator = std::move (g);
    requestTables();
    // Five ticks of 33 ms, about 165 ms, during which the timer redraws without comparing the
    // shaping. A null generator gives empty pictures.
    settleTicks = settleTicksAfterNewGenerator;
    rebuildPreviews();
}

void WaveformComboBox::requestTables()
{
    for (int k = 0; k < numItems; ++k)
        wavetables->enqueueRequest ({ WavetableManager::algorithmicName (k), true, k, {} });
}

//==============================================================================
void WaveformComboBox::padFlatPath (juce::Path& path)
{
    // A silent cycle is a line at y = 0 with no height, and scaling it to fit would divide by
    // zero. The added points at -1 and 1 give it a height of 2.
    const auto bounds = path.getBounds();

    if (path.isEmpty() || bounds.getHeight() >= 0.01f)
        return;

    // Lone move-tos widen the bounds and draw nothing.
    const auto y = bounds.getCentreY();
    path.startNewSubPath (bounds.getX(), y - 1.0f);
    path.startNewSubPath (bounds.getX(), y + 1.0f);
}

// Static and fed only by its arguments, because it runs on the message thread and on the pool's
// thread alike.
WaveformComboBox::Previews WaveformComboBox::computePreviews (const WaveGenerator* g, int a, int b)
{
    Previews paths;

    if (a <= 0 || b <= 0)
        return paths;

    if (g != nullptr)
    {
        const auto n = samplesForWidth (a);
        juce::AudioBuffer<float> cycle (1, n);

        for (int k = 0; k < numPictures; ++k)
        {
            g->renderCycle (cycle, n, k);
            const auto* v = cycle.getReadPointer (0);
            auto& path = paths[(size_t) k];
            // The path starts and ends on the zero line; sample 0 is replaced by this point.
            path.startNewSubPath (0.0f, 0.0f);

            for (int i = 1; i < n; ++i)
            {
                // A non-finite sample is drawn as zero, which keeps the path's bounds usable. With
                // b = 40 a value of 1 lands at y = -18, since y grows downwards.
                const auto value = std::isfinite (v[i]) ? juce::jlimit (-100.0f, 100.0f, v[i]) : 0.0f;
                path.lineTo ((float) i / (float) n * (float) a, -value * 0.45f * (float) b);
            }

            path.lineTo ((float) a, 0.0f);
        }
    }

    for (auto& path : paths)
        padFlatPath (path);

    return paths;
}

void WaveformComboBox::rebuildPreviews()
{
    if (getWidth() == 0 || getHeight() == 0)
        return;

    showPreviews (computePreviews (generator.get(), getWidth(), getHeight()));
}

// The test for empty items lets the first call through even when the new pictures equal the empty
// ones the picker starts with.
void WaveformComboBox::showPreviews (Previews&& finished)
{
    // The same pictures again (a table finished for another picker, the ticks after a new
    // generator): nothing to draw.
    if (! items.isEmpty() && finished == previews)
        return;

    previews = std::move (finished);
    rebuildItems();
}

void WaveformComboBox::rebuildItems()
{
    if (getWidth() == 0 || getHeight() == 0)
        return;

    jobRunning.exchange (false);
    items.clear();

    const auto grey = StyleSheet::fixedColour (*this, StyleSheet::paleColourId);

    // The index of an item is its wave type, so pictures 0 to 4 come first and the noise icon must
    // follow as 5.
    for (int k = 0; k < numPictures; ++k)
    {
        auto picture = std::make_unique<juce::DrawablePath>();
        picture->setPath (previews[(size_t) k]);
        picture->setStrokeThickness (2.0f);
        picture->setStrokeFill (grey.withAlpha (0.75f));
        picture->setFill (grey.withAlpha (0.0f));
        items.add (picture.release());
    }

    auto noise = std::make_unique<juce::DrawablePath>();

    // Under another look and feel the icon stays empty, but the item is still added, so the count
    // holds.
    if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        noise->setPath (sheet->getIconPath (noiseIconSlot));

    noise->setStrokeFill (grey);
    noise->setFill (grey.withAlpha (0.0f));
    noise->setStrokeThickness (1.5f);
    items.add (noise.release());

    repaint();
}

//==============================================================================
void WaveformComboBox::timerCallback()
{
    if (generator == nullptr)
        return;

    if (settleTicks > 0)
    {
        --settleTicks;

        if (generator->isIdle() || ! jobRunning.load())
            rebuildPreviews();

        return;
    }

    const auto [depth, skew, tone] = shapingOfGenerator();

    // Exact comparison is enough, as the stored values are plain copies of earlier readings.
    if (depth == lastOvertoneDepth && skew == lastSkew && tone == lastToneOffset)
        return;

    // Stored even when a running job prevents a new one; takePreviews then finds the difference
    // and starts the redraw.
    lastOvertoneDepth = depth;
    lastSkew = skew;
    lastToneOffset = tone;

    if (generator->isIdle())
        rebuildPreviews();
    else if (! jobRunning.load())
        startPreviewJob();
}

std::array<float, 3> WaveformComboBox::shapingOfGenerator() const
{
    // The order matters: timerCallback and takePreviews unpack these by position.
    return { generator->getTableParameter(), generator->getSkew(), generator->getToneOffset() };
}

void WaveformComboBox::startPreviewJob()
{
    const auto w = getWidth(), h = getHeight();

    if (w == 0 || h == 0)
        return;

    jobRunning = true;
    ++jobsStarted;

    // Size and shaping are captured by value here, and the weak reference is only followed in the
    // posted call, on the message thread.
    PreviewJobPool::getInstance()->addJob ([safe = juce::WeakReference<WaveformComboBox> (this),
                                            share = generator, basis = shapingOfGenerator(), w, h]() mutable
    {
        auto finished = computePreviews (share.get(), w, h);

        // The generator goes back with the pictures: when the job holds its last reference (the
        // picker and the processor went meanwhile), it is deleted on the message thread, where
        // its timer runs, and never on this one.
        juce::MessageManager::callAsync ([safe, basis, paths = std::move (finished), kept = std::move (share)]() mutable
        {
            if (auto* picker = safe.get())
                picker->takePreviews (std::move (paths), basis);
        });
    });
}

void WaveformComboBox::takePreviews (Previews&& finished, std::array<float, 3> basis)
{
    jobRunning = false;
    showPreviews (std::move (finished));

    // Changed while the job ran: draw it now (again on a job while the generator sounds).
    if (generator != nullptr && shapingOfGenerator() != basis)
    {
        // Put back to what the job drew, or timerCallback could see no change. If a job drew skew
        // 0.2 and a tick stored 0.5 meanwhile, going back to 0.2 makes 0.5 count as new.
        std::tie (lastOvertoneDepth, lastSkew, lastToneOffset) = std::tuple (basis[0], basis[1], basis[2]);
        timerCallback();
    }
}

void WaveformComboBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Computed directly, even while the generator sounds.
    if (source == wavetables.get())
        rebuildPreviews();
}

//==============================================================================
void WaveformComboBox::resized()
{
    if (getHeight() > getWidth() / 2)
    {
        // The height is held to half the width: 100 x 80 becomes 100 x 50. setSize calls resized
        // again, and that call does the work.
        setSize (getWidth(), getWidth() / 2);
        return;
    }

    // No items means no usable size until now, so the tables are requested along with the first
    // pictures.
    if (items.isEmpty())
    {
        rebuildPreviews();
        requestTables();
    }
    else
    {
        rebuildPreviews();
    }

    repaint();
}

void WaveformComboBox::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto w = getWidth(), h = getHeight();

    if (w < 10 || h < 10)
        return;

    g.setColour (findColour (StyleSheet::trackBackgroundColourId));
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 3.0f);
    g.setColour (findColour (StyleSheet::strokeColourId).withAlpha (0.5f));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 3.0f, 1.0f);

    if (items.isEmpty() || w <= 9 || h <= 5 || ! juce::isPositiveAndBelow (selectedIndex, items.size()))
        return;

    auto* drawable = dynamic_cast<juce::DrawablePath*> (items[selectedIndex]);

    if (drawable == nullptr)
        return;

    // A copy, so that scaling it leaves the menu's picture unchanged.
    auto path = drawable->getPath();

    if (path.isEmpty())
        return;

    // Stretched without keeping proportions, with 6 pixels free above and below: a height of 40
    // puts the picture from y = 6 to 34.
    path.applyTransform (path.getTransformToScaleToFit (0.0f, 6.0f, (float) w, (float) h - 12.0f, false));
    fillGraphPath (*this, g, path, (float) h / 2.0f);
}

void WaveformComboBox::mouseDown (const juce::MouseEvent&)
{
    if (items.isEmpty())
        return;

    juce::PopupMenu menu;

    // Ids start at 1 because a dismissed menu returns 0. The menu takes ownership of each
    // drawable, so it gets copies.
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, {}, true, i == selectedIndex, items[i]->createCopy());

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth())
                                                  .withStandardItemHeight (juce::jmax (24, getHeight())),
                        [safe = juce::Component::SafePointer<WaveformComboBox> (this)] (int result)
                        {
                            // The menu is asynchronous and may outlast the picker.
                            if (safe != nullptr && result > 0)
                                safe->setSelectedWaveType (result - 1);
                        });
}
