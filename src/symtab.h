// Symbol table (symtab.cpp).
#pragma once

#include "qz.h"

enum symbol_lookup {
  SYMBOL_LOOKUP = 0,
  SYMBOL_INSERT = 1,
  SYMBOL_DELETE = 2,
  SYMBOL_PUSHDEF = 3,
  SYMBOL_POPDEF = 4
};

struct symbol {
  symbol *next;
  bool traced : 1;
  bool shadowed : 1;
  bool macro_args : 1;
  bool blind_no_args : 1;
  bool deleted : 1;
  int pending_expansions;
  char *name;
  token_data data;
};

extern symbol **symtab; // hash_table_size bucket heads

using hack_symbol = void(symbol *sym, void *data);

size_t symtab_hash(const char *name); // bucket index of NAME
void symtab_init();
symbol *lookup_symbol(const char *name, symbol_lookup mode);
// SYMBOL_LOOKUP of the LEN bytes at NAME, which hold no NUL.
symbol *find_symbol_n(const char *name, size_t len);
void free_symbol(symbol *sym);
void hack_all_symbols(hack_symbol *func, void *data);
