// Unbuffered writes.
#include "raw-write.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

// Pushes bytes straight through write(2); raw_write sends strings this way and drops the error
// code.
int write_all(int fd, const void *data, size_t len) {
  const char *p = static_cast<const char *>(data);
  while (len > 0) {
    ssize_t n = write(fd, p, len);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return EIO; // no progress: give up rather than spin
    // After 3 of 10 bytes, the next write starts at offset 3 with len 7.
    p += n;
    len -= static_cast<size_t>(n);
  }
  return 0;
}

void raw_write(const char *s) {
  write_all(STDERR_FILENO, s, strlen(s));
}
