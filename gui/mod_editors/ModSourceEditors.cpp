/*
 * Chooses the editor component for a modulation source: the type tag picks a case, and editorFor
 * then checks the object's real class before building on it. installModSourceEditors stores this
 * choice in AutoMod::editorFactory, so it has to run before a source is asked for its editor
 * through that hook.
 */
#include "gui/mod_editors/ModSourceEditors.h"

#include "gui/mod_editors/ADSRModUI.h"
#include "gui/mod_editors/AudioModUI.h"
#include "gui/mod_editors/BlankModUI.h"
#include "gui/mod_editors/CurveModUI.h"
#include "gui/mod_editors/EnvFollModUI.h"
#include "gui/mod_editors/SeqModUI.h"
#include "gui/mod_editors/WaveGenModUI.h"

namespace
{
    /** The editor when the source really is of the class its type names, else null. */
    template <typename Editor, typename Source>
    juce::Component* editorFor (AutoMod& source)
    {
        // Tag and class can disagree; the cast then gives null and the caller gets no editor,
        // where a static_cast would hand the editor an object of the wrong class.
        if (auto* typed = dynamic_cast<Source*> (&source))
            return new Editor (*typed);

        return nullptr;
    }
}

juce::Component* createModSourceEditor (AutoMod& source)
{
    switch (source.getModType())
    {
        case AutoMod::emptySlotType:         return new BlankModUI (source);
        case AutoMod::lfoType:               return editorFor<WaveGenModUI, WaveGenMod> (source);
        case AutoMod::envelopeFollowerType:  return editorFor<EnvFollModUI, EnvFollMod> (source);
        case AutoMod::adsrType:              return editorFor<ADSRModUI, ADSRMod> (source);
        case AutoMod::sequencerType:         return editorFor<SeqModUI, SeqMod> (source);
        case AutoMod::curveType:             return editorFor<CurveModUI, CurveMod> (source);
        case AutoMod::audioFollowerType:     return editorFor<AudioModUI, AudioMod> (source);
        default:                             return nullptr;
    }
}

void installModSourceEditors()
{
    AutoMod::editorFactory = [] (AutoMod& source) { return createModSourceEditor (source); };
}
