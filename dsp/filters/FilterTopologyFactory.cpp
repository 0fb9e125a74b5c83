#include "dsp/filters/FilterTopologyFactory.h"

#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/CleanSVF.h"
#include "dsp/filters/Korg35Filter.h"
#include "dsp/filters/LadderFilter.h"
#include "dsp/filters/LinearSVF.h"
#include "dsp/filters/ModernLadderFilter.h"
#include "dsp/filters/MultiPeakFilter.h"
#include "dsp/filters/OberheimFilter.h"
#include "dsp/filters/SallenKeyFilter.h"
#include "dsp/filters/SaturatedStageSVF.h"
#include "dsp/filters/SaturatedSVF.h"

std::unique_ptr<FilterTopology> createFilterTopology (int index)
{
    switch (index)
    {
        case 1:   return std::make_unique<SaturatedSVF>();
        case 2:   return std::make_unique<SaturatedStageSVF>();
        case 4:   return std::make_unique<OberheimFilter>();
        case 5:   return std::make_unique<Korg35Filter>();
        case 6:   return std::make_unique<BiquadFilter>();
        case 7:   return std::make_unique<SallenKeyFilter>();
        case 8:   return std::make_unique<MultiPeakFilter>();
        case 11:  return std::make_unique<LadderFilter>();
        case 12:  return std::make_unique<ModernLadderFilter>();
        case 13:  return std::make_unique<LinearSVF>();

        // 3 UnifiedSVF, 9 CombResonator, 10 AdvancedComb, 14 MetamorphFilter, 15 FormantFilter,
        // 16 MirrorSVF, 17 SkewedMirror and 18 MorphFilter fall back to the clean cascade until
        // they exist.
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
