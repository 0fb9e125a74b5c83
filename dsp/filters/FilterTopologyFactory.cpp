/*
 * Maps a circuit index to a new filter object and answers questions about an index without
 * building one. The switch defines what each number means; the range check, the morph test and the
 * name list repeat parts of that numbering by hand, so a change to the switch has to be carried
 * over to them.
 */
#include "dsp/filters/FilterTopologyFactory.h"

#include "dsp/filters/AdvancedComb.h"
#include "dsp/filters/BiquadFilter.h"
#include "dsp/filters/CleanSVF.h"
#include "dsp/filters/CombResonator.h"
#include "dsp/filters/FormantFilter.h"
#include "dsp/filters/Korg35Filter.h"
#include "dsp/filters/LadderFilter.h"
#include "dsp/filters/LinearSVF.h"
#include "dsp/filters/MetamorphFilter.h"
#include "dsp/filters/MirrorSVF.h"
#include "dsp/filters/ModernLadderFilter.h"
#include "dsp/filters/MorphFilter.h"
#include "dsp/filters/MultiPeakFilter.h"
#include "dsp/filters/OberheimFilter.h"
#include "dsp/filters/SallenKeyFilter.h"
#include "dsp/filters/SaturatedStageSVF.h"
#include "dsp/filters/SaturatedSVF.h"
#include "dsp/filters/SkewedMirror.h"
#include "dsp/filters/UnifiedSVF.h"

// Each call builds a separate instance with its own signal state, so a stereo owner calls it once
// per channel.
std::unique_ptr<FilterTopology> createFilterTopology (int index)
{
    switch (index)
    {
        case 1:   return std::make_unique<SaturatedSVF>();
        case 2:   return std::make_unique<SaturatedStageSVF>();
        case 3:   return std::make_unique<UnifiedSVF>();
        case 4:   return std::make_unique<OberheimFilter>();
        case 5:   return std::make_unique<Korg35Filter>();
        case 6:   return std::make_unique<BiquadFilter>();
        case 7:   return std::make_unique<SallenKeyFilter>();
        case 8:   return std::make_unique<MultiPeakFilter>();
        case 9:   return std::make_unique<CombResonator>();
        case 10:  return std::make_unique<AdvancedComb>();
        case 11:  return std::make_unique<LadderFilter>();
        case 12:  return std::make_unique<ModernLadderFilter>();
        case 13:  return std::make_unique<LinearSVF>();
        case 14:  return std::make_unique<MetamorphFilter>();
        case 15:  return std::make_unique<FormantFilter>();
        case 16:  return std::make_unique<MirrorSVF>();
        case 17:  return std::make_unique<SkewedMirror>();
        case 18:  return std::make_unique<MorphFilter>();
        // Index 0 has no case of its own and arrives here together with the out-of-range values.
        default:  return std::make_unique<CleanSVF>();
    }
}

int normaliseFilterTopologyIndex (int index) noexcept
{
    // Mirrors the default case above: 18 stays 18, while 19 and -1 become 0.
    return index >= 0 && index < numFilterTopologies ? index : 0;
}

bool filterTopologyHasMorphModes (int index) noexcept
{
    // These are the indices of MetamorphFilter and MorphFilter in the switch.
    return index == 14 || index == 18;
}

const char* getFilterTopologyDiagnosticName (int index) noexcept
{
    // A name's position is its circuit index. Two differ from their class: "Basic" is BiquadFilter
    // and "BrokenLadder" is ModernLadderFilter.
    static const char* const names[] = { "CleanSVF", "SaturatedSVF", "SaturatedStageSVF", "UnifiedSVF", "Oberheim",
                                         "Korg35", "Basic", "SallenKey", "MultiPeak", "CombResonator",
                                         "AdvancedComb", "Ladder", "BrokenLadder" };

    // The limit comes from the array itself, so a name appended to the list is found without
    // another edit.
    return index >= 0 && index < (int) std::size (names) ? names[index] : "";
}
