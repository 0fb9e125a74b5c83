// morvel_render: plays the instrument offline and writes what it played to a WAV file.
//
//   morvel_render [--preset FILE] [--midi FILE | --pattern NAME] [--seconds S] [--rate HZ]
//                 [--block N] [--out FILE]
//
// Prints the samples rendered, the peak level and the real-time factor (audio seconds per
// second of processing). The product's application-data folders point at a temporary folder
// while it runs, so it never reads or changes the user's settings.

#include "support/TemporaryAppDataRoot.h"
#include "tools/render/OfflineRenderer.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
    // Hands back 1 so that a caller can print the error and leave `main` in one statement; stderr
    // keeps it apart from the report on stdout.
    int fail (const juce::String& message)
    {
        std::fprintf (stderr, "morvel_render: %s\n", message.toRawUTF8());
        return 1;
    }

    void printUsage()
    {
        std::printf ("usage: morvel_render [--preset FILE] [--midi FILE | --pattern NAME] [--seconds S]\n"
                     "                     [--rate HZ] [--block N] [--out FILE]\n"
                     "patterns: %s (default a440)\n",
                     OfflineRenderer::getPatternNames().joinIntoString (", ").toRawUTF8());
    }

    /** The command line's options; false (with an error) for an unknown or incomplete one. */
    struct CommandLine
    {
        // A default-constructed File means the option was not given; `main` compares against
        // `juce::File()` to tell.
        juce::File preset, midi, out;
        juce::String pattern { "a440" };
        OfflineRenderer::Options options;
        bool help = false;

        // Reads left to right, so a repeated option keeps its last value. Numbers are not
        // range-checked here, and text that is not a number becomes 0.
        juce::Result parse (const juce::StringArray& args)
        {
            for (int i = 0; i < args.size(); ++i)
            {
                const auto& name = args[i];

                // Tested before the value check because help takes no value. Parsing goes on
                // afterwards, so a bad option later in the line still fails.
                if (name == "--help" || name == "-h")
                {
                    help = true;
                    continue;
                }

                // Comes before the name is looked up, so an unknown option in last place is also
                // reported as needing a value.
                if (i + 1 >= args.size())
                    return juce::Result::fail (name + " needs a value");

                // The increment consumes the value: with "--rate 44100 --block 256", i goes from 0
                // to 1 here and the loop moves it to 2, the next name.
                const auto value = args[++i];
                // Relative paths resolve against the working directory; an absolute path is kept
                // as it is.
                const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);

                if (name == "--preset")         preset = file;
                else if (name == "--midi")      midi = file;
                else if (name == "--out")       out = file;
                else if (name == "--pattern")   pattern = value;
                else if (name == "--seconds")   options.seconds = value.getDoubleValue();
                else if (name == "--rate")      options.sampleRate = value.getDoubleValue();
                else if (name == "--block")     options.blockSize = value.getIntValue();
                else                            return juce::Result::fail ("unknown option " + name);
            }

            options.outFile = out;
            return juce::Result::ok();
        }
    };
}

int main (int argc, char** argv)
{
    CommandLine commandLine;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (const auto parsed = commandLine.parse (args); parsed.failed())
    {
        printUsage();
        return fail (parsed.getErrorMessage());
    }

    if (commandLine.help)
    {
        printUsage();
        return 0;
    }

    // Order matters: the folders must be redirected before JUCE and the processor start.
    // Destruction runs in reverse, so the renderer goes first, while JUCE is still up, and the
    // redirection ends last.
    const TemporaryAppDataRoot appData;
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::MidiMessageSequence midi;
    // A MIDI file wins over a pattern wherever the two stand on the command line. The pattern
    // needs the render length because its held notes scale with it.
    const auto midiRead = commandLine.midi != juce::File()
                            ? OfflineRenderer::readMidiFile (commandLine.midi, midi)
                            : OfflineRenderer::makePattern (commandLine.pattern, commandLine.options.seconds, midi);

    if (midiRead.failed())
        return fail (midiRead.getErrorMessage());

    OfflineRenderer renderer;

    if (commandLine.preset != juce::File())
        if (const auto loaded = renderer.loadPreset (commandLine.preset); loaded.failed())
            return fail (loaded.getErrorMessage());

    const auto result = renderer.render (commandLine.options, midi);

    if (result.status.failed())
        return fail (result.status.getErrorMessage());

    // The -200 dB floor makes a silent render print -200.00 instead of minus infinity; a peak of
    // 0.5 prints about -6.02.
    std::printf ("rendered %lld samples (%.3f s at %.0f Hz, blocks of %d), %d note-ons, peak %.2f dBFS\n",
                 (long long) result.numSamples, result.audioSeconds, commandLine.options.sampleRate,
                 commandLine.options.blockSize, result.noteOnsSent,
                 juce::Decibels::gainToDecibels (result.peak, -200.0f));
    // For example, 2 s of audio processed in 0.05 s gives a factor of 40 and 2.5 % of a core.
    std::printf ("real-time factor %.2f (%.2f %% of one core)\n",
                 result.realTimeFactor(), result.shareOfOneCore() * 100.0);

    if (commandLine.out != juce::File())
        std::printf ("wrote %s\n", commandLine.out.getFullPathName().toRawUTF8());

    return 0;
}
