// Output, synchronisation lines, diversions and their temporary files
// (output.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "obstack.h"

extern int64_t
    output_current_line;      // -1: unknown, next sync line names the file
extern int current_diversion; // negative while output is discarded

void output_init();
void output_exit();
// The memory all diversion buffers may take together before one of them
// moves to a file (one buffer takes at most 512 KiB whatever it is). Tests
// make it small; output_init sets the default, 64 MiB.
void output_set_memory_budget(size_t bytes);
// Standard output unbuffered, for interactive use.
void output_unbuffered();
// Writes out with plain write calls what standard output's buffer still
// holds: for an exit that bypasses stdio (a stack overflow). Safe in a
// signal handler.
void output_flush_raw();
// Writes TEXT to the current output, after a synchronisation line for LINE
// when one is due.
void shipout_to_output(const char *text, size_t length, int64_t line);
// Appends TEXT to OBS, or without one writes it to the current output.
inline void shipout_text(struct obstack *obs, const char *text, size_t length,
                         int64_t line) {
  if (obs != nullptr)
    obstack_grow(obs, text, length);
  else
    shipout_to_output(text, length, line);
}
void output_text(const char *text, size_t length);
// How many bytes the current output takes without any chance of a report
// (a diversion moved to a file, a failed write): the free room of its
// buffer; unlimited while output is discarded.
size_t output_quiet_room();
void insert_file(FILE *file);

void make_diversion(int divnum);
void insert_diversion(int divnum);
void undivert_all();
void freeze_diversions(FILE *file);
// A diversion and the number of bytes of text it holds.
struct diversion_extent {
  int divnum;
  uint64_t size;
};
// The lowest-numbered diversion holding more than LIMIT bytes; a size of 0
// when none does.
diversion_extent find_diversion_over(uint64_t limit);

// Text of VALUE in RADIX (2 to 36), in a buffer the next call reuses.
const char *ntoa(int64_t value, int radix);
// Appends the text of S, without its NUL.
inline void obstack_add_string(struct obstack *obs, const char *s) {
  obstack_grow(obs, s, strlen(s));
}
// Appends the decimal text of VAL.
void shipout_int(struct obstack *obs, int64_t val);

// fprintf into a file whose stream errors are checked when it is closed
// (the frozen file); any other failure of the output ends the run.
[[gnu::format(printf, 2, 3)]] void xfprintf(FILE *file, const char *format,
                                            ...);
