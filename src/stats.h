// Counts of what a run did, printed at its end in builds configured with
// -DQZ_STATS=ON (stats.cpp); in other builds every hook is an empty inline
// function and costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qz.h"

enum stat_counter {
  STAT_INPUT_BYTES,     // read from files
  STAT_QUOTED_BYTES,    // of quoted strings the engine read, with the quotes
  STAT_LOOKUPS,         // word lookups past the filter of names
  STAT_MEMO_SHORT_MISS, // of those: a name of at most 8 bytes not memoised
  STAT_MEMO_LONG_MISS,  // of those: a longer name not memoised
  STAT_COUNTERS
};

using stats_name_fn = const char *(builtin_func *func);

#ifdef QZ_STATS
void stats_count(stat_counter c, uint64_t n);
void stats_count_call(const token_data &macro, bool in_argument, int argc,
                      token_data *const *argv);
void stats_count_expansion(size_t len);
void stats_begin(stats_name_fn *name_of);
#endif

inline void stats_add([[maybe_unused]] stat_counter c,
                      [[maybe_unused]] uint64_t n = 1) {
#ifdef QZ_STATS
  stats_count(c, n);
#endif
}

// A call of MACRO (a symbol's definition) with ARGV[0..ARGC), which started
// inside an argument of another call when IN_ARGUMENT.
inline void stats_call([[maybe_unused]] const token_data &macro,
                       [[maybe_unused]] bool in_argument,
                       [[maybe_unused]] int argc,
                       [[maybe_unused]] token_data *const *argv) {
#ifdef QZ_STATS
  stats_count_call(macro, in_argument, argc, argv);
#endif
}

// The expansion of a call, LEN bytes, pushed to be read again.
inline void stats_expansion([[maybe_unused]] size_t len) {
#ifdef QZ_STATS
  stats_count_expansion(len);
#endif
}

// Starts counting; the counts are printed on standard error at exit, each
// builtin by the name NAME_OF gives it.
inline void stats_start([[maybe_unused]] stats_name_fn *name_of) {
#ifdef QZ_STATS
  stats_begin(name_of);
#endif
}
