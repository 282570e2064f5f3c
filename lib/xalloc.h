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
