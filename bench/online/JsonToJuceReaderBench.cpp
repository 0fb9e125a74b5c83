#include <benchmark/benchmark.h>

#include "online/JsonToJuceReader.h"
#include "support/RatioReport.h"

// A store search reply of about 2 MB (5,000 preset records) turned into the tree every reader of a
// reply walks, against JUCE's parser alone on the same text: the conversion (and the reader's
// depth and size check) is what the client adds to each reply.

namespace
{
    const juce::String& storeReply()
    {
        static const juce::String text = []
        {
            juce::String json ("{\"numPages\": 40, \"page\": 1, \"presets\": [");

            for (int i = 0; i < 5000; ++i)
            {
                if (i > 0)
                    json << ", ";

                json << "{\"id\": " << i << ", \"preset_name\": \"Preset number " << i
                     << "\", \"pack_name\": \"Pack " << (i / 50) << "\", \"artist\": \"Artist " << (i % 97)
                     << "\", \"genre\": \"Electronic\", \"price\": " << (i % 5) << ".99, \"owned\": "
                     << (i % 3 == 0 ? "true" : "false") << ", \"tags\": [\"bass\", \"lead\", \"pad\"], "
                     << "\"description\": \"A patch with a long description that stores a sentence or two "
                     << "about how it sounds and which keys it wants.\", \"image_link\": "
                     << "\"https://example.invalid/images/preset_" << i << ".png\"}";
            }

            return json + "]}";
        }();

        return text;
    }

    void BM_JsonParseBaseline (benchmark::State& state)
    {
        const auto& text = storeReply();

        for (auto _ : state)
        {
            juce::var result;
            benchmark::DoNotOptimize (juce::JSON::parse (text, result).wasOk());
            benchmark::DoNotOptimize (result);
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }

    void BM_JsonToTree (benchmark::State& state)
    {
        const auto& text = storeReply();

        for (auto _ : state)
        {
            juce::ValueTree tree ("response");
            JsonToJuceReader reader;
            benchmark::DoNotOptimize (reader.parse (text, tree));
            benchmark::DoNotOptimize (tree.getNumChildren());
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }
}

namespace
{
    /** A flat array of plain items: each becomes a property, found by a linear search. */
    juce::String flatArray (int items)
    {
        return "[1" + juce::String::repeatedString (",1", items - 1) + "]";
    }

    void BM_JsonFlatArray (benchmark::State& state)
    {
        const auto text = flatArray ((int) state.range (0));

        for (auto _ : state)
        {
            juce::ValueTree tree ("response");
            JsonToJuceReader reader;
            benchmark::DoNotOptimize (reader.parse (text, tree));
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * state.range (0));
    }

    /** A 16 MB flat array: read or refused, in time linear in its length. */
    void BM_JsonHostileFlatArray (benchmark::State& state)
    {
        static const auto text = flatArray ((int) (JsonToJuceReader::maxTextBytes / 2) - 8);

        for (auto _ : state)
        {
            juce::ValueTree tree ("response");
            JsonToJuceReader reader;
            benchmark::DoNotOptimize (reader.parse (text, tree));
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }
}

BENCHMARK (BM_JsonFlatArray)->Arg (1000)->Arg (4000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JsonHostileFlatArray)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JsonParseBaseline)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JsonToTree)->Unit (benchmark::kMillisecond);
MORVEL_BENCHMARK_RATIO (BM_JsonToTree, BM_JsonParseBaseline);
