#pragma once

// Everything lives in the one fst header; see aeffect.h for the mapping.
#include "aeffect.h"
