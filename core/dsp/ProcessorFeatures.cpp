/*
 * Probes for AVX and AVX2 through the GCC and Clang built-ins on x86; with another compiler or
 * architecture both flags are false.
 */
#include "core/dsp/ProcessorFeatures.h"

#if (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
 #define MORVEL_PROBE_PROCESSOR(feature) [] { __builtin_cpu_init(); return __builtin_cpu_supports (feature) != 0; }()
#else
 #define MORVEL_PROBE_PROCESSOR(feature) false
#endif

const bool ProcessorFeatures::hasAvx  = MORVEL_PROBE_PROCESSOR ("avx");
const bool ProcessorFeatures::hasAvx2 = MORVEL_PROBE_PROCESSOR ("avx2");
