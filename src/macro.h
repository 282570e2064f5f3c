// Expansion engine (macro.cpp).
#pragma once

#include "qz.h"
#include "symtab.h"

#include <cstdint>

struct symbol;

// Number of the most recent macro call, traced or not (the trace's call id).
// 64 bits, so that no run that fits in time can make it overflow; tests
// start it high to see that.
extern int64_t macro_call_id;

void expand_input();
void call_macro(symbol *sym, int argc, token_data **argv,
                struct obstack *expansion);
// Appends the body of the user macro SYM with its parameters replaced by
// the arguments.
void expand_user_macro(struct obstack *obs, symbol *sym, int argc,
                       token_data **argv);
// Appends the arguments ARGV[1..] separated by SEP, each in the current
// quotes when QUOTED.
void dump_args(struct obstack *obs, int argc, token_data **argv,
               const char *sep, bool quoted);
