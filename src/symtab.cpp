// Symbol table: macro names with push-down definition stacks.
//
// Lookups go through an open-addressing index of the names' full hashes, so
// they cost the same whatever the bucket count. The bucket chains are kept
// only for the order in which walks of the table visit the entries: all
// definitions of a name adjacent, newest first, names ascending within a
// bucket. A new name is put at the head of its chain and the chain sorted
// when it is next walked. Entries whose expansion is still running are only
// unlinked on removal and released by the expansion engine when the last
// expansion ends.

#include "symtab.h"

#include <cstdint>
#include <cstring>

#include "diag.h"
#include "qz.h"
#include "xalloc.h"

symbol **symtab;

uint64_t symtab_name_filter[1024];
uint64_t symtab_word_filter[1024];

namespace {

// The index: the top entry of every name with its hash, so that probing
// touches no entry but the one found; linear probing in a power-of-two
// table at most four fifths full.
struct slot_t {
  uint64_t hash;
  symbol *sym; // null: empty
};
slot_t *index_slots;
size_t index_mask;
int index_shift; // 64 less the number of bits of a slot number
size_t index_count;

// Chains holding a name that was added at the head out of order.
unsigned char *unsorted;
bool any_unsorted;

uint64_t full_hash(const char *name, size_t len) {
  uint64_t val = 0;
  for (size_t i = 0; i < len; i++)
    val = symtab_hash_step(val, name[i]);
  return val;
}

size_t home_of(uint64_t hash) {
  // Multiplicative hashing: the rotating hash of names that differ in their
  // last bytes differs only in its low bits, which would cluster.
  return static_cast<size_t>((hash * 0x9e3779b97f4a7c15u) >> index_shift);
}

// The slot holding NAME, or the empty slot where it would go.
size_t find_slot(const char *name, size_t len, uint64_t hash) {
  size_t i = home_of(hash);
  for (;; i = (i + 1) & index_mask) {
    const slot_t &s = index_slots[i];
    if (s.sym == nullptr || (s.hash == hash && s.sym->name_len == len &&
                             memcmp(s.sym->name, name, len) == 0))
      return i;
  }
}

void index_grow() {
  slot_t *old = index_slots;
  size_t old_size = old == nullptr ? 0 : index_mask + 1;
  size_t size = old == nullptr ? 1024 : 2 * old_size;
  index_slots = static_cast<slot_t *>(xcalloc(size, sizeof(slot_t)));
  index_mask = size - 1;
  index_shift = 64;
  for (size_t n = size; n > 1; n >>= 1)
    index_shift--;
  for (size_t i = 0; i < old_size; i++) {
    if (old[i].sym == nullptr)
      continue;
    size_t j = home_of(old[i].hash);
    while (index_slots[j].sym != nullptr)
      j = (j + 1) & index_mask;
    index_slots[j] = old[i];
  }
  free(old);
}

void index_add(size_t slot, symbol *sym) {
  index_slots[slot] = {sym->hash, sym};
  if (++index_count * 5 > (index_mask + 1) * 4)
    index_grow();
}

// Empties SLOT, moving later entries of its probe run back so that every
// entry stays reachable from its home slot.
void index_remove(size_t slot) {
  index_count--;
  size_t hole = slot;
  for (size_t i = (slot + 1) & index_mask; index_slots[i].sym != nullptr;
       i = (i + 1) & index_mask) {
    size_t home = home_of(index_slots[i].hash);
    // Move the entry when its home does not lie cyclically in (hole, i].
    if (((i - home) & index_mask) >= ((i - hole) & index_mask)) {
      index_slots[hole] = index_slots[i];
      hole = i;
    }
  }
  index_slots[hole].sym = nullptr;
}

size_t bucket_of(const symbol *sym) {
  return sym->hash % hash_table_size;
}

// The link that points at SYM in its chain. Chains are short but for
// tables far too small for their names, and only removals and pushes of a
// name already defined need the link.
symbol **link_to(const symbol *sym) {
  symbol **link = &symtab[bucket_of(sym)];
  while (*link != sym)
    link = &(*link)->next;
  return link;
}

void link_at(symbol **link, symbol *sym) {
  sym->next = *link;
  *link = sym;
}

symbol *new_symbol(const char *name, size_t len, uint64_t hash) {
  uint32_t bit = symtab_filter_bit(hash);
  symtab_name_filter[bit >> 6] |= uint64_t{1} << (bit & 63);
  bit = symtab_word_bit(symtab_word_head(name, len), len);
  symtab_word_filter[bit >> 6] |= uint64_t{1} << (bit & 63);
  auto *sym = static_cast<symbol *>(xmalloc(sizeof(symbol) + len + 1));
  sym->next = nullptr;
  sym->hash = hash;
  sym->data.type = TOKEN_VOID;
  sym->pending_expansions = 0;
  sym->name_len = static_cast<uint32_t>(len);
  sym->traced = false;
  sym->shadowed = false;
  sym->macro_args = false;
  sym->blind_no_args = false;
  sym->deleted = false;
  memcpy(sym->name, name, len);
  sym->name[len] = '\0';
  return sym;
}

// A name new to the table: at the head of its chain, which may now be out
// of order.
symbol *add_new_name(size_t slot, const char *name, size_t len, uint64_t hash) {
  symbol *sym = new_symbol(name, len, hash);
  size_t h = hash % hash_table_size;
  if (symtab[h] != nullptr && !unsorted[h]) {
    unsorted[h] = 1;
    any_unsorted = true;
  }
  link_at(&symtab[h], sym);
  index_add(slot, sym);
  return sym;
}

int compare_names(const symbol *a, const symbol *b) {
  size_t n = a->name_len < b->name_len ? a->name_len : b->name_len;
  int cmp = memcmp(a->name, b->name, n);
  if (cmp != 0)
    return cmp;
  return a->name_len < b->name_len ? -1 : a->name_len > b->name_len;
}

// Stable merge sort of a chain by name.
symbol *sort_chain(symbol *list, size_t n) {
  if (n < 2) {
    if (list != nullptr)
      list->next = nullptr;
    return list;
  }
  symbol *mid = list;
  for (size_t i = 1; i < n / 2; i++)
    mid = mid->next;
  symbol *second = mid->next;
  mid->next = nullptr;
  symbol *a = sort_chain(list, n / 2);
  symbol *b = sort_chain(second, n - n / 2);
  symbol *head = nullptr;
  symbol **tail = &head;
  while (a != nullptr && b != nullptr) {
    // Equal names take the first run's entry first: the order within a
    // name is kept.
    symbol **from = compare_names(b, a) < 0 ? &b : &a;
    *tail = *from;
    tail = &(*from)->next;
    *from = (*from)->next;
  }
  *tail = a != nullptr ? a : b;
  return head;
}

} // namespace

size_t symtab_hash(const char *name) {
  return full_hash(name, strlen(name)) % hash_table_size;
}

symbol *find_symbol_n(const char *name, size_t len, uint64_t hash) {
  if (!symtab_may_hold(hash))
    return nullptr;
  return index_slots[find_slot(name, len, hash)].sym;
}

void symtab_init() {
  symtab = static_cast<symbol **>(xnmalloc(hash_table_size, sizeof(symbol *)));
  for (size_t i = 0; i < hash_table_size; i++)
    symtab[i] = nullptr;
  free(unsorted);
  unsorted = static_cast<unsigned char *>(xcalloc(hash_table_size, 1));
  any_unsorted = false;
  free(index_slots);
  index_slots = nullptr;
  index_count = 0;
  index_grow();
}

void symtab_order() {
  if (!any_unsorted)
    return;
  for (size_t h = 0; h < hash_table_size; h++) {
    if (!unsorted[h])
      continue;
    unsorted[h] = 0;
    size_t n = 0;
    for (symbol *sym = symtab[h]; sym != nullptr; sym = sym->next)
      n++;
    symtab[h] = sort_chain(symtab[h], n);
  }
  any_unsorted = false;
}

void free_symbol(symbol *sym) {
  if (sym->pending_expansions > 0) {
    sym->deleted = true;
    return;
  }
  if (sym->data.type == TOKEN_TEXT)
    free(sym->data.u.u_t.text);
  free(sym);
}

void remove_symbol_entry(symbol *sym) {
  size_t slot = find_slot(sym->name, sym->name_len, sym->hash);
  symbol *below = sym->next;
  if (index_slots[slot].sym == sym) {
    if (below != nullptr && below->shadowed) {
      below->shadowed = false;
      below->traced = sym->traced;
      index_slots[slot].sym = below;
    } else {
      index_remove(slot);
    }
  }
  *link_to(sym) = below;
  free_symbol(sym);
}

symbol *lookup_symbol(const char *name, symbol_lookup mode) {
  return lookup_symbol_n(name, strlen(name), mode);
}

symbol *lookup_symbol_n(const char *name, size_t len, symbol_lookup mode) {
  uint64_t hash = full_hash(name, len);
  size_t slot = find_slot(name, len, hash);
  symbol *sym = index_slots[slot].sym; // the top definition, or null

  switch (mode) {
  case SYMBOL_LOOKUP:
    return sym;

  case SYMBOL_INSERT:
    if (sym != nullptr) {
      if (sym->pending_expansions <= 0)
        return sym;
      // The running expansion keeps the old entry; a fresh one takes its
      // place in the chain.
      symbol *fresh = new_symbol(name, len, hash);
      fresh->traced = sym->traced;
      symbol **link = link_to(sym);
      *link = fresh;
      fresh->next = sym->next;
      sym->next = nullptr;
      sym->deleted = true;
      index_slots[slot].sym = fresh;
      return fresh;
    }
    return add_new_name(slot, name, len, hash);

  case SYMBOL_PUSHDEF: {
    if (sym == nullptr)
      return add_new_name(slot, name, len, hash);
    symbol *fresh = new_symbol(name, len, hash);
    link_at(link_to(sym), fresh);
    sym->shadowed = true;
    fresh->traced = sym->traced;
    index_slots[slot].sym = fresh;
    return fresh;
  }

  case SYMBOL_DELETE:
  case SYMBOL_POPDEF: {
    if (sym == nullptr)
      return nullptr;
    // Popping a pushed definition reveals the one below; otherwise a traced
    // name keeps an entry without a definition.
    symbol *below = sym->next;
    bool revealed =
        mode == SYMBOL_POPDEF && below != nullptr && below->shadowed;
    bool placeholder = !revealed && sym->traced;
    if (revealed) {
      below->shadowed = false;
      below->traced = sym->traced;
    }
    symbol **link = link_to(sym);
    do {
      *link = sym->next;
      free_symbol(sym);
      sym = *link;
    } while (mode == SYMBOL_DELETE && sym != nullptr && sym->shadowed);
    if (revealed) {
      index_slots[slot].sym = below;
    } else if (placeholder) {
      symbol *fresh = new_symbol(name, len, hash);
      fresh->traced = true;
      link_at(link, fresh);
      index_slots[slot].sym = fresh;
    } else {
      index_remove(slot);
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
  symtab_order();
  for (size_t h = 0; h < hash_table_size; h++) {
    symbol *sym = symtab[h];
    while (sym != nullptr) {
      symbol *next = sym->next;
      func(sym, data);
      sym = next;
    }
  }
}
