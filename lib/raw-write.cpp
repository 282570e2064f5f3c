// Unbuffered writes to standard error.
#include "raw-write.h"

#include <cstring>
#include <unistd.h>

void raw_write(const char *s) {
  size_t len = strlen(s);
  while (len > 0) {
    ssize_t n = write(STDERR_FILENO, s, len);
    if (n <= 0)
      return;
    s += n;
    len -= static_cast<size_t>(n);
  }
}
