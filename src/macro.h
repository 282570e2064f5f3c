// Expansion engine (macro.cpp).
#pragma once

#include "qz.h"
#include "symtab.h"

struct symbol;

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
