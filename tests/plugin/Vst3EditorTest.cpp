// The built Morvel.vst3's editor in a host's window, opened and resized through JUCE's VST3
// hosting as a host does it.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "TestBuildPaths.h"
#include "support/EditorWindow.h"
#include "support/MessageLoop.h"

TEST (Vst3Editor, OpensInTheHostsWindowAndResizesWithItsProportions)
{
    const juce::File bundle (MORVEL_VST3_BUNDLE);
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    ASSERT_EQ (types.size(), 1);

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (instance->hasEditor());

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        juce::Component window;
        ASSERT_TRUE (showInWindow (window, *editor));
        runMessageLoopFor (200);

        // The plug-in's editor: the synthesiser's 1078 x 715 panel under the top bar, at its
        // natural size (4 px of frame each side, the 21-px bar with its margins above and 4 px below).
        const auto natural = editor->getBounds();
        EXPECT_EQ (natural.getWidth(), 1078 + 8);
        EXPECT_EQ (natural.getHeight(), 715 + 33);
        const auto aspect = (double) natural.getWidth() / (double) natural.getHeight();

        // The host's window is dragged 300 pixels wider and taller: the editor takes the width
        // and keeps its proportions.
        const auto wider = natural.getWidth() + 300;
        window.setSize (wider, natural.getHeight() + 300);
        editor->setSize (wider, natural.getHeight() + 300);

        EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs ((double) editor->getWidth() / (double) editor->getHeight() - aspect) < 0.02
                                                    && editor->getWidth() == wider; }, 10000))
            << editor->getWidth() << " x " << editor->getHeight() << ", natural " << natural.getWidth() << " x " << natural.getHeight();

        window.removeChildComponent (editor.get());
        window.removeFromDesktop();
    }

    instance.reset();
}
