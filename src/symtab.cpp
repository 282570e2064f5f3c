// Symbol table: macro names with push-down definition stacks.
//
// Chains are kept sorted by name so that a failed lookup stops early; all
// definitions of one name are adjacent, newest first. Entries whose
// expansion is still running are only unlinked on removal and released by
// the expansion engine when the last expansion ends.

#include "symtab.h"

#include <cstdint>
#include <cstring>

#include "diag.h"
#include "qz.h"
#include "xalloc.h"

symbol **symtab;

uint64_t symtab_name_filter[1024];

static uint64_t full_hash(const char *name) {
  uint64_t val = 0;
  for (const char *p = name; *p != '\0'; p++)
    val = symtab_hash_step(val, *p);
  return val;
}

size_t symtab_hash(const char *name) {
  return full_hash(name) % hash_table_size;
}

symbol *find_symbol_n(const char *name, size_t len, uint64_t hash) {
  if (!symtab_may_hold(hash))
    return nullptr;
  for (symbol *sym = symtab[hash % hash_table_size]; sym != nullptr;
       sym = sym->next) {
    int cmp = strncmp(sym->name, name, len);
    if (cmp > 0 || (cmp == 0 && sym->name[len] != '\0'))
      return nullptr; // chains are sorted: NAME cannot come later
    if (cmp == 0)
      return sym;
  }
  return nullptr;
}

void symtab_init() {
  symtab = static_cast<symbol **>(xnmalloc(hash_table_size, sizeof(symbol *)));
  for (size_t i = 0; i < hash_table_size; i++)
    symtab[i] = nullptr;
}

static symbol *new_symbol(const char *name, symbol *next) {
  uint32_t bit = symtab_filter_bit(full_hash(name));
  symtab_name_filter[bit >> 6] |= uint64_t{1} << (bit & 63);
  auto *sym = static_cast<symbol *>(xmalloc(sizeof(symbol)));
  sym->next = next;
  sym->traced = false;
  sym->shadowed = false;
  sym->macro_args = false;
  sym->blind_no_args = false;
  sym->deleted = false;
  sym->pending_expansions = 0;
  sym->name = xstrdup(name);
  sym->data.type = TOKEN_VOID;
  return sym;
}

void free_symbol(symbol *sym) {
  if (sym->pending_expansions > 0) {
    sym->deleted = true;
    return;
  }
  free(sym->name);
  if (sym->data.type == TOKEN_TEXT)
    free(sym->data.u.u_t.text);
  free(sym);
}

symbol *lookup_symbol(const char *name, symbol_lookup mode) {
  symbol **link = &symtab[symtab_hash(name)];
  int cmp = 1;
  while (*link != nullptr) {
    cmp = strcmp((*link)->name, name);
    if (cmp >= 0)
      break;
    link = &(*link)->next;
  }
  symbol *sym = *link;
  bool equal = sym != nullptr && cmp == 0;

  switch (mode) {
  case SYMBOL_LOOKUP:
    return equal ? sym : nullptr;

  case SYMBOL_INSERT:
    if (equal) {
      if (sym->pending_expansions <= 0)
        return sym;
      // The running expansion keeps the old entry; a fresh one takes its
      // place in the chain.
      sym->deleted = true;
      symbol *fresh = new_symbol(name, sym->next);
      fresh->traced = sym->traced;
      sym->next = nullptr;
      *link = fresh;
      return fresh;
    }
    [[fallthrough]];

  case SYMBOL_PUSHDEF: {
    symbol *fresh = new_symbol(name, sym);
    if (mode == SYMBOL_PUSHDEF && equal) {
      sym->shadowed = true;
      fresh->traced = sym->traced;
    }
    *link = fresh;
    return fresh;
  }

  case SYMBOL_DELETE:
  case SYMBOL_POPDEF: {
    if (!equal)
      return nullptr;
    bool placeholder;
    if (mode == SYMBOL_POPDEF && sym->next != nullptr && sym->next->shadowed) {
      sym->next->shadowed = false;
      sym->next->traced = sym->traced;
      placeholder = false;
    } else {
      placeholder = sym->traced;
    }
    do {
      *link = sym->next;
      free_symbol(sym);
      sym = *link;
    } while (mode == SYMBOL_DELETE && sym != nullptr && sym->shadowed);
    if (placeholder) {
      symbol *fresh = new_symbol(name, *link);
      fresh->traced = true;
      *link = fresh;
    }
    return nullptr;
  }

  default:
    qz_error(warning_status, 0,
             "INTERNAL ERROR: invalid mode to symbol_lookup ()");
    abort();
  }
}

void hack_all_symbols(hack_symbol *func, void *data) {
  for (size_t h = 0; h < hash_table_size; h++) {
    symbol *sym = symtab[h];
    while (sym != nullptr) {
      symbol *next = sym->next;
      func(sym, data);
      sym = next;
    }
  }
}
