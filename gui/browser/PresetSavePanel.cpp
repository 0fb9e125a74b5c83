/*
 * Fills a form from the processor's loaded preset and writes the edited fields back as a preset
 * file. save() checks the name, builds the record, lets the processor upload its assets when
 * sharing, has the file written, and leaves filing and the preset's upload to fileAndShare(). The
 * order matters, as each step uses the result of the one before. Change messages from the
 * processor and the account tree keep the share toggle in step with the sign-in state. The
 * processor is held weakly, so it may go before the form does.
 */
#include "gui/browser/PresetSavePanel.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/processor/PresetAssetUploads.h"
#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "framework/state/PresetFiles.h"
#include "gui/account/UserInfoBox.h"
#include "gui/look/StyleSheet.h"
#include "online/API_Adaptor.h"

namespace
{
    const juce::Identifier idsOfAStorePreset[] = { "id", "AssetId", "userId", "pack_id" };
}

//==============================================================================
PresetSavePanel::PresetSavePanel (InternalPlugin* p)
    : PresetSavePanel (p, MySharedData::getInstance()->isDeveloperAccount())
{
}

PresetSavePanel::PresetSavePanel (InternalPlugin* p, bool developer)
    : processor (p), developerAccount (developer)
{
    setName ("PresetSavePanel");

    if (p != nullptr)
    {
        presetInfo = p->getLoadedPresetTree();

        // The store's record of the loaded preset tells whose it is.
        if (! presetInfo.hasProperty ("userId"))
            p->requestAssetInfo (false);
    }

    auto presetName = presetInfo["preset_name"].toString();

    // The last fallback is the literal "name", which save() refuses, so a preset without a name
    // cannot be saved until the user types one.
    if (presetName.isEmpty())
        presetName = presetInfo.getProperty ("name", "name").toString();

    addAndMakeVisible (nameEditor);
    nameEditor.setText (presetName, false);
    nameEditor.addListener (this);

    addAndMakeVisible (packBox);
    fillPackBox();

    addAndMakeVisible (tagsEditor);
    tagsEditor.setText (presetInfo.getProperty ("tags", "tags").toString(), false);

    addAndMakeVisible (commentsEditor);
    commentsEditor.setMultiLine (true, true);
    commentsEditor.setReturnKeyStartsNewLine (true);
    commentsEditor.setText (presetInfo.getProperty ("comments", "comments").toString(), false);

    addAndMakeVisible (saveButton);
    saveButton.addListener (this);
    saveButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    addAndMakeVisible (shareToggle);

    producerBox = std::make_unique<UserInfoBox> (-1);
    producerBox->setUserInfo (sharedData->getUserData());
    addAndMakeVisible (*producerBox);

    if (p != nullptr)
        p->addChangeListener (this);

    // A ValueTree listener belongs to the ValueTree object it was added to, not to the shared data
    // behind it. The member keeps that object alive and lets the destructor remove the listener
    // from the same one.
    account = sharedData->getUserData();
    account.addListener (this);

    updateShareToggle();
    setSize (defaultWidth, defaultHeight);
}

PresetSavePanel::~PresetSavePanel()
{
    // A null here means the processor is already gone, and its listener list with it.
    if (auto* p = processor.get())
        p->removeChangeListener (this);

    account.removeListener (this);
    saveButton.removeListener (this);
    nameEditor.removeListener (this);
}

//==============================================================================
void PresetSavePanel::fillPackBox()
{
    juce::StringArray packs;

    if (auto* p = processor.get())
        if (auto* library = sharedData->getLibraryManager())
            packs = library->findPackFolderNames (p->getName());

    // "User" is taken out of the found names so that it can be added exactly once, as the last
    // entry. ComboBox ids start at 1 because 0 stands for no selection: packs A and B get 1 and 2,
    // and "User" gets 3.
    packs.removeEmptyStrings();
    packs.removeString ("User");

    for (int i = 0; i < packs.size(); ++i)
        packBox.addItem (packs[i], i + 1);

    packBox.addItem ("User", packBox.getNumItems() + 1);

    packBox.setEditableText (developerAccount);
    packBox.setEnabled (developerAccount);

    if (developerAccount)
    {
        const auto pack = presetInfo.getProperty ("pack", "User").toString();
        // packs no longer holds "User", so that name needs its own branch below. A pack that has
        // no folder yet is shown as typed text.
        const auto index = packs.indexOf (pack);

        if (index >= 0)
            packBox.setSelectedId (index + 1, juce::sendNotificationAsync);
        else if (pack == "User")
            packBox.setSelectedId (packBox.getNumItems(), juce::sendNotificationAsync);
        else
            packBox.setText (pack, juce::sendNotificationAsync);
    }
    else
    {
        packBox.setSelectedId (packBox.getNumItems(), juce::sendNotificationAsync);
    }
}

void PresetSavePanel::updateShareToggle()
{
    // sharingOffered starts empty and an empty optional equals neither true nor false, so the
    // first call, from the constructor, always sets up the toggle.
    const auto signedIn = sharedData->isLoggedIn();

    // The user's own click stands until the account changes.
    if (sharingOffered == signedIn)
        return;

    sharingOffered = signedIn;
    shareToggle.setEnabled (signedIn);
    // A preset that never stored a choice counts as shared once the user is signed in.
    shareToggle.setToggleState (signedIn && (bool) presetInfo.getProperty ("shared", true), juce::dontSendNotification);
    shareToggle.setButtonText (signedIn ? "share online" : "share online (sign in to share)");
    shareToggle.setTooltip (signedIn ? "Uploads the preset as your shared preset"
                                     : "Sharing needs an account: sign in on the account page. Saving keeps the preset on this computer without one.");
}

//==============================================================================
juce::String PresetSavePanel::tagsFrom (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",", "\"");

    juce::StringArray tags;

    for (auto token : tokens)
    {
        token = token.trim();

        // The length is measured without quotes, but the token is added with them, so a tag
        // holding a comma survives the next split. The text a, pad ,"warm, wide" becomes
        // pad,"warm, wide": the single letter is dropped.
        if (token.unquoted().trim().length() > 1)
            tags.add (token);
    }

    return tags.joinIntoString (",");
}

bool PresetSavePanel::save()
{
    auto* p = processor.get();

    if (p == nullptr)
        return false;

    const auto typed = nameEditor.getText();

    if (typed == "name" || typed.trim().isEmpty())
    {
        showNotification ("You must name the preset");
        return false;
    }

    // Refused without a message while the processor is busy; the form stays open and the user can
    // press save again.
    if (p->isLoadingOrSaving())
        return false;

    auto tree = p->getLoadedPresetTree();
    const auto newName = toProperName (typed);

    // This test must come before the new name is set, since the tree still holds the old one here.
    // Set first, the names would always match and a renamed preset would keep its store ids. The
    // typed text is compared in its converted form, the one that gets stored.
    if (newName != tree["name"].toString())
        for (const auto& id : idsOfAStorePreset)
            tree.removeProperty (id, nullptr);

    tree.setProperty ("name", newName, nullptr);
    tree.setProperty ("preset_name", newName, nullptr);
    tree.setProperty ("tags", tagsFrom (tagsEditor.getText()), nullptr);
    tree.setProperty ("group", juce::String(), nullptr);
    tree.setProperty ("comments", commentsEditor.getText(), nullptr);
    // The pack box is read only for the developer account; everyone else gets "User" whatever the
    // box shows.
    tree.setProperty ("pack", developerAccount ? packBox.getText() : juce::String ("User"), nullptr);
    tree.setProperty ("product_name", p->getName(), nullptr);
    // Two decimals are always written, so 1.5 is stored as "1.50".
    tree.setProperty ("product_version", juce::String (p->getVersionNumber(), 2), nullptr);
    // Signed out, the preset keeps the choice it had for when the user signs in.
    if (shareToggle.isEnabled())
        tree.setProperty ("shared", shareToggle.getToggleState(), nullptr);

    // A shared preset's own assets go first: the file written next names them.
    if (isSharing())
    {
        if (auto* uploads = dynamic_cast<PresetAssetUploads*> (p))
        {
            // The web client must have the account before the processor starts its asset uploads.
            useAccountOf (*p);
            uploads->uploadPresetAssets (developerAccount);
        }
    }

    // savePreset() takes no record, so the edited one has to reach the processor first.
    p->updatePresetEntry (tree, false);
    const auto written = p->savePreset();

    // An empty File means nothing was written. The processor's reason is added when it has one,
    // and the form stays open with the user's entries.
    if (written == juce::File())
    {
        const auto why = p->getLastStateError();
        showNotification ("The preset was not saved" + (why.isNotEmpty() ? ": " + why : juce::String()));
        return false;
    }

    if (! fileAndShare (written, tree))
        return false;

    setVisible (false);
    return true;
}

bool PresetSavePanel::fileAndShare (const juce::File& written, const juce::ValueTree& record)
{
    auto* p = processor.get();

    // Filed first, so that the upload reads the file where it now lies.
    const auto filed = p->filePresetIntoPack (written);

    if (filed == juce::File() || ! filed.existsAsFile())
    {
        showNotification ("The preset was not saved: its file could not be read back");
        return false;
    }

    if (isSharing())
    {
        // Set here as well, because save() does so only for processors that implement
        // PresetAssetUploads.
        useAccountOf (*p);

        // The upload gets its own copy of the record, so later changes to the tree do not reach
        // it.
        if (auto* client = dynamic_cast<API_Adaptor*> (&p->getWebClient()))
            client->uploadPreset (record.createCopy(), filed.getFullPathName(), false);
    }

    // Needed for unshared presets too, and only after filing, so that the search finds the file in
    // its pack.
    p->triggerPresetSearch();
    return true;
}

bool PresetSavePanel::isSharing() const
{
    // The toggle shows the sign-in state as of its last update, so the login is asked for again at
    // this moment.
    return shareToggle.isEnabled() && shareToggle.getToggleState() && sharedData->isLoggedIn();
}

void PresetSavePanel::useAccountOf (InternalPlugin& p)
{
    if (auto* client = dynamic_cast<API_Adaptor*> (&p.getWebClient()))
        client->setUserData (sharedData->getUserData());
}

//==============================================================================
void PresetSavePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Only the stored record is refreshed; the editors are left alone so that text being typed is
    // not lost.
    if (auto* p = processor.get())
        presetInfo = p->getLoadedPresetTree();

    updateShareToggle();
}

void PresetSavePanel::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == juce::Identifier ("id"))
        updateShareToggle();
}

void PresetSavePanel::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        save();
}

void PresetSavePanel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    repaint();
}

void PresetSavePanel::mouseDown (const juce::MouseEvent&)
{
    toFront (true);
}

//==============================================================================
void PresetSavePanel::resized()
{
    // At 300 by 420 the comments end at 225, the toggle spans 229 to 249, the save button 255 to
    // 285 and the producer box 316 to 416.
    const auto w = getWidth() - 20;
    nameEditor.setBounds (10, 30, w, 20);
    packBox.setBounds (10, 75, w, 20);
    tagsEditor.setBounds (10, 120, w, 20);
    commentsEditor.setBounds (10, 165, w, 60);
    shareToggle.setBounds (10, commentsEditor.getBottom() + 4, w, 20);
    saveButton.setBounds (10, shareToggle.getBottom() + 6, w, 30);
    producerBox->setBounds (10, getHeight() - 104, w, 100);
}

void PresetSavePanel::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));

    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.4f));
    g.setFont (juce::Font (12.0f, juce::Font::italic));

    // Captions take their places from the controls, so they follow any change in resized(). The
    // pack box at y = 75 puts its caption at 60 to 75, ending right at the box.
    const auto width = juce::jmax (0, nameEditor.getWidth() - 20);
    const auto caption = [&] (const char* text, const juce::Component& below, int above)
    {
        g.drawText (text, 10, below.getY() - above, width, 15, juce::Justification::centredLeft, true);
    };

    caption ("Title ", nameEditor, 17);
    caption ("Pack", packBox, 15);
    caption ("Tags", tagsEditor, 15);
    caption ("Comments ", commentsEditor, 15);
    caption ("Preset by ", *producerBox, 16);
}
