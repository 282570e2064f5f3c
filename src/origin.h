// Where macros were defined, and what a profile counts of them (origin.cpp).
//
// While calls are tracked (--backtrace, --profile), every definition points
// at a record of its name and place, one per distinct pair, kept for the
// whole run: call frames, expansions on the input stack and profile samples
// point at the records, which a signal handler may read at any time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// What the profile counts of one name: SELF and TOTAL are samples (the
// sampling handler adds them), CALLS and BYTES the calls and the text their
// expansions produced (the engine adds them).
struct macro_stats {
  macro_stats *next; // all of them, newest first
  const char *name;
  uint64_t self, total, calls, bytes;
  uint64_t last_sample; // the sample that last counted it in TOTAL
};

// The place of a definition: FILE:LINE, or with LINE 0 the words FILE
// ("defined on the command line"); FILE null: none, as for a builtin.
struct def_site {
  const char *file;
  int64_t line;
};

inline bool same_site(const def_site &a, const def_site &b) {
  if (a.file == nullptr || b.file == nullptr)
    return a.file == b.file;
  return a.line == b.line && strcmp(a.file, b.file) == 0;
}

struct macro_origin {
  const char *name;
  def_site site; // the record's own copy
  macro_stats *stats;
  uint32_t id; // its index in origin_table
};

// The record of the name of LEN bytes at NAME defined at SITE: the same one
// for the same name and place.
const macro_origin *intern_origin(const char *name, size_t len, def_site site);

// The records by number, from 1: a symbol holds a number, which takes less
// room than a pointer. The main flow reads it; a signal handler does not.
extern const macro_origin **origin_table;

// Every name seen, newest first.
extern macro_stats *all_stats;
