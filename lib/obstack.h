// Growable arenas (obstack.cpp): objects allocated in stack order, the last
// one can grow and be finished, and freeing an object frees everything
// allocated after it. The interface is the system library's obstack, with
// sizes in size_t: that one keeps lengths in int and cannot hold an object
// of 2 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct obstack_chunk;

struct obstack {
  char *object_base; // start of the object being grown
  char *next_free;   // end of it
  char *chunk_limit; // end of the current chunk
  obstack_chunk *chunk;
  // The current chunk may hold an empty object at its start, whose address
  // a later obstack_free may be given: the chunk must then stay where it is.
  bool maybe_empty_object;
};

// Objects start at multiples of this.
constexpr size_t obstack_alignment = alignof(max_align_t);

void obstack_init(struct obstack *h);
// Makes room for LENGTH more bytes of the current object, moving it to a
// bigger chunk.
void obstack_newchunk(struct obstack *h, size_t length);
// obstack_free for an OBJ outside the current chunk.
void obstack_free_chunks(struct obstack *h, void *obj);

inline size_t obstack_object_size(const struct obstack *h) {
  return static_cast<size_t>(h->next_free - h->object_base);
}
inline size_t obstack_room(const struct obstack *h) {
  return static_cast<size_t>(h->chunk_limit - h->next_free);
}
inline void *obstack_base(const struct obstack *h) {
  return h->object_base;
}
inline void *obstack_next_free(const struct obstack *h) {
  return h->next_free;
}

inline void obstack_make_room(struct obstack *h, size_t length) {
  if (obstack_room(h) < length)
    obstack_newchunk(h, length);
}
// Copies LENGTH bytes, at least one WORD and at most two, from FROM to TO:
// a word from the start and one from the end, which overlap in the middle.
template <typename WORD>
inline void obstack_copy_ends(char *to, const char *from, size_t length) {
  WORD head, tail;
  memcpy(&head, from, sizeof head);
  memcpy(&tail, from + length - sizeof tail, sizeof tail);
  memcpy(to, &head, sizeof head);
  memcpy(to + length - sizeof tail, &tail, sizeof tail);
}

// Copies LENGTH bytes from DATA to TO, which do not overlap. Most texts
// appended are a few bytes long: they are copied without a call.
inline void obstack_copy_bytes(char *to, const void *data, size_t length) {
  auto *from = static_cast<const char *>(data);
  if (__builtin_constant_p(length) || length > 16) {
    memcpy(to, from, length);
  } else if (length >= 4) {
    if (length >= 8)
      obstack_copy_ends<uint64_t>(to, from, length);
    else
      obstack_copy_ends<uint32_t>(to, from, length);
  } else if (length > 0) {
    char first = from[0], middle = from[length / 2], last = from[length - 1];
    to[0] = first;
    to[length / 2] = middle;
    to[length - 1] = last;
  }
}

inline void obstack_grow(struct obstack *h, const void *data, size_t length) {
  obstack_make_room(h, length);
  obstack_copy_bytes(h->next_free, data, length);
  h->next_free += length;
}
inline void obstack_grow0(struct obstack *h, const void *data, size_t length) {
  obstack_make_room(h, length + 1);
  obstack_copy_bytes(h->next_free, data, length);
  h->next_free += length;
  *h->next_free++ = '\0';
}
inline void obstack_1grow(struct obstack *h, int c) {
  if (h->next_free == h->chunk_limit)
    obstack_newchunk(h, 1);
  *h->next_free++ = static_cast<char>(c);
}
inline void obstack_ptr_grow(struct obstack *h, const void *p) {
  obstack_grow(h, &p, sizeof p);
}
inline void obstack_blank(struct obstack *h, size_t length) {
  obstack_make_room(h, length);
  h->next_free += length;
}
// Grows (or with a negative LENGTH shrinks) the object without a check.
inline void obstack_blank_fast(struct obstack *h, ptrdiff_t length) {
  h->next_free += length;
}

// Frees OBJ and everything allocated after it; it becomes where the next
// object starts. A null OBJ frees everything: only obstack_init may follow.
inline void obstack_free(struct obstack *h, void *obj) {
  // An object belongs to the chunk that it lies in or ends.
  char *object = static_cast<char *>(obj);
  if (object > reinterpret_cast<char *>(h->chunk) && object <= h->chunk_limit) {
    h->object_base = h->next_free = object;
    return;
  }
  obstack_free_chunks(h, obj);
}

inline void *obstack_finish(struct obstack *h) {
  char *object = h->object_base;
  if (h->next_free == object)
    h->maybe_empty_object = true;
  size_t misalign =
      reinterpret_cast<size_t>(h->next_free) & (obstack_alignment - 1);
  if (misalign != 0) {
    size_t pad = obstack_alignment - misalign;
    h->next_free = pad > obstack_room(h) ? h->chunk_limit : h->next_free + pad;
  }
  h->object_base = h->next_free;
  return object;
}
// What obstack_finish does with an empty current object, without the
// tests: the address that obstack_free cuts back to.
inline void *obstack_mark_empty(struct obstack *h) {
  h->maybe_empty_object = true;
  return h->object_base;
}
// Ends the current object at SIZE bytes, a multiple of obstack_alignment
// and more than it holds, room for which was made: obstack_finish without
// its tests (a non-empty object starts aligned, so it ends so too).
inline void *obstack_finish_sized(struct obstack *h, size_t size) {
  char *object = h->object_base;
  h->object_base = h->next_free = object + size;
  return object;
}
inline void *obstack_alloc(struct obstack *h, size_t length) {
  obstack_blank(h, length);
  return obstack_finish(h);
}
inline void *obstack_copy(struct obstack *h, const void *data, size_t length) {
  obstack_grow(h, data, length);
  return obstack_finish(h);
}
inline void *obstack_copy0(struct obstack *h, const void *data, size_t length) {
  obstack_grow0(h, data, length);
  return obstack_finish(h);
}
