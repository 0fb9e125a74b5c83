#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "online/API_Adaptor.h"

#include <functional>

/** The account page's "GET UPDATES": the maker's products with the version the account has, the
    version available now, and a button that opens the product's page.

    At creation the panel deletes installers ("*.pkg", "*.exe") older than three days from the
    "Updates" folder and its sub-folders, and asks the web service for the current versions. Until
    a reply with at least one product arrives it asks again whenever its web client is idle,
    waiting 2 s after the first failed reply and twice as long after each further one, up to 60 s.
    Meanwhile it shows " Checking Online " while a request is out, and after a failure what
    happened (the service could not be reached, or it listed no versions), what the user can do
    and when it tries again. Its timer (and so its repainting) stops once the products are listed.

    Versions compare as numbers with two decimals, as they are shown: "1.50" equals 1.5 and
    "2.10" equals "2.1". A row's button reads "Get Update" (older installed), "Up To Date" (equal;
    the row's installer file is then deleted), "Install" (no version recorded, installer present)
    or "Download".

    A row's installer file is the "Updates" folder's child named by the last part of the row's
    download address; an address whose last part is not a plain file name has none. Nothing
    outside that folder is ever deleted. Rows, links and buttons are made when a reply arrives;
    painting only draws.

    Its owner (the account page) deletes it.

    The clock (now, and a file's creation time) can be replaced: on Linux a file's creation time is
    its status-change time, which nothing can set back.

    Threads: message thread only; the request runs on the web client's worker.
*/
class UpdatePanel : public ColorShiftingComponent,
                    private juce::Button::Listener,
                    private juce::ChangeListener,
                    private juce::Timer
{
public:
    /** Opens an address in the system browser; false when it could not. */
    using BrowserLauncher = std::function<bool (const juce::URL&)>;

    struct Clock
    {
        std::function<juce::Time()> now;
        std::function<juce::Time (const juce::File&)> createdAt;
    };

    /** account: the tree whose children named by product keys carry the installed "version".
        Without a launcher the buttons open nothing (they still hide the panel).
    */
    explicit UpdatePanel (juce::ValueTree account, BrowserLauncher launcher = {}, Clock clock = {});
    ~UpdatePanel() override;

    //==============================================================================
    int getNumRows() const noexcept                            { return buttons.size(); }
    juce::TextButton* getRowButton (int row) const noexcept    { return buttons[row]; }
    juce::HyperlinkButton* getRowLink (int row) const noexcept { return links[row]; }

    /** True while no versions have arrived. */
    bool isChecking() const noexcept                           { return buttons.isEmpty(); }

    /** What the panel says while no versions are listed (empty once they are). */
    juce::String getStatusText() const;

    /** The delay before the next attempt after the failures so far (0 before any). */
    juce::RelativeTime getRetryDelay() const noexcept;

    /** True from a request for the versions until its reply (or its failure) has been taken. */
    bool isWaitingForReply() const noexcept                    { return waitingForReply; }

    API_Adaptor& getWebClient() noexcept                       { return adaptor; }

    //==============================================================================
    /** The version as it is shown and compared: in hundredths, rounded. */
    static juce::int64 toHundredths (double version) noexcept;

    /** The product's name reduced to [A-Za-z0-9_]. */
    static juce::String productKey (const juce::String& productName);

    /** The installer file of a download address in the folder; an empty File when the address
        does not end in a plain file name.
    */
    static juce::File installerFileFor (const juce::String& downloadAddress, const juce::File& updatesFolder);

    /** The user's "Updates" folder. */
    static juce::File getUpdatesFolder();

    /** The base of the product pages: the "productPageAddress" of the "web" settings group when it
        is an https address, else empty (the buttons then open nothing).
    */
    static juce::String getProductPageAddress();

    static constexpr int timerMs = 66;
    static constexpr int firstRetryMs = 2000, lastRetryMs = 60000;
    static constexpr int installerMaxAgeDays = 3;
    static constexpr int rowTop = 34, rowStep = 22, rowHeight = 20;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

    void deleteOldInstallers();
    void requestVersions();
    void takeReply (const juce::ValueTree& reply);
    void countFailure (bool unreachable);
    void makeRows();
    void updateRowButton (int row);
    float columnWidth() const noexcept                         { return (float) (getWidth() - 40) * 0.25f; }
    double installedVersionOf (const juce::ValueTree& product) const;

    juce::ValueTree owned, available;
    juce::OwnedArray<juce::HyperlinkButton> links;
    juce::OwnedArray<juce::TextButton> buttons;
    API_Adaptor adaptor;
    BrowserLauncher launcher;
    Clock clock;
    juce::File updatesFolder;
    int failures = 0;
    bool lastFailureUnreachable = false;
    juce::Time nextAttempt;
    bool waitingForReply = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatePanel)
};
