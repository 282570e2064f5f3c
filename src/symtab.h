// Symbol table (symtab.cpp).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "qz.h"
#include "stats.h"

enum symbol_lookup {
  SYMBOL_LOOKUP = 0,
  SYMBOL_INSERT = 1,
  SYMBOL_DELETE = 2,
  SYMBOL_PUSHDEF = 3,
  SYMBOL_POPDEF = 4
};

struct symbol {
  symbol *next;
  token_data data;
  int pending_expansions;
  uint32_t name_len;
  bool traced : 1;
  bool shadowed : 1;
  bool macro_args : 1;
  bool blind_no_args : 1;
  // A builtin that never expands to text: its call needs no input block.
  // Read only while the definition is a builtin.
  bool no_text : 1;
  bool deleted : 1;
  // The expansion engine looked for the references of the body, and found
  // some: their index follows the text (macro.cpp). Cleared whenever the
  // definition changes.
  bool body_scanned : 1;
  bool body_indexed : 1;
  // Kept, without a definition, for the next definition of a name that was
  // popped or undefined: to everything outside the table the name is gone.
  bool vacant : 1;
  // The number of the definition's name and place while calls are tracked
  // (origin.h), else 0: four bytes fit in the padding before the name.
  uint32_t origin_id;
  char name[]; // NUL-terminated, allocated with the entry
};

// Bucket heads, hash_table_size of them. A chain holds all definitions of a
// name together, newest first; its names are in ascending order, but once
// the table has its index (symtab.cpp) only after symtab_order().
extern symbol **symtab;

using hack_symbol = void(symbol *sym, void *data);

// One step of the name hash: rotate left by 7 and add the byte, taken as a
// signed value. The bucket is the final value modulo hash_table_size.
constexpr uint64_t symtab_hash_step(uint64_t val, char c) {
  return ((val << 7) + (val >> 57)) +
         static_cast<uint64_t>(
             static_cast<int64_t>(static_cast<signed char>(c)));
}

size_t symtab_hash(const char *name); // bucket index of NAME
void symtab_init();
symbol *lookup_symbol(const char *name, symbol_lookup mode);
// lookup_symbol_n (below) of a change, any MODE but SYMBOL_LOOKUP.
symbol *change_symbol_n(const char *name, size_t len, symbol_lookup mode);

// Names that may have an entry, by the first eight bytes of a name and its
// length, which a scanner gets at without reading the name byte by byte:
// most words of running text are rejected without touching the table. Bits
// are never cleared, which only costs a useless lookup now and then.
extern uint64_t symtab_word_filter[1024];

// The first min(LEN, 8) bytes at NAME, the first one lowest.
inline uint64_t symtab_word_head(const char *name, size_t len) {
  if constexpr (std::endian::native == std::endian::little) {
    // Two loads that overlap in the middle when the name is short; only
    // the LEN bytes are read.
    if (len >= 8) {
      uint64_t head;
      memcpy(&head, name, 8);
      return head;
    }
    if (len >= 4) {
      uint32_t lo, hi;
      memcpy(&lo, name, 4);
      memcpy(&hi, name + len - 4, 4);
      return lo | uint64_t{hi} << (8 * (len - 4));
    }
    if (len >= 2) {
      uint16_t lo, hi;
      memcpy(&lo, name, 2);
      memcpy(&hi, name + len - 2, 2);
      return lo | uint64_t{hi} << (8 * (len - 2));
    }
    return len == 1 ? static_cast<unsigned char>(name[0]) : 0;
  }
  uint64_t head = 0;
  for (size_t i = 0; i < len && i < 8; i++)
    head |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return head;
}

constexpr uint32_t symtab_word_bit(uint64_t head, size_t len) {
  return static_cast<uint32_t>(((head ^ len) * 0x9e3779b97f4a7c15u) >> 48);
}

inline bool symtab_word_filter_has(uint32_t bit) {
  return (symtab_word_filter[bit >> 6] >> (bit & 63) & 1) != 0;
}
inline bool symtab_word_may_name(uint64_t head, size_t len) {
  return symtab_word_filter_has(symtab_word_bit(head, len));
}

// SYMBOL_LOOKUP of the LEN bytes at NAME, which hold no NUL; HEAD is
// symtab_word_head (NAME, LEN), which also gives most of the hash.
symbol *find_symbol_n(const char *name, size_t len, uint64_t head);

// The last lookups of names, by the filter bit of the name, which the
// name's head and length give: the same few names are called again and
// again. A change of a name's top entry updates or forgets the name's
// slot, and only that one. Names of at most 8 bytes are told apart by their
// head and length; a longer name is kept only when found, and its bytes
// past the head are compared with the entry's. A library calls a thousand
// names or more in turn: with fewer slots, names that share one keep
// pushing each other out.
struct symtab_memo_entry {
  uint64_t head;
  symbol *sym; // the top entry, or null for no such name
  size_t len;  // symtab_memo_empty: nothing
};
constexpr size_t symtab_memo_size = 4096;
constexpr size_t symtab_memo_empty = ~size_t{0};
extern symtab_memo_entry symtab_memo[symtab_memo_size];

// Whether the LEN bytes at NAME, more than 8, are those of SYM's name, of
// the same length and head.
inline bool symtab_same_tail(const symbol *sym, const char *name, size_t len) {
  if (len <= 16) {
    // The last eight bytes, which overlap the head: one more load each.
    uint64_t a, b;
    memcpy(&a, name + len - 8, 8);
    memcpy(&b, sym->name + len - 8, 8);
    return a == b;
  }
  return memcmp(name + 8, sym->name + 8, len - 8) == 0;
}

// The memo's entry for the LEN bytes at NAME, of head HEAD and filter bit
// BIT, or null when it holds none.
inline const symtab_memo_entry *symtab_memo_of(const char *name, size_t len,
                                               uint64_t head, uint32_t bit) {
  const symtab_memo_entry &memo = symtab_memo[bit % symtab_memo_size];
  if (memo.head == head && memo.len == len &&
      (len <= 8 || symtab_same_tail(memo.sym, name, len)))
    return &memo;
  return nullptr;
}

// lookup_symbol for the LEN bytes at NAME, which hold no NUL. The builtins
// look up the same few names as the scanner does: most are in the memo.
inline symbol *lookup_symbol_n(const char *name, size_t len,
                               symbol_lookup mode) {
  if (mode != SYMBOL_LOOKUP)
    return change_symbol_n(name, len, mode);
  uint64_t head = symtab_word_head(name, len);
  uint32_t bit = symtab_word_bit(head, len);
  if (!symtab_word_filter_has(bit))
    return nullptr;
  if (const symtab_memo_entry *memo = symtab_memo_of(name, len, head, bit))
    return memo->sym;
  return find_symbol_n(name, len, head);
}

// find_symbol_n for a word the scanner read: many name no macro, and the
// filter tells so without hashing them.
inline symbol *find_word_symbol(const char *name, size_t len) {
  uint64_t head = symtab_word_head(name, len);
  uint32_t bit = symtab_word_bit(head, len);
  if (!symtab_word_filter_has(bit))
    return nullptr;
  stats_add(STAT_LOOKUPS);
  if (const symtab_memo_entry *memo = symtab_memo_of(name, len, head, bit))
    return memo->sym;
  stats_add(len <= 8 ? STAT_MEMO_SHORT_MISS : STAT_MEMO_LONG_MISS);
  return find_symbol_n(name, len, head);
}

void free_symbol(symbol *sym);
// Unlinks and releases the entry SYM itself, wherever it stands in its
// name's stack; the entry below it takes over its place and traced flag.
void remove_symbol_entry(symbol *sym);
// Sorts the chains that new names left out of order: afterwards each chain
// is in ascending order of names (byte order), as walks of the table show.
void symtab_order();
// Calls FUNC on every entry but the vacant ones: bucket order, names
// ascending within a bucket, newest definition first; FUNC may remove the
// entry it is given.
void hack_all_symbols(hack_symbol *func, void *data);
