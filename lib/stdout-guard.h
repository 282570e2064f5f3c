// What a signal handler must know before it hands over standard output's
// buffer with plain write calls: whether stdio may be writing that buffer
// out at the moment, when its pointers do not yet tell what has reached
// the descriptor and the handler could write part of it twice.
#pragma once

#include <csignal>
#include <cstdio>

// Non-zero while stdio may be writing standard output's buffer out; stays
// raised once the stream is being closed at exit.
extern volatile sig_atomic_t stdout_busy;

// fflush(stdout) with stdout_busy raised meanwhile.
int flush_stdout();

// fwrite_unlocked of one item, with stdout_busy raised meanwhile when FP is
// standard output.
size_t write_block(const void *data, size_t length, FILE *fp);

void put_byte_slow(int c, FILE *fp);

// putc_unlocked, with stdout_busy raised when the byte makes stdio write
// standard output's buffer out: only a full buffer (or a line-buffered or
// unbuffered stream) takes the slow path.
inline void put_byte(int c, FILE *fp) {
  if (fp->_IO_write_ptr < fp->_IO_write_end)
    *fp->_IO_write_ptr++ = static_cast<char>(c);
  else
    put_byte_slow(c, fp);
}
