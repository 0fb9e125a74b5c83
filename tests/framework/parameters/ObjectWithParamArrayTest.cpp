// The parameter list of a processor, slot or voice grows while other threads read it (a host's
// thread reading names, a slot's macros mirrored anew on the message thread): a reader sees a whole
// prefix of the list, and an iteration covers the parameters there were when it began.

#include "framework/parameters/ObjectWithParamArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    std::vector<std::unique_ptr<MidiParam>> makeParams (int count)
    {
        std::vector<std::unique_ptr<MidiParam>> made;

        for (int i = 0; i < count; ++i)
            made.push_back (std::make_unique<MidiParam> ("P" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));

        return made;
    }

    /** A list that holds the given parameters without owning them (they stay the test's). */
    void addHandedOver (ObjectWithParamArray::ParamList& list, MidiParam* p)
    {
        list.add (p);
        list.handOver (p);
    }
}

TEST (ObjectWithParamArray, AnIterationBegunBeforeTheListGrewReadsTheParametersItBeganWith)
{
    auto made = makeParams (600);
    ObjectWithParamArray::ParamList list;

    for (int i = 0; i < 20; ++i)
        addHandedOver (list, made[(size_t) i].get());

    auto it = list.begin();
    const auto end = list.end();

    for (int i = 20; i < (int) made.size(); ++i)   // the storage grows many times meanwhile
        addHandedOver (list, made[(size_t) i].get());

    for (int i = 0; it != end; ++it, ++i)
        ASSERT_EQ (*it, made[(size_t) i].get()) << i;

    EXPECT_EQ (list.size(), (int) made.size());
    EXPECT_EQ (list.indexOf (made.back().get()), (int) made.size() - 1);
    EXPECT_EQ (list[(int) made.size()], nullptr);
}

TEST (ObjectWithParamArray, AReaderOnAnotherThreadSeesAWholePrefixWhileTheListGrows)
{
    auto made = makeParams (2000);
    ObjectWithParamArray::ParamList list;
    std::atomic<bool> done { false };
    std::atomic<int> passes { 0 }, wrong { 0 };

    std::thread reader ([&]
    {
        while (! done.load() || passes.load() < 10)
        {
            int i = 0;

            for (auto* p : list)
                if (p != made[(size_t) i++].get())
                    ++wrong;

            if (list.size() < i)
                ++wrong;

            ++passes;
        }
    });

    for (auto& p : made)
        addHandedOver (list, p.get());

    done = true;
    reader.join();

    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (list.size(), (int) made.size());
}
