#include "dsp/filters/FilterTopologyFactory.h"

#include "dsp/filters/AdvancedComb.h"
#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/CleanSVF.h"
#include "dsp/filters/CombResonator.h"
#include "dsp/filters/FormantFilter.h"
#include "dsp/filters/LinearSVF.h"
#include "dsp/filters/MetamorphFilter.h"
#include "dsp/filters/MirrorSVF.h"
#include "dsp/filters/MorphFilter.h"
#include "dsp/filters/MultiPeakFilter.h"
#include "dsp/filters/SkewedMirror.h"
#include "dsp/filters/UnifiedSVF.h"

std::unique_ptr<FilterTopology> createFilterTopology (int index)
{
    switch (index)
    {
        case 3:   return std::make_unique<UnifiedSVF>();
        case 6:   return std::make_unique<BiquadFilter>();
        case 8:   return std::make_unique<MultiPeakFilter>();
        case 9:   return std::make_unique<CombResonator>();
        case 10:  return std::make_unique<AdvancedComb>();
        case 13:  return std::make_unique<LinearSVF>();
        case 14:  return std::make_unique<MetamorphFilter>();
        case 15:  return std::make_unique<FormantFilter>();
        case 16:  return std::make_unique<MirrorSVF>();
        case 17:  return std::make_unique<SkewedMirror>();
        case 18:  return std::make_unique<MorphFilter>();

        // 1 SaturatedSVF, 2 SaturatedStageSVF, 4 OberheimFilter, 5 Korg35Filter,
        // 7 SallenKeyFilter, 11 LadderFilter and 12 ModernLadderFilter fall back to the clean
        // cascade until they exist.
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
