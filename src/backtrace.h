// Backtraces (backtrace.cpp): the chain of macro calls and expansions that
// led to where the run is, written after diagnostics with --backtrace.
#pragma once

#include <atomic>
#include <cstdint>

#include "diag.h"
#include "input.h"
#include "origin.h"
#include "symtab.h"

// A macro call in progress: its arguments are being collected, or the macro
// is being invoked. The engine keeps it with the call's other records, off
// the C stack, where a signal handler reads the chain without allocating.
struct call_frame {
  const call_frame *prev; // the call this one is nested in
  // The macro called, and the macro from whose expansion its name was read.
  expansion_origin origin;
  const macro_origin *from2; // where that one's call was read from
  const char *file;          // where the call began
  int64_t line;
  uint64_t id;     // the call's number
  uint64_t caller; // serial of the expansion its name was read from; 0: none
};

extern const call_frame *innermost_call;

void link_call_frame(call_frame *frame, symbol *sym);

// Links FRAME for the call of SYM, whose location and number the caller
// has filled in, while calls are tracked (a run without that skips the
// rest). Calls nest: pop_call_frame unlinks them in reverse order.
inline void push_call_frame(call_frame *frame, symbol *sym) {
  if (track_calls)
    link_call_frame(frame, sym);
}

// The call of FRAME produced an expansion of BYTES bytes.
inline void count_expansion(const call_frame *frame, size_t bytes) {
  if (!track_calls)
    return;
  macro_stats *stats = frame->origin.macro->stats;
  stats->calls++;
  stats->bytes += bytes;
}

inline void pop_call_frame(const call_frame *frame) {
  if (!track_calls)
    return;
  innermost_call = frame->prev;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// One link of the chain: a call in progress, or an expansion whose text is
// still being read or that made a call still in progress.
struct chain_link {
  bool call; // a call in progress, else an expansion
  const macro_origin *macro;
  // The macro from whose expansion the name of the call was read, and the
  // one that macro's call was read from; null: none. An expansion has only
  // the second.
  const macro_origin *from[2];
  const char *file;
  int64_t line;
};

// Calls EMIT for every link of the chain, innermost first. Reads only: safe
// in a signal handler.
template <typename Emit> void walk_chain(Emit emit) {
  const call_frame *f = innermost_call;
  expansion_link e;
  for (const input_block *b = next_expansion_link(nullptr, &e); b != nullptr;
       b = next_expansion_link(b, &e)) {
    bool caller = false;
    for (; f != nullptr && f->id > e.serial; f = f->prev) {
      emit(chain_link{
          true, f->origin.macro, {f->origin.from, f->from2}, f->file, f->line});
      caller = caller || f->caller == e.serial;
    }
    // A finished expansion still counts while a call read from it is in
    // progress.
    if (!e.finished || caller)
      emit(chain_link{
          false, e.origin.macro, {nullptr, e.origin.from}, e.file, e.line});
  }
  for (; f != nullptr; f = f->prev)
    emit(chain_link{
        true, f->origin.macro, {f->origin.from, f->from2}, f->file, f->line});
}

// Writes the chain to standard error, innermost first, one located line per
// link, naming where user macros were defined. A run of repeated groups of
// lines is written once with a count; what is still long is cut in the
// middle. Plain write calls only, no allocation: safe in a signal handler.
void write_backtrace();

// While calls are tracked. For --backtrace: the chain follows every located
// diagnostic, memory exhaustion and stack overflow, and SIGINT and SIGTERM
// write it (after a line naming the signal) before the process dies of
// them; the program's last words follow (the profile of --profile).
void backtrace_init();
