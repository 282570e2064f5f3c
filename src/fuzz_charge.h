// The engine's hook for fuzz builds: the fuzz harness defines it, counts
// every macro call and the bytes it expanded, and ends a run that has spent
// its budget, since the macro language can loop forever. Only builds with
// QZ_FUZZING call it.
#pragma once

#include <cstddef>

extern "C" void qz_fuzz_charge(size_t expanded);
