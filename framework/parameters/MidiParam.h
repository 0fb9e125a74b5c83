#pragma once

#include "framework/parameters/MidiLearner.h"
#include "framework/parameters/ParameterButton.h"
#include "framework/parameters/ParameterGestureGate.h"
#include "framework/parameters/ParameterStateTree.h"
#include "framework/parameters/ParameterValueObject.h"
#include "framework/parameters/ValueObjectSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

class ObjectWithParamArray;

/** The one parameter type of the product: host-automatable, MIDI- and key-learnable, and a view
    onto a shared ParameterValueObject that holds the value, its units and its modulation.
    Several parameters may share one value object; they then show and change one value.

    The host value is the value the host sees: 1 - x when the parameter is inverted, x being the
    stored normalised value.

    Threads: setNormalisedValue runs on the audio thread (host automation, MIDI mappings) and on
    the message thread (controls, state loading). On the audio thread it only changes atomics and
    tells the host; the parameter's state tree, its change message and its listeners are brought
    up to date on the message thread by a process-wide timer. Automation points are recorded only
    on the message thread. Ranges and units are published as whole sets by the value object, so
    any thread may read them while the load/save or message thread edits them; names are edited on
    the message thread or while a state loads. The value object is swapped (shareValueWith) on the
    message thread or a loading thread, never under a reader's feet (see getValueObject).

    Its parts, each a class of its own: the value object it holds (ValueObjectSlot), its gestures
    (ParameterGestureGate), the button it acts as for presses (ParameterButton) and its copy of
    its state (ParameterStateTree); its MIDI and key mappings are the MidiLearner it is.
*/
class MidiParam : public MidiLearner,
                  public juce::RangedAudioParameter,
                  public ParameterValueObject::Listener,
                  public juce::Value::Listener
{
public:
    MidiParam (const juce::String& name, const juce::NormalisableRange<float>& range);
    MidiParam (const juce::String& name, MidiParam* source);
    ~MidiParam() override;

    void setNameAndID (const juce::String& name);
    void setInverted (bool shouldBeInverted)                    { MidiLearner::inverted = shouldBeInverted; }
    void setValueNames (juce::StringArray names, bool flag);

    //==============================================================================
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float hostValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isOrientationInverted() const override                 { return MidiLearner::inverted; }
    bool isAutomatable() const override                         { return true; }
    bool isMetaParameter() const override                       { return isMeta; }
    juce::String getCurrentValueAsText() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    //==============================================================================
    bool hasMappings() override;
    bool isLearning() override;
    void setLearning (bool shouldLearnKey) override;
    juce::KeyPress getKeyTrigger() override;
    void setKeyTrigger (const juce::KeyPress& key) override;
    MappingList getMappings() override;
    void addMidiMapping (const MappingEntry& entry) override;
    void clearMappings() override;
    void setValueFromMidi (float value, double time) override;
    int getMidiValue() override;

    /** Message thread: a key press or release from the editor; returns whether the key was used. */
    bool handleKeyTrigger (const juce::KeyPress& key, bool isKeyDown);

    //==============================================================================
    float getNormalisedValue() const;

    /** The value object's plain value (0 without one). Inline: sources read their parameters
        every block.
    */
    float getPlainValue() const noexcept
    {
        const auto* vo = getValueObject();
        return vo != nullptr ? vo->getPlainValue() : 0.0f;
    }

    /** getValue's host value, inline for the same per-block reads. */
    float getHostValue() const noexcept
    {
        const auto* vo = getValueObject();
        const auto x = vo != nullptr ? vo->getNormalisedValue() : 0.0f;
        return MidiLearner::inverted ? 1.0f - x : x;
    }

    /** The legal plain value set (by the host, a control or a state) while nothing modulates it,
        not where a modulation has moved it this block: what a save writes, unless the parameter is
        inverted (its save then writes the plain value of its host value). Any thread.
    */
    float getSavedPlainValue() const;

    float getModulatedValue() const;
    void setPlainValue (float plain);

    /** The core setter: x is the host value. Quantises, rounds switches, applies the block
        modulation offset and the limit range, stores the value and tells the host when notify is
        set. Real-time safe.
    */
    void setNormalisedValue (float x, bool notify, float time);

    float skewNormalised (float proportion) const;
    bool isModulated() const;
    void setModulationOffset (float offset);

    /** The host value that shows a plain value (mirrored when inverted). */
    float hostValueForPlain (float plain) const;

    //==============================================================================
    const juce::NormalisableRange<float>& getCurrentRange() const;
    const juce::NormalisableRange<float>& getMaxRange() const;
    void setRange (float low, float high);
    void setValueRange (float low, float high);
    void setSkew (double skew);
    void setSkewForCentre (double centre);
    void setDefaultValue (float value, bool isNormalised);
    void setUnits (const juce::String& units);
    juce::String getUnits() const;
    void setQIndex (int q);
    void setPitchQIndex (int p);
    void setPitchQuantisation (int key);
    void setUnitRange (int unit, const juce::NormalisableRange<float>& range, int a, int b);
    bool usesAltUnits() const;
    /** Makes the parameter a switch over 0..1: n = 0 a toggle, n = 1 a momentary button. */
    void setNumSteps (juce::uint8 n);

    /** The shared value. Any thread: a replaced object stays alive until the message thread has
        passed two of the parameters' timer ticks, so a caller may use it for the length of a call.
    */
    ParameterValueObject* getValueObject() const noexcept      { return valueObjectSlot.get(); }
    void setValueObject (ParameterValueObject* v);

    /** Counts the value objects replaced on any parameter, raised after each replacement is
        visible. A reader that keeps value-object pointers for a block looks them up again when
        the count has moved since it last did.
    */
    static std::uint64_t getValueObjectReplacements() noexcept  { return ValueObjectSlot::getReplacements(); }
    void shareValueWith (MidiParam* source, bool copyName);

    //==============================================================================
    void beginGesture();
    void endGesture();
    bool isInGesture() const;
    bool isTouched() const;
    void setTouchedFlag (bool touched);

    /** Applies the parameter's child of a processor's state tree: ranges, units, quantisation
        and value. A value that changes is announced to the host.
    */
    void loadState (juce::ValueTree processorTree);
    void saveState (juce::ValueTree processorTree);

    /** Applies only the value of the parameter's child of a processor's state tree (the default
        when it has none) with the present range, and announces it to the host. Leaves the tree,
        the ranges and the modulation alone.
    */
    void loadValue (const juce::ValueTree& processorTree);
    void loadMidiSettings (juce::ValueTree settingsTree);
    void saveMidiSettings (juce::ValueTree settingsTree);

    MidiParam* getDelegate() const                              { return delegate.get(); }
    void resetDelegate();

    /** The identifier as state and settings trees name this parameter's child. */
    juce::Identifier getChildName() const;

    /** Message thread: a copy of the parameter's own state tree. */
    juce::ValueTree getParamState() const;

    //==============================================================================
    /** Where a parameter's value is kept (the numbers are those older code used). */
    enum class SettingsMode : int
    {
        inState = 0,               ///< in the processor's state (presets, the host's chunk)
        inSettingsAndSession = 1,  ///< in the settings, and in a state only when it has a session
        inSettingsOnly = 2         ///< in the settings only; a loaded state leaves its ranges alone
    };

    /** How a parameter acts as a button (setNumSteps makes the two kinds of button). */
    using ButtonMode = ParameterButton::Mode;

    //==============================================================================
    bool isMeta = false;
    juce::StringArray valueNames;
    bool valueNamesFlag = false;
    juce::Colour displayColour { juce::Colours::white };
    bool acceptsBlockModulation = false;
    SettingsMode settingsMode = SettingsMode::inState;
    juce::String valueFormat;
    std::atomic<float> lastSetValue { -1.0f };
    juce::WeakReference<MidiParam> delegate;

    /** The button the parameter acts as: assigned and compared as a ButtonMode from any thread. */
    ParameterButton buttonMode;

    /** Items of a control's click menu of value names (0: a click opens no menu). */
    int numMenuChoices = 0;

    /** A button showing this parameter off turns its hue (an alternate colour). */
    bool altColour = false;

    /** Runs after every value change, on the thread that changed the value: keep it real-time safe. */
    std::function<void()> onValueChange;

    //==============================================================================
    /** Stops telling the host of value changes until releaseHostValue.

        An effect slot's host parameters take a state's values while they still stand for what
        the slot held before (the empty slot's plain range, another effect's scale); the effect
        the state puts into the slot is built afterwards, on the message thread. A value announced
        through the old scale reaches the host as a proportion that the host sends back once the
        parameter stands for the new effect, where it would move the effect's value elsewhere.
        The owner holds such parameters before applying the state, and releases them once they
        stand for their effect. Any thread: one atomic flag per parameter.
    */
    void holdHostValue() noexcept                   { hostValueHeld.store (true); }

    /** Value changes reach the host again; true when the parameter was held. */
    bool releaseHostValue() noexcept                { return hostValueHeld.exchange (false); }

    bool isHostValueHeld() const noexcept           { return hostValueHeld.load(); }

    /** Tells the host the value again from the message thread, at the parameters' next visit
        there (not while the host value is held).

        For a value that a state job changed on its own thread after the host had read the
        state's values (a range or a repair the job applies, another parameter sharing the value):
        told from that thread, a change reaches a VST3 host only as the processor's output of its
        next block, which hosts hand to the plug-in's controller without all of them taking it as
        the parameter's value. Any thread: one atomic flag.
    */
    void tellHostFromMessageThread() noexcept;

protected:
    void syncToMessageThread() override;

private:
    void valueObjectChanged (ParameterValueObject*) override;
    void valueEditedThroughAnother (ParameterValueObject*) override;
    void valueChanged (juce::Value&) override;

    void attachToValueObject();
    void detachFromValueObject();
    void applyHostValue (float x, bool notify, float time, bool force);
    void reapplyHostValue (float hostValue);
    void settleValue (float normalised, float unmodulated, bool notify, float time);
    float proportionOf (float plain) const;     // the scale range's proportion of a plain value
    void writeStateValue();
    void applyStoredValue (float plain);
    float plainValueToSave() const;
    void sendChangeMessageFromAnyThread();
    bool ownedByMasterProcessor() const;
    bool ownedBySettledMasterProcessor() const;     // owned by the master, which loads nothing now
    bool askMasterOwner (bool (*answer) (ObjectWithParamArray&)) const;   // false when no master owns it

    ParameterStateTree paramState;
    ValueObjectSlot valueObjectSlot;
    ParameterGestureGate gestures { *this };
    std::atomic<bool> changePending { false };
    std::atomic<bool> hostValueHeld { false };
    std::atomic<bool> hostValueToTell { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiParam)
    JUCE_DECLARE_NON_COPYABLE (MidiParam)
};
