// Debug flags, debug stream and trace output (debug.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

#include "qz.h"

enum {
  DEBUG_TRACE_ARGS = 1,       // a
  DEBUG_TRACE_EXPANSION = 2,  // e
  DEBUG_TRACE_QUOTE = 4,      // q
  DEBUG_TRACE_ALL = 8,        // t
  DEBUG_TRACE_LINE = 16,      // l
  DEBUG_TRACE_FILE = 32,      // f
  DEBUG_TRACE_PATH = 64,      // p
  DEBUG_TRACE_CALL = 128,     // c
  DEBUG_TRACE_INPUT = 256,    // i
  DEBUG_TRACE_CALLID = 512,   // x
  DEBUG_TRACE_VERBOSE = 1023, // V
  DEBUG_TRACE_DEFAULT = 7     // aeq
};

extern FILE *debug; // the debug stream; null when debug output is discarded
extern int expansion_level; // nesting depth of macro calls, kept by the engine

// Name of the builtin FUNC, or null when FUNC is none; traces show builtin
// arguments by it. The driver points it at the builtin table at start-up.
using builtin_name_fn = const char *(builtin_func *func);
extern builtin_name_fn *trace_builtin_name;
// The quotes that traces with the q flag put around texts; the scanner
// hands over its own, which it changes in place.
void trace_set_quotes(const STRING *lq, const STRING *rq);

void debug_init();
int debug_decode(const char *opts);
bool debug_set_output(const char *name);
void debug_flush_files();
void debug_message_prefix();

void trace_prepre(const char *name, int64_t id);
void trace_pre(const char *name, int64_t id, int argc, token_data **argv);
void trace_post(const char *name, int64_t id, int argc, const char *expanded);
