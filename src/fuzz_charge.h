// The engine's hooks for fuzz builds: the fuzz harness defines them, counts
// every macro call, the bytes it expanded and the bytes allocated, and ends
// a run that has spent its budget, since the macro language can loop
// forever. Only builds with QZ_FUZZING call them.
#pragma once

#include <cstddef>

extern "C" void qz_fuzz_charge(size_t expanded);
// Before N bytes are made and filled at once (the allocation wrappers call
// it too).
extern "C" void qz_fuzz_allocating(size_t n);
