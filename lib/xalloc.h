// Checked allocation: running out of memory ends the run with "memory
// exhausted" and exit_failure.
#pragma once

#include <cstddef>
#include <cstdlib>

[[noreturn]] void xalloc_die();
void *xmalloc(size_t n);
void *xcalloc(size_t n, size_t s);
void *xrealloc(void *p, size_t n);
void *xnmalloc(size_t n, size_t s);
char *xstrdup(const char *s);
char *xmemdup0(const void *p, size_t n);

// Arenas allocate through the checked wrappers.
#define obstack_chunk_alloc xmalloc
#define obstack_chunk_free free

#include <obstack.h>

#include <cstdint>

// The arena header aligns a finished object by adding the address to a
// null pointer, which is undefined behaviour; align the address as an
// integer instead, which gives the same pointer.
#undef __PTR_ALIGN
#define __PTR_ALIGN(B, P, A)                                                   \
  (reinterpret_cast<char *>(                                                   \
      (reinterpret_cast<uintptr_t>(P) + static_cast<uintptr_t>(A)) &           \
      ~static_cast<uintptr_t>(A)))
