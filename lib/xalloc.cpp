// Checked allocation wrappers.
#include "xalloc.h"

#include <cstdint>
#include <cstring>

#include <error.h>

#include "program.h"

void xalloc_die() {
  error(0, 0, "%s", "memory exhausted");
  write_report_addendum();
  exit(exit_failure);
}

#ifdef QZ_FUZZING
// Fuzz builds: the harness ends a run quietly when one large block would
// take it past its allocation budget, before the block is made and filled
// (a width of a thousand million is a short input).
extern "C" void qz_fuzz_allocating(size_t n);
constexpr size_t fuzz_large_block = 1 << 20;
static inline void fuzz_allocating(size_t n) {
  if (n >= fuzz_large_block)
    qz_fuzz_allocating(n);
}
#else
static inline void fuzz_allocating(size_t) {}
#endif

void *xmalloc(size_t n) {
  fuzz_allocating(n);
  void *p = malloc(n);
  if (p == nullptr && n != 0)
    xalloc_die();
  return p;
}

void *xcalloc(size_t n, size_t s) {
  size_t bytes;
  if (__builtin_mul_overflow(n, s, &bytes))
    xalloc_die();
  fuzz_allocating(bytes);
  void *p = calloc(n, s);
  if (p == nullptr && bytes != 0)
    xalloc_die();
  return p;
}

void *xrealloc(void *p, size_t n) {
  // realloc (p, 0) would free p; keep the block alive instead.
  fuzz_allocating(n);
  void *r = realloc(p, n != 0 ? n : 1);
  if (r == nullptr)
    xalloc_die();
  return r;
}

void *xnmalloc(size_t n, size_t s) {
  size_t bytes;
  if (__builtin_mul_overflow(n, s, &bytes))
    xalloc_die();
  return xmalloc(bytes);
}

char *xstrdup(const char *s) {
  return static_cast<char *>(memcpy(xmalloc(strlen(s) + 1), s, strlen(s) + 1));
}

char *xmemdup0(const void *p, size_t n) {
  if (n == SIZE_MAX)
    xalloc_die();
  char *r = static_cast<char *>(xmalloc(n + 1));
  if (n != 0)
    memcpy(r, p, n);
  r[n] = '\0';
  return r;
}
