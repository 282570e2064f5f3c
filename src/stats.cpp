// Counts of what a run did, for builds configured with -DQZ_STATS=ON: the
// shape of a workload (calls, arguments, expansions, what is read again and
// how much of it is quoted), printed on standard error at exit.

#include "stats.h"

#ifdef QZ_STATS

#include <cstdio>
#include <cstdlib>

namespace {

// Hooks called during the run add to totals held here in static storage, so every count starts at
// zero and takes in whatever is reported before stats_begin as well. stats_begin stores the naming
// function and registers print_stats with atexit, which derives sums and percentages from the raw
// totals only when it prints. Without that registration the hooks still count, but nothing is
// printed.
uint64_t counters[STAT_COUNTERS];
uint64_t calls, user_calls, calls_in_argument, arguments, argument_bytes;
uint64_t expansions, expansion_bytes, empty_expansions;

// Calls by builtin, in the order of their first call.
struct builtin_count {
  builtin_func *func;
  uint64_t n;
};
// The first builtin_kinds entries are in use, one for each distinct function pointer.
builtin_count builtins[128];
size_t builtin_kinds;
stats_name_fn *builtin_name;

// A zero total gives 0.0 instead of a division by zero, as in a run without calls; percent(1, 4)
// gives 25.0.
double percent(uint64_t part, uint64_t whole) {
  return whole == 0
             ? 0.0
             : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

void print_stats() {
  // The most called builtins first.
  for (size_t i = 1; i < builtin_kinds; i++)
    for (size_t j = i; j > 0 && builtins[j - 1].n < builtins[j].n; j--) {
      builtin_count t = builtins[j];
      builtins[j] = builtins[j - 1];
      builtins[j - 1] = t;
    }
  FILE *f = stderr;
  fprintf(f, "qz stats: calls %llu: of builtins %llu, of user macros %llu\n",
          static_cast<unsigned long long>(calls),
          static_cast<unsigned long long>(calls - user_calls),
          static_cast<unsigned long long>(user_calls));
  fprintf(f, "qz stats: calls starting inside an argument %llu (%.1f%%)\n",
          static_cast<unsigned long long>(calls_in_argument),
          percent(calls_in_argument, calls));
  fprintf(f, "qz stats: arguments %llu, %llu bytes\n",
          static_cast<unsigned long long>(arguments),
          static_cast<unsigned long long>(argument_bytes));
  fprintf(f, "qz stats: expansions %llu non-empty, %llu bytes; %llu empty\n",
          static_cast<unsigned long long>(expansions),
          static_cast<unsigned long long>(expansion_bytes),
          static_cast<unsigned long long>(empty_expansions));
  // Expansions are read again as input, so they count as bytes read beside those from files.
  uint64_t scanned = counters[STAT_INPUT_BYTES] + expansion_bytes;
  fprintf(f,
          "qz stats: bytes read %llu (input %llu, expansions %llu), "
          "%.1f%% inside quotes\n",
          static_cast<unsigned long long>(scanned),
          static_cast<unsigned long long>(counters[STAT_INPUT_BYTES]),
          static_cast<unsigned long long>(expansion_bytes),
          percent(counters[STAT_QUOTED_BYTES], scanned));
  uint64_t misses =
      counters[STAT_MEMO_SHORT_MISS] + counters[STAT_MEMO_LONG_MISS];
  fprintf(f,
          "qz stats: word lookups %llu, %llu not memoised "
          "(%llu of names over 8 bytes)\n",
          static_cast<unsigned long long>(counters[STAT_LOOKUPS]),
          static_cast<unsigned long long>(misses),
          static_cast<unsigned long long>(counters[STAT_MEMO_LONG_MISS]));
  for (size_t i = 0; i < builtin_kinds; i++) {
    const char *name =
        builtin_name != nullptr ? builtin_name(builtins[i].func) : nullptr;
    fprintf(f, "qz stats: builtin %s %llu\n", name != nullptr ? name : "?",
            static_cast<unsigned long long>(builtins[i].n));
  }
}

} // namespace

void stats_count(stat_counter c, uint64_t n) {
  counters[c] += n;
}

void stats_count_call(const token_data &macro, bool in_argument, int argc,
                      token_data *const *argv) {
  calls++;
  calls_in_argument += in_argument;
  // ARGV[0] is not counted: an ARGC of 3 adds 2. The test keeps an ARGC of 0 from wrapping round
  // to a huge unsigned number.
  arguments += static_cast<uint64_t>(argc > 1 ? argc - 1 : 0);
  // An argument that is not text adds to the number of arguments but not to their bytes.
  for (int i = 1; i < argc; i++)
    if (argv[i]->type == TOKEN_TEXT)
      argument_bytes += argv[i]->u.u_t.len;
  if (macro.type != TOKEN_FUNC) {
    user_calls++;
    return;
  }
  size_t i = 0;
  while (i < builtin_kinds && builtins[i].func != macro.u.func)
    i++;
  if (i == builtin_kinds) {
    // With the table full, a further builtin gets no line of its own, though its calls are already
    // in the totals; the lines by builtin may then add up to less than the calls of builtins.
    if (i == sizeof builtins / sizeof builtins[0])
      return;
    builtins[builtin_kinds++] = {macro.u.func, 0};
  }
  builtins[i].n++;
}

void stats_count_expansion(size_t len) {
  if (len == 0) {
    empty_expansions++;
    return;
  }
  expansions++;
  expansion_bytes += len;
}

void stats_begin(stats_name_fn *name_of) {
  builtin_name = name_of;
  // Handlers run on a normal exit but not after abort(), and each registration would print the
  // report once more, so this is to be called once.
  atexit(print_stats);
}

#endif
