/*
 * Supplies the processor and the gtest fixture that browser tests build on. The fixture points
 * API_Adaptor at its own StandInService, raises the on-screen editor's flags and answers with an
 * empty JSON object unless a test sets a reply for a path. Code under test then sends its requests
 * to that service, and the test reads them back from the service's record as plain text. The
 * processor does no audio work: it notes the preset names it is told to load and lets a test fill
 * its preset list directly.
 */
#pragma once

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "library/BrowserLibrary.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

#include <optional>

/** A bare processor with a chosen name that records what the browser asks of it. */
class BrowserTestProcessor : public InternalPlugin
{
public:
    explicit BrowserTestProcessor (juce::String nameToUse = "Morvel")
        : InternalPlugin (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
          name (std::move (nameToUse))
    {
        loadDefaultPresetOnPrepare = false;
    }

    const juce::String getName() const override              { return name; }
    void prepareToProcess (double, int) override               {}
    void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createProcessorUI() override             { return new juce::Component(); }

    void loadPresetByName (const juce::String& presetName, bool) override   { loaded.add (presetName); }

    /** Adds preset records to the processor's list. */
    void addPresets (int count, const juce::String& pack, const juce::String& prefix = "Preset ")
    {
        /* Held for the whole loop, so code that takes the same lock sees either none or all of the
           batch. A count of 2 with the default prefix appends "Preset 0" and "Preset 1". */
        const juce::ScopedLock sl (BrowserLibrary::getLock());

        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree p ("preset");
            p.setProperty ("name", prefix + juce::String (i), nullptr);
            p.setProperty ("pack", pack, nullptr);
            presetsTree.appendChild (p, nullptr);
        }
    }

    juce::String name;
    juce::StringArray loaded, samples;
};

/** The stand-in service as the browser's web service, with an open editor's flags. */
struct BrowserServiceFixture : ::testing::Test
{
    BrowserServiceFixture()
    {
        API_Adaptor::setBaseAddress (service.getBaseAddress());
        onScreen.emplace();
        service.setDefaultReply ({ 200, textBlock ("{}") });
    }

    ~BrowserServiceFixture() override
    {
        /* The editor goes first, then the loop runs for 20 ms while the service and its address
           are still in place, so messages left by the closing can be handled. The service is
           declared before the other members and is therefore destroyed after them. */
        onScreen.reset();
        runMessageLoopFor (20);
        API_Adaptor::setBaseAddress ({});
    }

    static juce::MemoryBlock textBlock (const juce::String& text)
    {
        /* The size is counted in UTF-8 bytes, not characters, and leaves out the terminating zero. */
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** The requests to a path so far, each as its form fields "a=b c=d". */
    juce::StringArray requestsTo (const juce::String& path) const
    {
        juce::StringArray found;

        for (const auto& r : service.getRequests())
        {
            if (r.path != path)
                continue;

            juce::StringArray fields;

            for (int i = 0; i < r.fields.size(); ++i)
                fields.add (r.fields.getAllKeys()[i] + "=" + r.fields.getAllValues()[i]);

            found.add (fields.joinIntoString (" "));
        }

        return found;
    }

    /* Matches against the joined "a=b c=d" text, so a filter may span neighbouring fields. With
       the default filter each request to the path counts. */
    int countRequestsTo (const juce::String& path, const juce::String& containing = {}) const
    {
        int n = 0;

        for (const auto& r : requestsTo (path))
            n += r.contains (containing) ? 1 : 0;

        return n;
    }

    StandInService service;
    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
    std::optional<EditorOnScreen> onScreen;
};
