#include "dsp/filters/FilterTopologyFactory.h"

#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/CleanSVF.h"
#include "dsp/filters/LinearSVF.h"
#include "dsp/filters/MultiPeakFilter.h"

std::unique_ptr<FilterTopology> createFilterTopology (int index)
{
    switch (index)
    {
        case 6:   return std::make_unique<BiquadFilter>();
        case 8:   return std::make_unique<MultiPeakFilter>();
        case 13:  return std::make_unique<LinearSVF>();

        // 1 SaturatedSVF, 2 SaturatedStageSVF, 3 UnifiedSVF, 4 OberheimFilter, 5 Korg35Filter,
        // 7 SallenKeyFilter, 9 CombResonator, 10 AdvancedComb, 11 LadderFilter,
        // 12 ModernLadderFilter, 14 MetamorphFilter, 15 FormantFilter, 16 MirrorSVF,
        // 17 SkewedMirror and 18 MorphFilter fall back to the clean cascade until they exist.
        default:  return std::make_unique<CleanSVF>();
    }
}

int normaliseFilterTopologyIndex (int index) noexcept
{
    return index >= 0 && index < numFilterTopologies ? index : 0;
}

bool filterTopologyHasMorphModes (int index) noexcept
{
    return index == 14 || index == 18;
}

const char* getFilterTopologyDiagnosticName (int index) noexcept
{
    static const char* const names[] = { "CleanSVF", "SaturatedSVF", "SaturatedStageSVF", "UnifiedSVF", "Oberheim",
                                         "Korg35", "Basic", "SallenKey", "MultiPeak", "CombResonator",
                                         "AdvancedComb", "Ladder", "BrokenLadder" };

    return index >= 0 && index < (int) std::size (names) ? names[index] : "";
}
