/*
 * Checks that an effect's editor with colours of its own does not change those of the
 * synthesiser's editor or of the default style sheet. The synthesiser's editor stays open while
 * each effect's editor opens and closes beside it. The seed and background are noted at the start
 * and compared while the effect's window is open; the default seed is compared again once it has
 * closed.
 */
#include "gui/editor/AP_Editor.h"
#include "gui/synth/SynthEditorFixture.h"
#include "support/ComponentSnapshot.h"

namespace
{
    /** An editor in a window of its own on the display, as a host or the rack opens it. */
    struct EditorWindow
    {
        // Takes ownership of the editor. A desktop window may take a while to appear, so this runs
        // the message loop until the editor is showing and has a peer, for at most 30 seconds.
        explicit EditorWindow (juce::AudioProcessorEditor* made, juce::Point<int> at)
            : editor (made)
        {
            editor->setTopLeftPosition (at);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            EXPECT_TRUE (runMessageLoopUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; }, 30000));
        }

        ~EditorWindow()
        {
            // Runs before the member is destroyed, so the window is gone by the time the editor is
            // deleted.
            editor->removeFromDesktop();
        }

        // Asks through the component, which uses the editor's own look and feel where it has one.
        // programSeed() asks the default sheet, so a difference between them means the editor has
        // its own colours.
        juce::Colour seed() const    { return editor->findColour (StyleSheet::seedColourId); }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    juce::Colour programSeed()   { return StyleSheet::getDefault()->findColour (StyleSheet::seedColourId); }
}

TEST_F (SynthEditorFixture, AnEffectEditorKeepsItsColoursInItsOwnWindow)
{
    EditorWindow program (synth->createEditor(), { 0, 0 });
    const auto seed = programSeed();
    const auto background = program.editor->findColour (StyleSheet::backgroundColourId);
    EXPECT_EQ (program.seed(), seed);

    // The effects that ask for their own colours come first: before, the next editor took
    // theirs over and kept it.
    struct Case { int typeId; const char* name; bool ownColours; };

    for (const auto& c : { Case { 15, "Chorus", true },
                           Case { 41, "Brasca", false },
                           Case { 35, "RingMod", true },
                           Case { 38, "Vibrato", false },
                           Case { 17, "BitCrusher", true } })
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<InternalPlugin> effect (InternalPlugin::createProcessorOfType (c.typeId));
        ASSERT_NE (effect, nullptr);
        // A seed saved for this effect would hide what its type chooses by itself.
        shared->getSettings (effect->getName()).removeProperty ("UISeedColor", nullptr);

        {
            // The inner scope closes the editor while the effect still exists, so the check after
            // it sees what closing leaves behind.
            EditorWindow window (effect->createEditor(), { 200, 120 });
            ASSERT_NE (dynamic_cast<AP_Editor*> (window.editor.get()), nullptr);

            EXPECT_EQ (programSeed(), seed);
            EXPECT_EQ (program.editor->findColour (StyleSheet::backgroundColourId), background);
            // Works both ways: an effect without its own colours must show exactly the program's
            // seed.
            EXPECT_EQ (window.seed() != seed, c.ownColours);

            const auto base = getSnapshotFolder().getChildFile (juce::String ("EffectEditorColours-") + c.name);
            EXPECT_TRUE (saveComponentSnapshot (*window.editor, base.withFileExtension ("png"), 1.0f));
            EXPECT_TRUE (saveComponentSnapshot (*window.editor, base.getSiblingFile (base.getFileName() + "@2x.png"), 2.0f));
        }

        EXPECT_EQ (programSeed(), seed);
    }

    EXPECT_TRUE (saveComponentSnapshot (*program.editor, getSnapshotFolder().getChildFile ("EffectEditorColours-Program.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*program.editor, getSnapshotFolder().getChildFile ("EffectEditorColours-Program@2x.png"), 2.0f));
}
