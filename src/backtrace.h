// Backtraces (backtrace.cpp): the chain of macro calls and expansions that
// led to where the run is, written after diagnostics with --backtrace.
#pragma once

#include <atomic>
#include <cstdint>

#include "diag.h"
#include "input.h"

// A macro call in progress: its arguments are being collected, or the macro
// is being invoked. The engine keeps it with the call's other records, off
// the C stack, where a signal handler reads the chain without allocating.
struct call_frame {
  const call_frame *prev; // the call this one is nested in
  const char *name;
  const char *file; // where the call began
  int64_t line;
  uint64_t id;     // the call's number
  uint64_t caller; // serial of the expansion its name was read from; 0: none
};

extern const call_frame *innermost_call;

// Links FRAME for the call of NAME numbered ID, beginning at the current
// location, when backtraces are on (a run without them skips the cost).
// Calls nest: pop_call_frame unlinks them in reverse order.
inline void push_call_frame(call_frame *frame, const char *name, uint64_t id) {
  if (!show_backtrace)
    return;
  frame->prev = innermost_call;
  frame->name = name;
  frame->file = current_file;
  frame->line = current_line;
  frame->id = id;
  frame->caller = reading_expansion();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  innermost_call = frame;
}

inline void pop_call_frame(const call_frame *frame) {
  if (!show_backtrace)
    return;
  innermost_call = frame->prev;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Writes the chain to standard error, innermost first, one located line per
// link: the calls in progress and the expansions whose text is still being
// read or that made a call still in progress. Long chains are cut in the
// middle. Plain write calls only, no allocation: safe in a signal handler.
void write_backtrace();

// For --backtrace: the chain follows every located diagnostic, memory
// exhaustion and stack overflow, and SIGINT and SIGTERM write it (after a
// line naming the signal) before the process dies of them.
void backtrace_init();
