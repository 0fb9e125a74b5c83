// The built Morvel.vst3 opens its editor (the synthesiser's panel) in a host's window.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessageLoop.h"

TEST (Vst3Editor, TheSynthesiserPanelOpensInAHostWindow)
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
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        ASSERT_NE (editor, nullptr);

        juce::Component window;
        window.setBounds (50, 50, 1200, 800);
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);

        EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->getWidth() == 1078 && editor->getHeight() == 715; }, 5000))
            << editor->getWidth() << " x " << editor->getHeight();

        runMessageLoopFor (300);
        window.removeChildComponent (editor.get());
        window.removeFromDesktop();
        editor.reset();
        runMessageLoopFor (50);
    }

    instance.reset();
}
