// The source folders form one order of layers, and a file includes only from its own layer and
// those below it. The check reads every quoted include of the sources (tests and benchmarks
// aside): a new include that points up the order fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "TestBuildPaths.h"

namespace
{
    namespace fs = std::filesystem;

    /** Each top-level folder of our sources and the layer it belongs to, lowest first. */
    const std::map<std::string, int> layerOfFolder =
    {
        { "core", 1 }, { "resources", 1 },
        { "dsp", 2 },
        { "framework", 3 },
        { "effects", 4 },
        { "synth", 5 },
        { "online", 6 }, { "library", 6 },
        { "gui", 7 },
        { "plugin", 8 }, { "standalone", 8 }, { "tools", 8 },
    };

    // One include as found: `file` is relative to the source root with forward slashes, `line`
    // counts from 1, and `target` is the text between the quotes.
    struct Include
    {
        std::string file;
        int line;
        std::string target;
    };

    // Splits on the forward slash only. Without a slash, find gives npos and substr returns the
    // whole path, so "MorvelFonts.h" comes back as itself and matches no folder in the layer map.
    std::string topFolderOf (const std::string& path)
    {
        return path.substr (0, path.find ('/'));
    }

    std::vector<Include> quotedIncludesOf (const fs::path& root, const fs::path& file)
    {
        // The pattern is anchored to the line start, so an include behind // does not match, nor
        // does one in angle brackets. The re delimiter is needed because the pattern itself holds
        // a )" that would end a plain raw string. Static, so it is compiled once and not per file.
        static const std::regex includeLine (R"re(^\s*#\s*include\s*"([^"]+)")re");
        std::vector<Include> found;
        std::ifstream in (file);
        std::string text;

        for (int line = 1; std::getline (in, text); ++line)
            if (std::smatch m; std::regex_search (text, m, includeLine))
                found.push_back ({ fs::relative (file, root).generic_string(), line, m[1].str() });

        return found;
    }

    // Walks the folders in the map's key order, which is alphabetical and not by layer. Only
    // folders named in the map are read, so a new top-level folder is checked once it has an entry
    // there.
    std::vector<Include> includesOfTheSources (const fs::path& root)
    {
        std::vector<Include> all;

        for (const auto& [folder, layer] : layerOfFolder)
        {
            // The directory iterator throws on a path that does not exist, so a folder missing
            // from the tree is passed over first.
            if (! fs::is_directory (root / folder))
                continue;

            for (const auto& entry : fs::recursive_directory_iterator (root / folder))
            {
                const auto extension = entry.path().extension();

                if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
                    for (auto& include : quotedIncludesOf (root, entry.path()))
                        all.push_back (std::move (include));
            }
        }

        return all;
    }

    /** The includes that point above their file's layer (includes of files outside our folders,
        such as generated headers, are not ours to place).
    */
    std::vector<std::string> upwardIncludes (const std::vector<Include>& includes)
    {
        std::vector<std::string> faults;

        for (const auto& include : includes)
        {
            // Both ends need a layer for the comparison. The strict > lets folders of one layer
            // include each other: online and library are both 6, so neither direction is a fault.
            const auto from = layerOfFolder.find (topFolderOf (include.file));
            const auto to = layerOfFolder.find (topFolderOf (include.target));

            if (from != layerOfFolder.end() && to != layerOfFolder.end() && to->second > from->second)
                faults.push_back (include.file + ":" + std::to_string (include.line) + " includes \""
                                  + include.target + "\" (layer " + std::to_string (to->second)
                                  + " above " + std::to_string (from->second) + ")");
        }

        return faults;
    }
}

TEST (Layers, EveryIncludePointsDownTheOrder)
{
    const auto includes = includesOfTheSources (MORVEL_SOURCE_DIR);
    // An empty list would also give an empty report, so a wrong source path has to stop the test
    // here instead of passing it.
    ASSERT_FALSE (includes.empty()) << "no sources found below " << MORVEL_SOURCE_DIR;

    std::string report;

    for (const auto& fault : upwardIncludes (includes))
        report += fault + "\n";

    EXPECT_TRUE (report.empty()) << report;
}

// Feeds made-up includes to the check. Three point up: framework to effects (3 to 4), dsp to synth
// (2 to 5) and library to gui (6 to 7). The others go down, stay within layer 6, or name a file
// with no folder.
TEST (Layers, TheCheckFindsAnIncludeThatPointsUp)
{
    const std::vector<Include> includes =
    {
        { "framework/processor/ProcessorFactory.cpp", 3, "effects/processors/eq/TesselEQAP.h" },
        { "dsp/WaveGenerator.cpp", 5, "synth/MorvelAP.h" },
        { "effects/processors/eq/TesselEQAP.h", 4, "core/dsp/SimpleLimiter.h" },
        { "gui/look/StyleSheet.cpp", 2, "online/API_Adaptor.h" },
        { "gui/look/StyleSheet.cpp", 3, "MorvelFonts.h" },
        { "library/LibraryManager.cpp", 4, "gui/browser/SearchLayout.h" },
        { "online/API_Adaptor.cpp", 6, "library/LibraryManager.h" },
    };

    const auto faults = upwardIncludes (includes);
    // Must be an ASSERT, since the lines below index the first three faults.
    ASSERT_EQ (faults.size(), 3u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The space after
    // the number keeps ":3" from matching ":31".
    EXPECT_EQ (faults[0].rfind ("framework/processor/ProcessorFactory.cpp:3 ", 0), 0u) << faults[0];
    EXPECT_EQ (faults[1].rfind ("dsp/WaveGenerator.cpp:5 ", 0), 0u) << faults[1];
    EXPECT_EQ (faults[2].rfind ("library/LibraryManager.cpp:4 ", 0), 0u) << faults[2];
}
