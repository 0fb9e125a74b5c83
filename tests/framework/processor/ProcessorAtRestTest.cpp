#include "framework/processor/ProcessorFactory.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/StateTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace ProcessorAtRestTestFile
{
namespace
{
    /** Counts the change messages of a processor and of each of its parameters. */
    class ChangeCounter : public juce::ChangeListener
    {
    public:
        explicit ChangeCounter (InternalPlugin& p) : processor (p)
        {
            processor.addChangeListener (this);

            for (auto* param : processor.params)
                param->addChangeListener (this);
        }

        ~ChangeCounter() override
        {
            processor.removeChangeListener (this);

            for (auto* param : processor.params)
                param->removeChangeListener (this);
        }

        void changeListenerCallback (juce::ChangeBroadcaster* source) override
        {
            ++total;
            ++bySource[source];
        }

        /** Who sent messages, for a failure report. */
        juce::String describe() const
        {
            juce::StringArray names;

            for (auto [source, count] : bySource)
            {
                auto name = juce::String ("the processor");

                for (auto* param : processor.params)
                    if (static_cast<juce::ChangeBroadcaster*> (param) == source)
                        name = "\"" + param->getName (100) + "\"";

                names.add (name + " x" + juce::String (count));
            }

            return names.joinIntoString (", ");
        }

        InternalPlugin& processor;
        int total = 0;
        std::map<juce::ChangeBroadcaster*, int> bySource;
    };
}

TEST (ProcessorAtRest, APreparedUntouchedProcessorSendsNoChangeMessages)
{
    AppDataFolders folders;

    // Every processor at once, each watched over the same stretch of time as if it were alone:
    // a processor that announces changes at rest (a setter whose announcement brings it back to
    // the setter) sends them over and over, within any part of the watch.
    struct Watched
    {
        juce::String name;
        std::unique_ptr<InternalPlugin> processor;
        std::unique_ptr<ChangeCounter> counter;
    };

    std::vector<Watched> watched;

    for (const auto& entry : ProcessorFactory::getTable())
    {
        if (entry.create == nullptr)
            continue;

        std::unique_ptr<InternalPlugin> p (InternalPlugin::createProcessorOfType (entry.typeId));
        ASSERT_NE (p, nullptr) << entry.name;
        p->prepareToPlay (48000.0, 512);
        watched.push_back ({ entry.name, std::move (p), nullptr });
    }

    for (auto& w : watched)
        ASSERT_TRUE (waitUntilLoaded (*w.processor)) << w.name;

    // What construction and prepare announced is delivered; then nothing more may come.
    runMessageLoopFor (200);

    for (auto& w : watched)
        w.counter = std::make_unique<ChangeCounter> (*w.processor);

    runMessageLoopFor (400);

    for (auto& w : watched)
    {
        EXPECT_EQ (w.counter->total, 0) << w.name << ": " << w.counter->describe();
        w.counter.reset();
    }
}

} // namespace ProcessorAtRestTestFile
