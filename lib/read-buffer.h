// Buffered reading of a descriptor without stdio: the caller scans the
// unread bytes in place and moves PTR over what it consumes.
#pragma once

#include <cstddef>

struct read_buffer {
  char *ptr;  // next unread byte
  char *end;  // end of the unread bytes; *end is NUL once data exists
  char *data; // storage: size bytes, the NUL and read_buffer_pad more
  size_t size;
  int fd;
  bool eof;   // a read found end of file: no further reads until resync
  bool error; // a read failed
};

// Readable bytes behind END, so that a scan may load whole blocks there.
constexpr size_t read_buffer_pad = 80;

// The end of what may be read of RB's storage.
inline const char *read_buffer_readable(const read_buffer *rb) {
  return rb->data + rb->size + 1 + read_buffer_pad;
}

// Standard input's buffer, shared by every push of standard input, by the
// resynchronisation before child processes and by the exit-time close.
extern read_buffer stdin_buffer;

// Sets up RB for FD; storage of SIZE bytes is allocated by the first fill.
void read_buffer_init(read_buffer *rb, int fd, size_t size);
void read_buffer_free(read_buffer *rb);

// Reads more once everything is consumed (PTR == END): true when bytes
// arrived; false at end of file (sticky) or on a read error (ERROR set,
// and stays set; a later fill tries again).
bool read_buffer_fill(read_buffer *rb);

// When FD is seekable, moves its offset back over the unread bytes, drops
// them and forgets end of file, so that whoever reads FD next continues
// just behind what was consumed. Returns -1 when moving the offset failed,
// else 0 (also when FD cannot seek, which leaves everything alone).
int read_buffer_resync(read_buffer *rb);
