// Expansion engine (macro.cpp).
#pragma once

#include "qz.h"

struct symbol;

extern int expansion_level;

void expand_input();
void call_macro(symbol *sym, int argc, token_data **argv,
                struct obstack *expansion);
