// Symbol table: macro names with push-down definition stacks.
//
// A table starts as bare chains, each kept in ascending order of names, all
// definitions of a name adjacent, newest first: a lookup walks its bucket's
// chain and a search for a missing name stops at the first larger one. When
// the names far outnumber the buckets the walks get long; once they have
// cost more than indexing every name would, the table gets an open-addressing
// index of the names' full hashes, so that lookups cost the same whatever
// the bucket count. From then on a new name is put at the head of its chain
// and the chain sorted when it is next walked. A table that never needs the
// index (most runs, and reading a frozen file, whose names come in chain
// order) never pays for it. Entries keep no hash (tables of many short
// names are mostly entries): the few places that need one of an entry
// compute it. Entries whose expansion is still running are only unlinked on
// removal and released by the expansion engine when the last expansion ends.
// A push or pop on a name whose entries no expansion holds moves definitions
// between the top entry and the one below it, so that the top entry keeps
// its place and nothing walks the chain to the link that points at it.
// A name popped or undefined for good keeps its entry, vacant, for a while:
// libraries push and pop the same few scratch names over and over, and the
// next definition then finds its entry in place.

#include "symtab.h"

#include <cstdint>
#include <cstring>

#include "diag.h"
#include "qz.h"
#include "xalloc.h"

symbol **symtab;

uint64_t symtab_word_filter[1024];
symtab_memo_entry symtab_memo[symtab_memo_size];

namespace {

// The memo's slot of the name of head HEAD and length LEN is empty now: its
// top entry changes.
inline void forget_name(uint64_t head, size_t len) {
  symtab_memo[symtab_word_bit(head, len) % symtab_memo_size].len =
      symtab_memo_empty;
}

// The memo's slot of the name now holds SYM, its top entry or null. A
// longer name missing from the table is not kept: an entry could not tell
// it from another of the same head and length.
inline void remember_name(uint64_t head, size_t len, symbol *sym) {
  if (len <= 8 || sym != nullptr)
    symtab_memo[symtab_word_bit(head, len) % symtab_memo_size] = {head, sym,
                                                                  len};
}

// The index: the top entry of every name with its hash, so that probing
// touches no entry but the one found; linear probing in a power-of-two
// table at most four fifths full. Null until the table needs it.
struct slot_t {
  uint64_t hash;
  symbol *sym; // null: empty
};
slot_t *index_slots;
size_t index_mask;
int index_shift; // 64 less the number of bits of a slot number

// Names in the table, and the entries that chain walks visited beyond the
// first two (about what a probe of the index costs): without the index,
// walks may cost a few times the number of names before it is built.
size_t name_count;
size_t walk_steps;
constexpr size_t walk_allowance = 4096;

// Vacant entries, which count as names above. Past the limit a name that
// goes is freed: a run that makes up names by the thousand does not keep
// them all.
size_t vacant_count;
constexpr size_t max_vacant = 256;

// The vacant entries made last, by their names' filter bits: the next
// definition of such a name takes its entry back without finding its place
// in the table. A slot holds a vacant entry, or null.
constexpr size_t vacant_memo_size = 64;
symbol *vacant_memo[vacant_memo_size];

symbol *&vacant_slot(uint64_t head, size_t len) {
  return vacant_memo[symtab_word_bit(head, len) % vacant_memo_size];
}
symbol *&vacant_slot(const symbol *sym) {
  return vacant_slot(symtab_word_head(sym->name, sym->name_len), sym->name_len);
}

// With the index: chains holding a name added at the head out of order.
unsigned char *unsorted;
bool any_unsorted;

// The hash of the bytes of HEAD (as symtab_word_head gives them), N of
// them, 1 to 8, all below 0x80. No bit of such bytes reaches the top of the
// value before the ninth step, so no step rotates anything round: the value
// is the bytes' seven bits side by side, the last byte lowest.
inline uint64_t ascii_head_hash(uint64_t head, size_t n) {
  uint64_t x = __builtin_bswap64(head) >> (8 * (8 - n));
  x = (x & 0x007f007f007f007fu) | ((x >> 1) & 0x3f803f803f803f80u);
  x = (x & 0x00003fff00003fffu) | ((x >> 2) & 0x0fffc0000fffc000u);
  return (x & 0x000000000fffffffu) | ((x >> 4) & 0x00fffffff0000000u);
}

// HEAD is symtab_word_head (NAME, LEN).
inline uint64_t full_hash(const char *name, size_t len, uint64_t head) {
  size_t i = len < 8 ? len : 8;
  uint64_t val = 0;
  if (i > 0 && (head & 0x8080808080808080u) == 0)
    val = ascii_head_hash(head, i);
  else
    i = 0;
  for (; i < len; i++)
    val = symtab_hash_step(val, name[i]);
  return val;
}

inline uint64_t full_hash(const char *name, size_t len) {
  return full_hash(name, len, symtab_word_head(name, len));
}

size_t home_of(uint64_t hash) {
  // Multiplicative hashing: the rotating hash of names that differ in their
  // last bytes differs only in its low bits, which would cluster.
  return static_cast<size_t>((hash * 0x9e3779b97f4a7c15u) >> index_shift);
}

// HEAD is symtab_word_head (NAME, LEN).
inline bool same_name(const symbol *sym, const char *name, size_t len,
                      uint64_t head) {
  if (sym->name_len != len)
    return false;
  // Most names are short: two loads compare them.
  if (len <= 8)
    return symtab_word_head(sym->name, len) == head;
  return memcmp(sym->name, name, len) == 0;
}
inline bool same_name(const symbol *sym, const char *name, size_t len) {
  // The head only for a name of the same length.
  return sym->name_len == len &&
         same_name(sym, name, len, symtab_word_head(name, len));
}

// Byte order of names, as strcmp.
int compare_names(const char *a, size_t a_len, const char *b, size_t b_len) {
  int cmp = memcmp(a, b, a_len < b_len ? a_len : b_len);
  if (cmp != 0)
    return cmp;
  return a_len < b_len ? -1 : a_len > b_len;
}

// The slot holding NAME, or the empty slot where it would go.
inline size_t find_slot(const char *name, size_t len, uint64_t hash) {
  size_t i = home_of(hash);
  for (;; i = (i + 1) & index_mask) {
    const slot_t &s = index_slots[i];
    if (s.sym == nullptr || (s.hash == hash && same_name(s.sym, name, len)))
      return i;
  }
}

void index_put(symbol *sym, uint64_t hash) {
  size_t j = home_of(hash);
  while (index_slots[j].sym != nullptr)
    j = (j + 1) & index_mask;
  index_slots[j] = {hash, sym};
}

// A new index of SIZE slots, holding what the old one did, or with
// FROM_CHAINS the top entry of every name in the table.
void index_resize(size_t size, bool from_chains) {
  slot_t *old = index_slots;
  size_t old_size = old == nullptr ? 0 : index_mask + 1;
  index_slots = static_cast<slot_t *>(xcalloc(size, sizeof(slot_t)));
  index_mask = size - 1;
  index_shift = 64;
  for (size_t n = size; n > 1; n >>= 1)
    index_shift--;
  for (size_t i = 0; i < old_size; i++)
    if (old[i].sym != nullptr)
      index_put(old[i].sym, old[i].hash);
  free(old);
  if (from_chains)
    for (size_t h = 0; h < hash_table_size; h++)
      for (symbol *sym = symtab[h]; sym != nullptr; sym = sym->next)
        if (!sym->shadowed)
          index_put(sym, full_hash(sym->name, sym->name_len));
}

bool index_full() {
  return name_count * 5 > (index_mask + 1) * 4;
}

void build_index() {
  size_t size = 1024;
  while (size * 4 < (name_count + 1) * 5)
    size *= 2;
  index_resize(size, true);
  unsorted = static_cast<unsigned char *>(xcalloc(hash_table_size, 1));
  any_unsorted = false;
}

// Empties SLOT, moving later entries of its probe run back so that every
// entry stays reachable from its home slot.
void index_remove(size_t slot) {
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

// The link that points at SYM in its chain. Chains are short but for
// tables far too small for their names, and with the index only removals
// of a name and changes under a running expansion need the link.
symbol **link_to(const symbol *sym) {
  symbol **link =
      &symtab[full_hash(sym->name, sym->name_len) % hash_table_size];
  while (*link != sym)
    link = &(*link)->next;
  return link;
}

void link_at(symbol **link, symbol *sym) {
  sym->next = *link;
  *link = sym;
}

// Where a name stands in the table.
struct place {
  symbol *sym;   // its top entry, or null
  symbol **link; // the link to SYM, or where a new name goes
  size_t slot;   // with the index: its slot
};

// Without the index: the walk of NAME's chain up to its entries, or to
// where they would be.
place walk_chain(const char *name, size_t len, uint64_t hash) {
  symbol **link = &symtab[hash % hash_table_size];
  size_t steps = 0;
  symbol *sym;
  for (; (sym = *link) != nullptr; link = &sym->next) {
    steps++;
    if (same_name(sym, name, len))
      break;
    if (compare_names(sym->name, sym->name_len, name, len) > 0) {
      sym = nullptr;
      break;
    }
  }
  if (steps > 2)
    walk_steps += steps - 2;
  return {sym, link, 0};
}

// The place of NAME. With the index, the link to a name in the table is
// left null: finding it walks the chain, and most changes need none.
place locate(const char *name, size_t len, uint64_t hash) {
  if (index_slots == nullptr) {
    if (walk_steps <= 4 * name_count + walk_allowance)
      return walk_chain(name, len, hash);
    build_index();
  }
  size_t slot = find_slot(name, len, hash);
  symbol *sym = index_slots[slot].sym;
  symbol **link = sym == nullptr ? &symtab[hash % hash_table_size] : nullptr;
  return {sym, link, slot};
}

symbol **link_of(const place &at) {
  return at.link != nullptr ? at.link : link_to(at.sym);
}

// What a definition is, apart from the entry that holds it.
void clear_definition(symbol *sym) {
  sym->data.type = TOKEN_VOID;
  sym->macro_args = false;
  sym->blind_no_args = false;
  sym->no_text = false;
  sym->body_scanned = false;
  sym->body_indexed = false;
  sym->origin_id = 0;
}

void move_definition(symbol *to, const symbol *from) {
  to->data = from->data;
  to->macro_args = from->macro_args;
  to->blind_no_args = from->blind_no_args;
  to->no_text = from->no_text;
  to->body_scanned = from->body_scanned;
  to->body_indexed = from->body_indexed;
  to->origin_id = from->origin_id;
}

// Entries come from blocks carved in steps of 16 bytes, and a released one
// goes on the list of its size for the next: a library pushing definitions
// by the ten thousand otherwise has the allocator cut up fresh memory for
// each. Entries of long names come from malloc, and so do all under the
// address sanitizer, which is to see every entry's life.
constexpr size_t entry_step = 16;
constexpr size_t entry_classes = 16; // sizes up to 240 bytes
constexpr size_t entry_block_size = 64 * 1024;
void *free_entries[entry_classes];
// Blocks are chained through their first bytes, so that they stay found.
char *entry_blocks;
char *block_next;
char *block_end;

size_t entry_class(size_t name_len) {
  return (sizeof(symbol) + name_len + 1 + entry_step - 1) / entry_step;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool pool_entries = false;
#else
constexpr bool pool_entries = true;
#endif

symbol *allocate_entry(size_t name_len) {
  size_t c = entry_class(name_len);
  if (!pool_entries || c >= entry_classes)
    return static_cast<symbol *>(xmalloc(sizeof(symbol) + name_len + 1));
  if (void *entry = free_entries[c]) {
    memcpy(&free_entries[c], entry, sizeof(void *));
    return static_cast<symbol *>(entry);
  }
  size_t size = c * entry_step;
  if (static_cast<size_t>(block_end - block_next) < size) {
    char *block = static_cast<char *>(xmalloc(entry_block_size));
    memcpy(block, &entry_blocks, sizeof entry_blocks);
    entry_blocks = block;
    block_next = block + entry_step;
    block_end = block + entry_block_size;
  }
  void *entry = block_next;
  block_next += size;
  return static_cast<symbol *>(entry);
}

void release_entry(symbol *sym) {
  size_t c = entry_class(sym->name_len);
  if (!pool_entries || c >= entry_classes) {
    free(sym);
    return;
  }
  memcpy(static_cast<void *>(sym), &free_entries[c], sizeof(void *));
  free_entries[c] = sym;
}

// An entry that no running expansion holds: its definition may move to
// another entry.
bool idle(const symbol *sym) {
  return sym->pending_expansions <= 0 && !sym->deleted;
}

symbol *new_symbol(const char *name, size_t len) {
  uint32_t bit = symtab_word_bit(symtab_word_head(name, len), len);
  symtab_word_filter[bit >> 6] |= uint64_t{1} << (bit & 63);
  symbol *sym = allocate_entry(len);
  sym->next = nullptr;
  sym->pending_expansions = 0;
  sym->name_len = static_cast<uint32_t>(len);
  sym->traced = false;
  sym->shadowed = false;
  sym->deleted = false;
  sym->vacant = false;
  clear_definition(sym);
  memcpy(sym->name, name, len);
  sym->name[len] = '\0';
  return sym;
}

// A name new to the table, at its place: in order without the index, else
// at the head of its chain, which may now be out of order.
symbol *add_new_name(const place &at, const char *name, size_t len,
                     uint64_t hash) {
  symbol *sym = new_symbol(name, len);
  name_count++;
  if (index_slots != nullptr) {
    size_t h = hash % hash_table_size;
    if (symtab[h] != nullptr && !unsorted[h]) {
      unsorted[h] = 1;
      any_unsorted = true;
    }
    index_slots[at.slot] = {hash, sym};
    if (index_full())
      index_resize(2 * (index_mask + 1), false);
  }
  link_at(at.link, sym);
  return sym;
}

// SYM, the top entry of a name at SLOT, is no longer: BELOW takes its place,
// or with null the name is gone.
void replace_top(size_t slot, symbol *below) {
  if (below != nullptr) {
    if (index_slots != nullptr)
      index_slots[slot].sym = below;
    return;
  }
  name_count--;
  if (index_slots != nullptr)
    index_remove(slot);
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
    symbol **from =
        compare_names(b->name, b->name_len, a->name, a->name_len) < 0 ? &b : &a;
    *tail = *from;
    tail = &(*from)->next;
    *from = (*from)->next;
  }
  *tail = a != nullptr ? a : b;
  return head;
}

// The running expansion keeps the old entry of the name at AT; a fresh one
// takes its place in the chain.
symbol *replace_running(const place &at, const char *name, size_t len) {
  symbol *sym = at.sym;
  symbol *fresh = new_symbol(name, len);
  fresh->traced = sym->traced;
  symbol **link = link_of(at);
  *link = fresh;
  fresh->next = sym->next;
  sym->next = nullptr;
  sym->deleted = true;
  replace_top(at.slot, fresh);
  return fresh;
}

// A new definition on top of the name at AT, in the entry returned.
// With SYM, the top entry, idle: it keeps its place in the chain and the
// index, which saves finding the link to it; its definition goes just
// below, into a new entry.
symbol *push_in_place(symbol *sym) {
  symbol *fresh = new_symbol(sym->name, sym->name_len);
  fresh->traced = sym->traced;
  move_definition(fresh, sym);
  clear_definition(sym);
  fresh->shadowed = true;
  link_at(&sym->next, fresh);
  return sym;
}

symbol *push_definition(const place &at, const char *name, size_t len) {
  symbol *sym = at.sym;
  if (idle(sym))
    return push_in_place(sym);
  symbol *fresh = new_symbol(name, len);
  fresh->traced = sym->traced;
  link_at(link_of(at), fresh);
  sym->shadowed = true;
  replace_top(at.slot, fresh);
  return fresh;
}

// The vacant entry SYM takes a new definition. It is idle since it went
// vacant: no lookup finds a vacant entry.
symbol *take_vacant(symbol *sym) {
  sym->vacant = false;
  vacant_count--;
  symbol *&slot = vacant_slot(sym);
  if (slot == sym)
    slot = nullptr;
  return sym;
}

// The entry that takes a new definition of the name at AT (of HASH), on top
// of the definitions it has with PUSH, else in place of the top one.
symbol *definition_entry(const place &at, const char *name, size_t len,
                         uint64_t hash, bool push) {
  symbol *sym = at.sym;
  if (sym == nullptr)
    return add_new_name(at, name, len, hash);
  if (sym->vacant)
    return take_vacant(sym);
  if (push)
    return push_definition(at, name, len);
  if (sym->pending_expansions <= 0)
    return sym;
  return replace_running(at, name, len);
}

void drop_definition(symbol *sym) {
  if (sym->data.type == TOKEN_TEXT)
    free(sym->data.u.u_t.text);
  clear_definition(sym);
}

// Pops the top definition of the name whose top entry is SYM, or with ALL
// every one, when the top entry can stay (with the definition below, or
// with none), which needs neither its link nor its index slot; false when
// it cannot. Popping a pushed definition reveals the one below; otherwise
// a traced name keeps an entry without a definition, and another one a
// vacant entry while there are few.
bool pop_in_place(symbol *sym, bool all) {
  symbol *below = sym->next;
  bool revealed = !all && below != nullptr && below->shadowed;
  bool placeholder = !revealed && sym->traced;
  bool kept = revealed ? idle(below) : placeholder || vacant_count < max_vacant;
  if (!idle(sym) || !kept)
    return false;
  drop_definition(sym);
  if (revealed) {
    move_definition(sym, below);
    sym->next = below->next;
    release_entry(below);
    return true;
  }
  while (sym->next != nullptr && sym->next->shadowed) {
    symbol *gone = sym->next;
    sym->next = gone->next;
    free_symbol(gone);
  }
  if (!placeholder) {
    sym->vacant = true;
    vacant_count++;
    vacant_slot(sym) = sym;
  }
  return true;
}

// Pops the top definition of the name at AT, or with ALL every one, as
// pop_in_place does, also where the top entry cannot stay.
void pop_definitions(const place &at, const char *name, size_t len, bool all) {
  symbol *sym = at.sym;
  if (pop_in_place(sym, all))
    return;
  symbol *below = sym->next;
  bool revealed = !all && below != nullptr && below->shadowed;
  bool placeholder = !revealed && sym->traced;
  if (revealed) {
    below->shadowed = false;
    below->traced = sym->traced;
  }
  symbol **link = link_of(at);
  do {
    *link = sym->next;
    free_symbol(sym);
    sym = *link;
  } while (all && sym != nullptr && sym->shadowed);
  if (revealed) {
    replace_top(at.slot, below);
  } else if (placeholder) {
    symbol *fresh = new_symbol(name, len);
    fresh->traced = true;
    link_at(link, fresh);
    replace_top(at.slot, fresh);
  } else {
    replace_top(at.slot, nullptr);
  }
}

} // namespace

size_t symtab_hash(const char *name) {
  return full_hash(name, strlen(name)) % hash_table_size;
}

// find_symbol_n past the head of the chain, or with the index.
[[gnu::noinline]] static symbol *find_symbol_far(const char *name, size_t len,
                                                 uint64_t hash) {
  if (index_slots != nullptr)
    return index_slots[find_slot(name, len, hash)].sym;
  return locate(name, len, hash).sym;
}

symbol *find_symbol_n(const char *name, size_t len, uint64_t head) {
  uint64_t hash = full_hash(name, len, head);
  // Chains are mostly empty or of one name.
  symbol *sym =
      index_slots == nullptr ? symtab[hash % hash_table_size] : nullptr;
  if (index_slots != nullptr ||
      (sym != nullptr && !same_name(sym, name, len, head)))
    sym = find_symbol_far(name, len, hash);
  if (sym != nullptr && sym->vacant)
    sym = nullptr;
  remember_name(head, len, sym);
  return sym;
}

void symtab_init() {
  for (symtab_memo_entry &m : symtab_memo)
    m.len = symtab_memo_empty;
  symtab = static_cast<symbol **>(xnmalloc(hash_table_size, sizeof(symbol *)));
  for (size_t i = 0; i < hash_table_size; i++)
    symtab[i] = nullptr;
  free(unsorted);
  unsorted = nullptr;
  any_unsorted = false;
  free(index_slots);
  index_slots = nullptr;
  name_count = 0;
  walk_steps = 0;
  vacant_count = 0;
  for (symbol *&slot : vacant_memo)
    slot = nullptr;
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
  release_entry(sym);
}

void remove_symbol_entry(symbol *sym) {
  forget_name(symtab_word_head(sym->name, sym->name_len), sym->name_len);
  symbol *below = sym->next;
  // Only a name's top entry is not shadowed.
  if (!sym->shadowed) {
    size_t slot = index_slots != nullptr
                      ? find_slot(sym->name, sym->name_len,
                                  full_hash(sym->name, sym->name_len))
                      : 0;
    if (below != nullptr && below->shadowed) {
      below->shadowed = false;
      below->traced = sym->traced;
      replace_top(slot, below);
    } else {
      replace_top(slot, nullptr);
    }
  }
  *link_to(sym) = below;
  free_symbol(sym);
}

// The name's top entry, when the memo holds it.
static symbol *memo_top(const char *name, size_t len, uint64_t head) {
  const symtab_memo_entry *memo =
      symtab_memo_of(name, len, head, symtab_word_bit(head, len));
  return memo != nullptr ? memo->sym : nullptr;
}

symbol *lookup_symbol(const char *name, symbol_lookup mode) {
  return lookup_symbol_n(name, strlen(name), mode);
}

symbol *change_symbol_n(const char *name, size_t len, symbol_lookup mode) {
  uint64_t head = symtab_word_head(name, len);
  if (symbol *sym = memo_top(name, len, head)) {
    // The memo gave the top entry: most changes keep it in place, and need
    // not find the name's place in the table.
    switch (mode) {
    case SYMBOL_INSERT:
      if (sym->pending_expansions <= 0)
        return sym;
      break;
    case SYMBOL_PUSHDEF:
      if (idle(sym))
        return push_in_place(sym);
      break;
    case SYMBOL_DELETE:
    case SYMBOL_POPDEF:
      if (pop_in_place(sym, mode == SYMBOL_DELETE)) {
        // The entry stays on top, but a vacant one is no name.
        if (sym->vacant)
          forget_name(head, len);
        return nullptr;
      }
      break;
    default:
      break;
    }
  } else if (mode == SYMBOL_INSERT || mode == SYMBOL_PUSHDEF) {
    symbol *sym = vacant_slot(head, len);
    if (sym != nullptr && same_name(sym, name, len, head)) {
      take_vacant(sym);
      remember_name(head, len, sym);
      return sym;
    }
  }
  uint64_t hash = full_hash(name, len, head);
  place at = locate(name, len, hash);
  symbol *sym = at.sym; // the top entry, or null

  switch (mode) {
  case SYMBOL_INSERT:
  case SYMBOL_PUSHDEF:
    // The entry returned is the name's top one, which the next lookups of
    // the name (it is mostly used soon after) find in the memo.
    sym = definition_entry(at, name, len, hash, mode == SYMBOL_PUSHDEF);
    remember_name(head, len, sym);
    return sym;

  case SYMBOL_DELETE:
  case SYMBOL_POPDEF:
    forget_name(head, len);
    if (sym != nullptr && !sym->vacant)
      pop_definitions(at, name, len, mode == SYMBOL_DELETE);
    return nullptr;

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
      if (!sym->vacant)
        func(sym, data);
      sym = next;
    }
  }
}
