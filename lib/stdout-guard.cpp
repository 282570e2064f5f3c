// Standard output's writes, marked while stdio may be writing its buffer.

#include "stdout-guard.h"

// Counts stdout_busy up around stdio calls that may write out standard output's buffer, and down
// afterwards.
volatile sig_atomic_t stdout_busy;

int flush_stdout() {
  // Counting, not storing 1 and 0, keeps an already raised value non-zero afterwards.
  stdout_busy = stdout_busy + 1;
  int result = fflush(stdout);
  stdout_busy = stdout_busy - 1;
  return result;
}

// Returns 1 for a complete block, 0 on failure or when LENGTH is 0.
size_t write_block(const void *data, size_t length, FILE *fp) {
  if (fp != stdout)
    return fwrite_unlocked(data, length, 1, fp);
  stdout_busy = stdout_busy + 1;
  size_t written = fwrite_unlocked(data, length, 1, fp);
  stdout_busy = stdout_busy - 1;
  return written;
}

void put_byte_slow(int c, FILE *fp) {
  if (fp != stdout) {
    // Without the cast, a C of -1 would be EOF, which flushes without storing a byte.
    __overflow(fp, static_cast<unsigned char>(c));
    return;
  }
  stdout_busy = stdout_busy + 1;
  __overflow(fp, static_cast<unsigned char>(c));
  stdout_busy = stdout_busy - 1;
}
