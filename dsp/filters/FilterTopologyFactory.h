#pragma once

#include "dsp/filters/FilterTopology.h"

#include <memory>

/** The number of filter circuits: indices 0 to 18. */
constexpr int numFilterTopologies = 19;

/** Creates the filter circuit with the given index, owned by the caller. Any index outside 0..18
    (and any index whose circuit this build does not have yet) gives a CleanSVF. Allocates: never
    call it on the audio thread.
*/
std::unique_ptr<FilterTopology> createFilterTopology (int index);

/** The index that createFilterTopology really builds for an index: the index itself for 0..18,
    0 (CleanSVF) for anything else.
*/
int normaliseFilterTopologyIndex (int index) noexcept;

/** True for the circuits that offer the morph modes 9 to 11 (indices 14 and 18). */
bool filterTopologyHasMorphModes (int index) noexcept;

/** Short internal name of circuits 0 to 12, for diagnostic text only; empty for other indices. */
const char* getFilterTopologyDiagnosticName (int index) noexcept;
