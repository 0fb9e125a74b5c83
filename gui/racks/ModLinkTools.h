#pragma once

#include "framework/modulation/AutoMod.h"
#include "gui/windows/AllWindowsMouseListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class InternalPlugin;
class TW_Slider;

/** Linking modulation sources to parameters from the interface.

    toggleModLink is the one operation that creates, revives or removes a link. It edits links only
    through AutoMod's link operations, which publish to the audio thread and keep the targets'
    source counts (one per link, whatever its depth).

    Message thread only.
*/
namespace ModLinkTools
{
    enum class LinkResult { added, setToHalf, revived, removed, refused };

    /** Links source to the parameter (its delegate when it has one):
        - no modifier: an existing link gets depth 0.5, else a new link at 0.5 is added;
        - with Shift, Ctrl or Alt: a link of non-zero depth is removed, a link of depth 0 gets
          0.5, and without a link a new one at 0.5 is added.
        An audio-rate source (type 8) links only to parameters that take audio-rate modulation.
    */
    LinkResult toggleModLink (MidiParam* parameter, AutoMod::Ptr source, juce::ModifierKeys mods);

    /** toggleModLink with the modifier keys held now. */
    LinkResult toggleModLink (MidiParam* parameter, AutoMod::Ptr source);

    /** The parameter a link of a control's parameter goes to: its delegate, else itself. */
    MidiParam* linkTarget (MidiParam* parameter);

    /** Whether source may drive the parameter at all (audio-rate sources need audio-rate targets). */
    bool canLink (const AutoMod& source, MidiParam& parameter);

    /** The index of source's first link to the parameter's value object, or -1. */
    int findLink (const AutoMod& source, const MidiParam& parameter);

    /** The nearest TW_Slider at or above a component, or null. */
    TW_Slider* findSliderAt (juce::Component* component);

    /** Whether the parameter belongs to the processor's tree: the processor itself (its
        parameters, its sources' and meta knobs' parameters, its effect chain and the effects in
        it), its parent, or a processor nested in it.
    */
    bool belongsToProcessorTree (InternalPlugin& processor, const MidiParam& parameter);

    //==============================================================================
    /** What the racks' link buttons and panels are: they arm link mode for their processor's
        source, may refuse a press on one of their own controls, and hear when a press ended link
        mode or when the mouse moved anywhere in the application.
    */
    class Client
    {
    public:
        virtual ~Client() = default;

        /** The processor whose sources this client links. */
        virtual InternalPlugin* getLinkProcessor() const = 0;

        /** Whether this client armed the source (it owns it). */
        virtual bool ownsSource (const AutoMod& source) const = 0;

        /** A press on a slider that this client keeps for itself while source is armed. */
        virtual bool refusesTarget (juce::Component&, const AutoMod&) const   { return false; }

        /** Every mouse press of the application, before the link step runs. */
        virtual void globalMouseDown (const juce::MouseEvent&) {}

        /** Every mouse move, enter and exit of the application. */
        virtual void globalMouseMove (const juce::MouseEvent&) {}

        /** The press that linked ended link mode; called on the client that armed it. */
        virtual void linkModeEnded (AutoMod&) {}

        /** Link mode or the selection changed through a link step. */
        virtual void linkStateChanged() {}
    };

    /** The process-wide listener of every mouse event in the program's windows: it hands each
        press and move to the clients once, then runs one link step per press, whichever rack or
        panel armed link mode. It listens while it has clients, through AllWindowsMouseListener
        (not as the desktop's global listener, whose pointer poll would wake the idle program).
    */
    class Router : private juce::MouseListener
    {
    public:
        static Router& getInstance();

        void addClient (Client*);
        void removeClient (Client*);
        int getNumClients() const noexcept                         { return clients.size(); }

        /** The link step of one press: returns whether it linked. Public for the racks' own
            clicks and for tests.
        */
        bool handleLinkPress (juce::Component* pressed, juce::ModifierKeys mods);

        /** Tells every client that the link state changed. */
        void notifyLinkStateChanged();

    private:
        Router() = default;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;

        Client* findArmingClient (const AutoMod& source) const;

        juce::Array<Client*> clients;
        std::unique_ptr<AllWindowsMouseListener> windows;
    };
}
