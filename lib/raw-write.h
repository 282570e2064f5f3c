// Writing to standard error from a fault or signal handler, which may use
// neither the heap nor buffered output.
#pragma once

// Writes S to standard error with write(2) alone; gives up silently when
// the write fails.
void raw_write(const char *s);
