// Growable arenas: chunk management.
#include "obstack.h"

#include <cstdint>
#include <cstdlib>

#include "xalloc.h"

struct obstack_chunk {
  obstack_chunk *prev;
  char *limit; // end of this chunk
};

namespace {

// A first chunk and the least a new one gets: a page less malloc's overhead.
constexpr size_t default_chunk_size = 4064;
constexpr size_t header_size =
    (sizeof(obstack_chunk) + obstack_alignment - 1) & ~(obstack_alignment - 1);

char *contents(obstack_chunk *chunk) {
  return reinterpret_cast<char *>(chunk) + header_size;
}

obstack_chunk *new_chunk(size_t size, obstack_chunk *prev) {
  auto *chunk = static_cast<obstack_chunk *>(xmalloc(size));
  chunk->prev = prev;
  chunk->limit = reinterpret_cast<char *>(chunk) + size;
  return chunk;
}

void use_chunk(struct obstack *h, obstack_chunk *chunk, size_t object_size) {
  h->chunk = chunk;
  h->chunk_limit = chunk->limit;
  h->object_base = contents(chunk);
  h->next_free = h->object_base + object_size;
}

} // namespace

void obstack_init(struct obstack *h) {
  use_chunk(h, new_chunk(default_chunk_size, nullptr), 0);
  h->maybe_empty_object = false;
}

void obstack_newchunk(struct obstack *h, size_t length) {
  size_t object_size = obstack_object_size(h);
  if (length > SIZE_MAX / 4 - object_size)
    xalloc_die();
  // Half as much again as needed: growing an object byte by byte then
  // costs a bounded number of copies per byte.
  size_t needed = object_size + length;
  size_t size = header_size + needed + needed / 2 + 100;
  if (size < default_chunk_size)
    size = default_chunk_size;

  obstack_chunk *old = h->chunk;
  if (h->object_base == contents(old) && !h->maybe_empty_object) {
    // The object is all the chunk holds: resizing it in place lets the
    // allocator move big objects without copying them.
    auto *chunk = static_cast<obstack_chunk *>(xrealloc(old, size));
    chunk->limit = reinterpret_cast<char *>(chunk) + size;
    use_chunk(h, chunk, object_size);
    return;
  }
  obstack_chunk *chunk = new_chunk(size, old);
  memcpy(contents(chunk), h->object_base, object_size);
  use_chunk(h, chunk, object_size);
  h->maybe_empty_object = false;
}

void obstack_free_chunks(struct obstack *h, void *obj) {
  char *object = static_cast<char *>(obj);
  obstack_chunk *chunk = h->chunk;
  // An object belongs to the chunk that it lies in or ends.
  while (chunk != nullptr &&
         (object <= reinterpret_cast<char *>(chunk) || object > chunk->limit)) {
    obstack_chunk *prev = chunk->prev;
    free(chunk);
    chunk = prev;
    // Whether the chunk now current holds an empty object is unknown.
    h->maybe_empty_object = true;
  }
  if (chunk != nullptr) {
    h->chunk = chunk;
    h->chunk_limit = chunk->limit;
    h->object_base = h->next_free = object;
  } else if (object != nullptr) {
    abort(); // not an object of this arena
  }
}
