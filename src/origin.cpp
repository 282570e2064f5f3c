// Records of definitions' names and places, interned for the run.
//
// A library may define tens of thousands of distinct names: the records,
// their names and the file names live together in one arena of their own,
// found through open-addressing tables of pointers, so that they neither
// take more than their bytes nor scatter among the short-lived blocks of
// the heap.
#include "origin.h"

#include <cstdlib>
#include <cstring>

#include "obstack.h"
#include "xalloc.h"

macro_stats *all_stats = nullptr;
const macro_origin **origin_table = nullptr;

namespace {

struct obstack arena;
bool arena_ready;

uint64_t hash_bytes(const char *s, size_t len,
                    uint64_t h = 0xcbf29ce484222325u) {
  for (size_t i = 0; i < len; i++)
    h = (h ^ static_cast<unsigned char>(s[i])) * 0x100000001b3u;
  return h;
}

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdu;
  h ^= h >> 33;
  return h;
}

// A set of records, open addressing: SAME tells whether a slot's record is
// the one looked for.
template <typename T> struct pointer_set {
  T **slots = nullptr;
  size_t mask = 0; // size - 1; 0 before the first insertion
  size_t count = 0;

  template <typename Same> T **find(uint64_t hash, Same same) {
    if (slots == nullptr) {
      mask = 255;
      slots = static_cast<T **>(xcalloc(mask + 1, sizeof *slots));
    }
    for (size_t i = hash & mask;; i = (i + 1) & mask)
      if (slots[i] == nullptr || same(slots[i]))
        return &slots[i];
  }

  // Fills the empty slot AT with T, HASH being how a record is found again.
  template <typename Hash> void insert(T **at, T *t, Hash hash_of) {
    *at = t;
    if (++count * 4 < (mask + 1) * 3)
      return;
    size_t old_size = mask + 1;
    T **old = slots;
    mask = 2 * old_size - 1;
    slots = static_cast<T **>(xcalloc(mask + 1, sizeof *slots));
    for (size_t k = 0; k < old_size; k++)
      if (old[k] != nullptr) {
        size_t i = hash_of(old[k]) & mask;
        while (slots[i] != nullptr)
          i = (i + 1) & mask;
        slots[i] = old[k];
      }
    free(old);
  }
};

pointer_set<macro_stats> stats_set;
pointer_set<macro_origin> origin_set;
pointer_set<const char> file_set;
size_t origin_count, origin_room; // in origin_table, whose 0 is unused

void *arena_alloc(size_t n) {
  if (!arena_ready) {
    obstack_init(&arena);
    arena_ready = true;
  }
  return obstack_alloc(&arena, n);
}

const char *arena_copy(const char *s, size_t len) {
  auto *copy = static_cast<char *>(arena_alloc(len + 1));
  memcpy(copy, s, len);
  copy[len] = '\0';
  return copy;
}

macro_stats *intern_stats(const char *name, size_t len) {
  auto same = [name, len](const macro_stats *s) {
    return strncmp(s->name, name, len) == 0 && s->name[len] == '\0';
  };
  macro_stats **at = stats_set.find(hash_bytes(name, len), same);
  if (*at != nullptr)
    return *at;
  auto *s = static_cast<macro_stats *>(arena_alloc(sizeof(macro_stats)));
  memset(s, 0, sizeof *s);
  s->name = arena_copy(name, len);
  s->next = all_stats;
  all_stats = s;
  stats_set.insert(at, s, [](const macro_stats *t) {
    return hash_bytes(t->name, strlen(t->name));
  });
  return s;
}

const char *intern_file(const char *file) {
  size_t len = strlen(file);
  const char **at = file_set.find(hash_bytes(file, len), [file](const char *f) {
    return strcmp(f, file) == 0;
  });
  if (*at != nullptr)
    return *at;
  const char *copy = arena_copy(file, len);
  file_set.insert(at, copy,
                  [](const char *f) { return hash_bytes(f, strlen(f)); });
  return copy;
}

// Interned parts are told apart by their addresses.
uint64_t origin_hash(const macro_stats *stats, const char *file, int64_t line) {
  return mix(reinterpret_cast<uintptr_t>(stats) ^
             reinterpret_cast<uintptr_t>(file) * 0x9e3779b97f4a7c15u ^
             static_cast<uint64_t>(line) * 0xc2b2ae3d27d4eb4fu);
}

const macro_origin *find_origin(const char *name, size_t len, def_site site) {
  macro_stats *stats = intern_stats(name, len);
  const char *file = site.file != nullptr ? intern_file(site.file) : nullptr;
  int64_t line = site.line;
  macro_origin **at = origin_set.find(
      origin_hash(stats, file, line), [=](const macro_origin *o) {
        return o->stats == stats && o->site.file == file &&
               o->site.line == line;
      });
  if (*at != nullptr)
    return *at;
  auto *o = static_cast<macro_origin *>(arena_alloc(sizeof(macro_origin)));
  o->stats = stats;
  o->name = stats->name;
  o->site.file = file;
  o->site.line = line;
  if (++origin_count >= origin_room) {
    origin_room = origin_room == 0 ? 64 : 2 * origin_room;
    origin_table = static_cast<const macro_origin **>(
        xrealloc(origin_table, origin_room * sizeof *origin_table));
  }
  o->id = static_cast<uint32_t>(origin_count);
  origin_table[origin_count] = o;
  origin_set.insert(at, o, [](const macro_origin *r) {
    return origin_hash(r->stats, r->site.file, r->site.line);
  });
  return o;
}

// The last records found, by a hash of the name and the place: a library
// defines the same few names at the same few places over and over.
constexpr size_t recent_size = 1024;
const macro_origin *recent[recent_size];

size_t recent_slot(const char *name, size_t len, def_site site) {
  uint64_t h = hash_bytes(name, len);
  h ^= reinterpret_cast<uintptr_t>(site.file) * 0x9e3779b97f4a7c15u;
  h ^= static_cast<uint64_t>(site.line) * 0xc2b2ae3d27d4eb4fu;
  return static_cast<size_t>(mix(h) % recent_size);
}

bool names(const macro_origin *o, const char *name, size_t len, def_site site) {
  return strncmp(o->name, name, len) == 0 && o->name[len] == '\0' &&
         same_site(o->site, site);
}

} // namespace

const macro_origin *intern_origin(const char *name, size_t len, def_site site) {
  const macro_origin *&r = recent[recent_slot(name, len, site)];
  if (r == nullptr || !names(r, name, len, site))
    r = find_origin(name, len, site);
  return r;
}
