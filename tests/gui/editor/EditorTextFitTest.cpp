/*
 * Opens the synthesiser's editor and the editor of each native effect, and fails when a text is
 * cut off at the default or the smallest size. Both sizes are read from the new editor before
 * anything resizes it. Each check then follows one path: resize the editor and its window, let
 * messages run so the layout settles, and ask TextFit for the cut texts. The synthesiser is also
 * checked after each click on its panel buttons.
 */
#include "framework/chain/NativeEffectList.h"
#include "framework/processor/ProcessorFactory.h"
#include "gui/KeptEditorSize.h"
#include "gui/MouseDriver.h"
#include "gui/TextFit.h"
#include "gui/editor/AP_Editor.h"
#include "gui/racks/RackTestSupport.h"
#include "gui/synth/MorvelUI.h"
#include "gui/synth/SynthEditorFixture.h"

namespace EditorTextFitSupport
{

    /** The editor at a size, in a window of that size, once its layout has settled. */
    void showEditorAt (juce::AudioProcessorEditor& editor, MouseDriver& window, juce::Point<int> size)
    {
        // The window takes the editor's size after the call, not the requested one, so the two
        // agree even if the editor settles on another size.
        editor.setSize (size.x, size.y);
        window.host.setSize (editor.getWidth(), editor.getHeight());
        runMessageLoopFor (100);
    }

    // Reads the layout's present size, so call it on a newly made editor to get the default. The
    // margin is added because the editor reaches below its layout.
    juce::Point<int> naturalSizeOf (AP_Editor& editor)
    {
        const auto& layout = editor.getLayout();
        return { layout.getWidth(), layout.getHeight() + AP_Editor::bottomMargin };
    }

    // The editor must have a constrainer, as the pointer is used unchecked.
    juce::Point<int> smallestSizeOf (AP_Editor& editor)
    {
        return { editor.getConstrainer()->getMinimumWidth(), editor.getConstrainer()->getMinimumHeight() };
    }

    // An expectation rather than an assertion, so one cut text does not stop the checks of later
    // sizes and views.
    void expectEveryTextWhole (juce::Component& root, const juce::String& what)
    {
        const auto cuts = TextFit::findCutTexts (root);
        EXPECT_TRUE (cuts.empty()) << what << ": " << cuts.size() << " texts cut:\n" << TextFit::describe (cuts);
    }
}

using namespace EditorTextFitSupport;
using EditorTextFit = SynthEditorFixture;

TEST_F (EditorTextFit, EveryTextOfTheSynthesiserShowsWholeAtTheDefaultAndTheSmallestSize)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (synth->createEditor());
    auto* ap = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (ap, nullptr);
    // Points into the editor's layout, so it is valid only while the editor lives.
    auto* ui = dynamic_cast<MorvelUI*> (ap->getLayout().processorPanel.get());
    ASSERT_NE (ui, nullptr);

    const auto natural = naturalSizeOf (*ap), smallest = smallestSizeOf (*ap);
    // Declared after the editor, so the window is destroyed first, while the editor it shows still
    // exists.
    MouseDriver window (*editor, { 0, 0 }, natural);

    // Turns the button's centre into the editor's coordinates and clicks there. It then waits up
    // to three seconds for the animation to end, so that texts are measured at rest and not in
    // mid-slide.
    const auto clickPanelButton = [&] (int index)
    {
        auto& button = ui->getPanelButton (index);
        window.click (editor->getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat());
        runMessageLoopUntil ([ui] { return ! ui->isAnimating(); }, 3000);
        runMessageLoopFor (20);
    };

    for (const auto& [size, name] : { std::pair { natural, juce::String ("default") }, std::pair { smallest, juce::String ("smallest") } })
    {
        SCOPED_TRACE (name + " size " + size.toString());
        showEditorAt (*editor, window, size);
        expectEveryTextWhole (*editor, "browser shown");
        snapshotAtBothScales (*editor, "EditorTextFit-" + name);

        // The filter, the pad and the views without the mods.
        for (const auto button : { MorvelUI::browseButton, MorvelUI::controlsButton, MorvelUI::controlsButton, MorvelUI::modsButton })
        {
            clickPanelButton (button);
            expectEveryTextWhole (*editor, "after panel button " + juce::String (button));

            if (button == MorvelUI::browseButton)
                snapshotAtBothScales (*editor, "EditorTextFit-" + name + "-filter");
        }

        // The loop above clicks the controls button twice but the browse and mods buttons once
        // each. These two clicks make every count even, so views that toggle are back as they were
        // before the next size is tried in the same editor.
        clickPanelButton (MorvelUI::modsButton);
        clickPanelButton (MorvelUI::browseButton);
    }
}

TEST_F (EditorTextFit, EveryTextOfEachEffectEditorShowsWholeAtTheDefaultAndTheSmallestSize)
{
    for (const auto& entry : NativeEffectList::getEntries())
    {
        SCOPED_TRACE (entry.name);
        std::unique_ptr<InternalPlugin> processor (ProcessorFactory::create (entry.typeId));
        ASSERT_NE (processor, nullptr);
        processor->prepareToPlay (48000.0, 512);

        // Made after the processor and before the editor, so it is destroyed between them: the
        // editor goes first, the processor last.
        KeptEditorSize keptSize (*processor);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        auto* ap = dynamic_cast<AP_Editor*> (editor.get());
        ASSERT_NE (ap, nullptr);

        const auto natural = naturalSizeOf (*ap), smallest = smallestSizeOf (*ap);
        MouseDriver window (*editor, { 0, 0 }, natural);

        showEditorAt (*editor, window, natural);
        expectEveryTextWhole (*editor, juce::String (entry.name) + " at its default size");

        showEditorAt (*editor, window, smallest);
        expectEveryTextWhole (*editor, juce::String (entry.name) + " at its smallest size " + smallest.toString());
    }
}
