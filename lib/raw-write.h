// Writing with write(2) alone, for code that may use neither the heap nor
// buffered output (fault and signal handlers) or that writes whole texts to
// a descriptor of its own.
#pragma once

#include <cstddef>

// Writes the LEN bytes at DATA to FD, going on after partial writes and
// interruptions; returns 0, or the error code of the write that failed.
int write_all(int fd, const void *data, size_t len);

// Writes S to standard error; gives up silently when the write fails.
void raw_write(const char *s);
