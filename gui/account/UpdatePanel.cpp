/*
 * Fetches the list of current product versions through the panel's own web client and turns it
 * into rows that compare each version with the one the account records. A request ends in
 * changeListenerCallback, reached by the client's change message or by the timer, which passes the
 * reply to takeReply or counts a failure that sets the next attempt. The product at index i of the
 * reply, the link at i and the button at i belong to one row, so the three must stay in step. An
 * empty button array is also what marks the panel as still checking.
 */
#include "gui/account/UpdatePanel.h"

#include "framework/state/MySharedData.h"
#include "framework/state/SupportFolders.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

namespace
{
    constexpr const char* versionsPath = "updates/get_all_current_versions/";

    // The query is left out of the comparison, so parameters on the address do not matter. An
    // empty response, as findResponse may give, fails the test too.
    bool isVersionsReply (const API_Adaptor::Response& reply)
    {
        return reply.url.toString (false).endsWith (versionsPath);
    }

    /** A product's link: opens its page through the panel's launcher, never through the shell. */
    struct ProductLink : juce::HyperlinkButton
    {
        ProductLink (const juce::String& name, const juce::URL& page, UpdatePanel::BrowserLauncher& launcherToUse)
            : juce::HyperlinkButton (name, page), launcher (launcherToUse) {}

        // Replaces the JUCE button's own behaviour, which would open the address itself. An empty
        // or non-https address does nothing.
        void clicked() override
        {
            if (launcher != nullptr && getURL().toString (false).startsWith ("https://"))
                launcher (getURL());
        }

        // Refers to the panel's own member, so a link must not be used after its panel is gone.
        UpdatePanel::BrowserLauncher& launcher;
    };

    /** A row button's colour, toggled or not (the look draws a toggled button in its "on" colour). */
    void setButtonColour (juce::Button& button, juce::Colour colour)
    {
        button.setColour (juce::TextButton::buttonColourId, colour);
        button.setColour (juce::TextButton::buttonOnColourId, colour);
    }

    /** The address without its query and fragment. */
    juce::String pathPartOf (const juce::String& address)
    {
        // Cuts at whichever mark comes first: "a/b.pkg?x=1#y" and "a/b.pkg#y?x" both give
        // "a/b.pkg".
        return address.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    }
}

//==============================================================================
UpdatePanel::UpdatePanel (juce::ValueTree account, BrowserLauncher launcherToUse, Clock clockToUse)
    : owned (std::move (account)),
      available ("response"),
      launcher (std::move (launcherToUse)),
      clock (std::move (clockToUse)),
      updatesFolder (getUpdatesFolder())
{
    // Both clock functions must be filled in before the lines below, since nextAttempt and
    // deleteOldInstallers call them at once.
    if (clock.now == nullptr)
        clock.now = [] { return juce::Time::getCurrentTime(); };

    if (clock.createdAt == nullptr)
        clock.createdAt = [] (const juce::File& f) { return f.getCreationTime(); };

    nextAttempt = clock.now();
    deleteOldInstallers();

    // Listening starts before the request goes out, so that its change message finds a listener.
    adaptor.addChangeListener (this);
    requestVersions();

    setSize (500, 550);
    startTimer (timerMs);
}

UpdatePanel::~UpdatePanel()
{
    // The timer and the client both call back into the panel, so they are cut off before any
    // member is destroyed.
    stopTimer();
    adaptor.removeChangeListener (this);

    for (auto* b : buttons)
        b->removeListener (this);
}

//==============================================================================
juce::int64 UpdatePanel::toHundredths (double version) noexcept
{
    // NaN and infinity have no meaningful integer, so they count as version 0.
    if (! std::isfinite (version))
        return 0;

    // The limit keeps the product at or below 1.0e14, well inside 64 bits. Rounding matters
    // because a decimal such as 2.3 has no exact binary form: both "2.3" and "2.30" become 230 and
    // compare equal.
    return (juce::int64) std::llround (juce::jlimit (-1.0e12, 1.0e12, version) * 100.0);
}

juce::String UpdatePanel::productKey (const juce::String& productName)
{
    // "My Synth 2" becomes "MySynth2". The key names the account's child tree and also ends the
    // product page's address. A name without any of these characters gives an empty key, which
    // callers must treat as no record.
    return productName.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

juce::File UpdatePanel::installerFileFor (const juce::String& downloadAddress, const juce::File& folder)
{
    // The query is cut off before unescaping, so an escaped "%3F" inside the name is not taken for
    // the start of a query. For example ".../Setup%201.pkg?id=7" gives "Setup 1.pkg".
    const auto path = pathPartOf (downloadAddress.trim());
    const auto name = juce::URL::removeEscapeChars (path.fromLastOccurrenceOf ("/", false, false));

    // Tested after unescaping, so that "..%2Fx.pkg", now "../x.pkg", is caught by its slash. A
    // name that createLegalFileName would alter is refused, not corrected.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\")
        || name.containsChar (0) || name != juce::File::createLegalFileName (name))
        return {};

    // A second check on the finished path: the file must sit directly in the folder, since
    // updateRowButton may delete what is returned here.
    const auto file = folder.getChildFile (name);
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::File UpdatePanel::getUpdatesFolder()
{
    return supportFolder (SupportArea::housekeeping).getChildFile ("Updates");
}

juce::String UpdatePanel::getProductPageAddress()
{
    const auto address = MySharedData::getInstance()->getSettings ("web")["productPageAddress"].toString().trim();
    // The prefix test is case-sensitive, and the rest of the address is taken as it stands:
    // makeRows appends the product key directly, so the setting must end with whatever separator
    // the pages need.
    return address.startsWith ("https://") ? address : juce::String();
}

juce::RelativeTime UpdatePanel::getRetryDelay() const noexcept
{
    if (failures <= 0)
        return juce::RelativeTime();

    // Doubles with each failure: 1 gives 2000 ms, 2 gives 4000 and 5 gives 32000. The sixth would
    // give 64000, which the cap below turns into 60000. Limiting the shift to 6 keeps a long run
    // of failures from overflowing.
    auto ms = (juce::int64) firstRetryMs << juce::jmin (failures - 1, 6);
    return juce::RelativeTime::milliseconds (juce::jmin (ms, (juce::int64) lastRetryMs));
}

juce::String UpdatePanel::getStatusText() const
{
    if (! isChecking())
        return {};

    // A retry under way shows this text as well, even after earlier failures. paint compares
    // against this exact string to choose the dotted line, so the two must change together.
    if (waitingForReply || failures == 0)
        return "Checking Online";

    // Rounded up, so 1.2 s left reads as 2 s and the count reaches 0 only when the attempt is due.
    const auto wait = (int) std::ceil ((nextAttempt - clock.now()).inSeconds());
    const auto retry = wait > 0 ? "Trying again in " + juce::String (wait) + " s." : juce::String ("Trying again now.");

    if (lastFailureUnreachable)
        return "The program cannot reach the update service.\nCheck the internet connection. " + retry;

    return "The update service did not list any versions.\n" + retry;
}

//==============================================================================
void UpdatePanel::deleteOldInstallers()
{
    if (! updatesFolder.isDirectory())
        return;

    const auto now = clock.now();

    for (const auto& file : updatesFolder.findChildFiles (juce::File::findFiles, true, "*.pkg;*.exe",
                                                          juce::File::FollowSymlinks::no))
    {
        // Each hit is checked again just before a possible deletion: it must lie below the folder,
        // and links are left alone.
        if (! file.isAChildOf (updatesFolder) || file.isSymbolicLink())
            continue;

        // Strictly older: a file of exactly three days stays until a later panel is made.
        if (now - clock.createdAt (file) > juce::RelativeTime::days (installerMaxAgeDays))
            file.deleteFile();
    }
}

void UpdatePanel::requestVersions()
{
    // Set before the call, so that the flag already holds if the client reports a change at once.
    waitingForReply = true;
    adaptor.getAllCurrentVersions();
}

void UpdatePanel::timerCallback()
{
    // Rows exist, so there is nothing left to poll or animate.
    if (! isChecking())
    {
        stopTimer();
        return;
    }

    // Idle means that no worker runs and nothing is queued, so no reply to the last request can
    // still be on its way.
    const auto idle = ! adaptor.isThreadRunning() && adaptor.getNumQueuedRequests() == 0;

    // Without this, a request that ended without a change message would leave waitingForReply set
    // and block every retry. If a failure is counted here, nextAttempt moves at least 2 s ahead,
    // so the next test does not ask again in the same tick.
    if (waitingForReply && idle)
        changeListenerCallback (&adaptor);   // a reply the change message has not brought yet, or none

    if (! waitingForReply && idle && clock.now() >= nextAttempt)
        requestVersions();

    // Keeps the dots moving and the countdown current.
    repaint();
}

void UpdatePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    adaptor.removeOldResponses();

    const auto reply = adaptor.findResponse (juce::URL (API_Adaptor::getBaseAddress() + versionsPath));

    // A change message can arrive while the request is still running, so a missing reply counts as
    // a failure only once the client is idle.
    if (! isVersionsReply (reply))
    {
        // No reply cached: either none came yet, or it went (purged) unseen.
        if (waitingForReply && ! adaptor.isThreadRunning() && adaptor.getNumQueuedRequests() == 0)
        {
            waitingForReply = false;
            countFailure (true);
        }

        return;
    }

    // Taken out of the client's cache, so that the next call does not find this same reply and
    // count it twice.
    adaptor.removeResponsesFor (reply);
    waitingForReply = false;

    // A reply arriving after the rows were made is dropped, because makeRows appends and would
    // list the products twice.
    if (reply.tree.isValid() && reply.tree.getNumChildren() > 0 && isChecking())
    {
        takeReply (reply.tree);
        return;
    }

    // Text that came back without products means the service answered but listed nothing, and
    // getStatusText words the two cases differently.
    if (isChecking())
        countFailure (reply.text.trim().isEmpty());   // nothing came back: no connection
}

void UpdatePanel::countFailure (bool unreachable)
{
    // Must come before getRetryDelay, which returns 0 for no failures; the first failure then
    // waits 2 s.
    ++failures;
    lastFailureUnreachable = unreachable;
    nextAttempt = clock.now() + getRetryDelay();
    repaint();
}

void UpdatePanel::takeReply (const juce::ValueTree& reply)
{
    // Stored before makeRows, which reads its products from here. The copy keeps the rows
    // independent of the client's own tree.
    available = reply.createCopy();
    failures = 0;
    stopTimer();
    makeRows();
    repaint();
}

//==============================================================================
double UpdatePanel::installedVersionOf (const juce::ValueTree& product) const
{
    // A product without a usable key, a record or a "version" counts as 0.0, shown as "0.00".
    // updateRowButton therefore looks for the record itself to tell "not recorded" from version 0.
    const auto key = productKey (product["product"].toString());
    const auto record = key.isNotEmpty() ? owned.getChildWithName (key) : juce::ValueTree();
    return record.isValid() ? (double) record.getProperty ("version", 0.0) : 0.0;
}

void UpdatePanel::makeRows()
{
    const auto base = getProductPageAddress();

    for (int i = 0; i < available.getNumChildren(); ++i)
    {
        const auto product = available.getChild (i);
        const auto name = product["product"].toString();

        // Without a base address the link gets an empty URL, which fails the https test in both
        // click handlers.
        auto* link = links.add (new ProductLink (name, juce::URL (base.isNotEmpty() ? base + productKey (name) : juce::String()), launcher));
        link->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        link->setFont (juce::Font (14.0f), false, juce::Justification::centred);
        addAndMakeVisible (link);

        auto* button = buttons.add (new juce::TextButton ("Download", "Download"));
        setButtonColour (*button, StyleSheet::fixedColour (*this, StyleSheet::warningColourId));
        // No notification, as this is only the look's "on" state and not a click.
        button->setToggleState (true, juce::dontSendNotification);
        button->setConnectedEdges (juce::Button::ConnectedOnLeft);
        button->addListener (this);
        addAndMakeVisible (button);

        // Needs the button just added at index i.
        updateRowButton (i);
    }

    // The panel grows but does not shrink. At a height of 550, 21 products need 34 + 22 * 21 + 45
    // = 541 and fit; 22 need 563.
    const auto needed = rowTop + rowStep * available.getNumChildren() + 45;

    if (needed > getHeight())
        setSize (getWidth(), needed);

    // setSize does not call resized when the size stays the same, so the new rows are placed here.
    resized();
}

// Sets the text, colours and enabled state of one row from the account record, the listed version
// and the installer file. It can also delete that file, so calling it has effects on disk.
void UpdatePanel::updateRowButton (int row)
{
    auto* button = buttons[row];
    const auto product = available.getChild (row);

    if (button == nullptr)
        return;

    const auto installer = installerFileFor (product["download"].toString(), updatesFolder);
    const auto key = productKey (product["product"].toString());

    // With a record, versions decide. A recorded version above the listed one matches neither case
    // and leaves the button as makeRows made it.
    if (key.isNotEmpty() && owned.getChildWithName (key).isValid())
    {
        const auto installed = toHundredths (installedVersionOf (product));
        const auto current = toHundredths (product["version"].toString().getDoubleValue());

        if (installed < current)
        {
            button->setButtonText ("Get Update");
            setButtonColour (*button, StyleSheet::fixedColour (*this, StyleSheet::confirmColourId));
            button->setColour (StyleSheet::strokeColourId, StyleSheet::fixedColour (*this, StyleSheet::detectorEqColourId));
            button->setToggleState (true, juce::dontSendNotification);
        }
        else if (installed == current)
        {
            button->setButtonText ("Up To Date");
            button->setEnabled (false);
            button->setColour (StyleSheet::strokeColourId, StyleSheet::fixedColour (*this, StyleSheet::paleColourId));
            setButtonColour (*button, StyleSheet::fixedColour (*this, StyleSheet::paleColourId));

            // An empty File, from an address without a plain file name, is not a child of the
            // folder and stops here.
            if (installer.isAChildOf (updatesFolder))
            {
                // An installer may be a folder. A link goes to deleteFile instead, so that what it
                // points to is not walked and emptied.
                if (installer.isDirectory() && ! installer.isSymbolicLink())
                    installer.deleteRecursively();
                else if (installer.existsAsFile() || installer.isSymbolicLink())
                    installer.deleteFile();
            }
        }

        return;
    }

    if (installer.existsAsFile())
    {
        button->setButtonText ("Install");
        button->setColour (juce::TextButton::textColourOffId, findColour (StyleSheet::accentColourId));
    }
    else
    {
        button->setButtonText ("Download");
    }
}

void UpdatePanel::buttonClicked (juce::Button* clicked)
{
    // A button of another type casts to null, which is not in the array and gives -1.
    const auto row = buttons.indexOf (dynamic_cast<juce::TextButton*> (clicked));

    if (row < 0)
        return;

    // The row's link holds the page address, so the button opens the same page whatever its text
    // says.
    if (const auto url = links[row]->getURL(); launcher != nullptr && url.toString (false).startsWith ("https://"))
        launcher (url);   // a failed launch is not reported

    setVisible (false);
}

//==============================================================================
void UpdatePanel::resized()
{
    // Four equal columns between margins of 20: at width 500 each is 115 wide with cells of 113,
    // and the buttons start at 365. paint places its cells by the same sums, so change both
    // together.
    const auto col = columnWidth();
    const auto cell = (int) (col - 2.0f);

    for (int i = 0; i < buttons.size(); ++i)
    {
        const auto y = rowTop + rowStep * i;
        links.getUnchecked (i)->setBounds (20, y, cell, rowHeight);
        buttons.getUnchecked (i)->setBounds ((int) (3.0f * col + 20.0f), y, cell, rowHeight);
    }
}

void UpdatePanel::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    const auto col = columnWidth();
    const auto d = (int) col;
    const auto text = findColour (StyleSheet::textColourId);

    g.fillAll (findColour (StyleSheet::backgroundColourId));

    if (const auto status = getStatusText(); status == "Checking Online")
    {
        // One to four dots, a step every 250 ms: 620 % 1000 / 250 + 1 = 3.
        const auto dots = juce::String::repeatedString (".", (int) (juce::Time::getApproximateMillisecondCounter() % 1000) / 250 + 1);
        g.setColour (text);
        g.setFont (juce::Font (15.0f));
        g.drawText (dots + " " + status + " " + dots, getLocalBounds(), juce::Justification::centred, false);
    }
    else if (status.isNotEmpty())
    {
        g.setColour (text);
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (status, getLocalBounds().reduced (30, 0), juce::Justification::centred, 4);
    }

    g.setColour (text);
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("Software", 20, 10, d, 20, juce::Justification::centred, true);
    g.drawText ("Installed", (int) (col + 20.0f), 10, d, 20, juce::Justification::centred, true);
    g.drawText ("Available", (int) (2.0f * col + 20.0f), 10, d, 20, juce::Justification::centred, true);

    const auto cellWidth = col - 2.0f;
    const auto background = findColour (StyleSheet::backgroundColourId).withAlpha (0.9f);
    g.setFont (juce::Font (15.0f));

    // Bounded by both counts, as the tree is filled before the buttons are made.
    for (int i = 0; i < available.getNumChildren() && i < buttons.size(); ++i)
    {
        const auto product = available.getChild (i);
        const auto y = (float) (rowTop + rowStep * i);
        const auto fill = background.withRotatedHue ((float) i * 0.02f);

        // Only three cells are filled, as the button covers the fourth column. The first gets no
        // text here because the link on top draws the product's name.
        for (int c = 0; c < 3; ++c)
        {
            g.setColour (c == 0 ? fill.brighter (0.1f) : fill.brighter (0.05f));
            g.fillRect (juce::Rectangle<float> ((float) c * col + 20.0f, y, cellWidth, (float) rowHeight));
        }

        g.setColour (text);
        g.drawText (juce::String (installedVersionOf (product), 2), juce::Rectangle<float> (col + 20.0f, y, cellWidth, (float) rowHeight),
                    juce::Justification::centred, true);
        g.drawText (juce::String (product["version"].toString().getDoubleValue(), 2),
                    juce::Rectangle<float> (2.0f * col + 20.0f, y, cellWidth, (float) rowHeight), juce::Justification::centred, true);
    }
}
