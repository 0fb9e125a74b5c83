#pragma once

#include "gui/controls/TW_ComboBox.h"
#include "gui/look/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class InternalPlugin;
class UserInfoBox;

/** The "Save Preset" form of the top bar's save button: the user names and describes the
    processor's current sound, and saving writes it as a preset into its pack, lists it and, when
    "share online" is ticked (it is by default), uploads it as the user's shared preset, after
    the processor has uploaded the assets of its own that the preset needs (PresetAssetUploads).

    The pack is "User" for everyone; only the developer account of a developer build picks or
    types another. Saving needs a name other than the untouched "name", and no account: the preset
    is the user's own. Only sharing needs a signed-in user; signed out, "share online" is off and
    disabled and says why, and it comes back (as the preset had it) when the user signs in. The file uploaded is the one the save wrote, never a search
    by name; when nothing was written the user is told why, nothing is uploaded and the form
    stays open. Renaming a preset makes it a new one: its store ids ("id", "AssetId", "userId",
    "pack_id") go; keeping the name keeps them.

    The frame it opens in owns it; saving hides it, which closes that frame.

    Threads: message thread only.
*/
class PresetSavePanel : public ColorShiftingComponent,
                        private juce::ChangeListener,
                        private juce::Button::Listener,
                        private juce::TextEditor::Listener,
                        private juce::ValueTree::Listener
{
public:
    /** The developer account is the shared state's (only ever true in a developer build). */
    explicit PresetSavePanel (InternalPlugin* processor);
    PresetSavePanel (InternalPlugin* processor, bool developerAccount);
    ~PresetSavePanel() override;

    /** Saves as the save button does; true when the preset was written and filed. */
    bool save();

    /** The tags of a text: split at "," (a double-quoted part may hold commas), each trimmed,
        keeping those of more than one character, joined by ",".
    */
    static juce::String tagsFrom (const juce::String& text);

    juce::TextEditor& getNameEditor() noexcept                 { return nameEditor; }
    juce::TextEditor& getTagsEditor() noexcept                 { return tagsEditor; }
    juce::TextEditor& getCommentsEditor() noexcept             { return commentsEditor; }
    juce::ComboBox& getPackBox() noexcept                      { return packBox; }
    juce::ToggleButton& getShareToggle() noexcept              { return shareToggle; }
    juce::TextButton& getSaveButton() noexcept                 { return saveButton; }
    UserInfoBox* getProducerBox() const noexcept               { return producerBox.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    static constexpr int defaultWidth = 300, defaultHeight = 420;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    void fillPackBox();
    /** Sharing follows the account: offered only while someone is signed in. */
    void updateShareToggle();
    /** Files the written preset into its pack, uploads it when sharing, and has the processor
        rescan its presets; false when the file could not be filed.
    */
    bool fileAndShare (const juce::File& written, const juce::ValueTree& record);
    /** The processor's web client uploads as the signed-in user. */
    void useAccountOf (InternalPlugin&);
    bool isSharing() const;   // "share online" offered, ticked, and the user signed in

    juce::WeakReference<InternalPlugin> processor;
    const bool developerAccount;
    juce::ValueTree presetInfo;
    juce::ValueTree account;
    std::optional<bool> sharingOffered;

    TW_ComboBox packBox { "pack" };
    juce::TextEditor nameEditor { "name" }, tagsEditor { "tags" }, commentsEditor { "comments" };
    juce::TextButton saveButton { "save" };
    juce::ToggleButton shareToggle { "share online" };
    std::unique_ptr<UserInfoBox> producerBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSavePanel)
};
