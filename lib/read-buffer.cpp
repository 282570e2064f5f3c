// Buffered reading of a descriptor without stdio.
#include "read-buffer.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "xalloc.h"

// Serves bytes from one block of storage that a successful fill overwrites from its start. The
// first fill allocates the block, so callers must consume up to end before filling again. Resync
// hands unread bytes back to a seekable descriptor.
read_buffer stdin_buffer = {nullptr,      nullptr, nullptr, 64 * 1024,
                            STDIN_FILENO, false,   false};

void read_buffer_init(read_buffer *rb, int fd, size_t size) {
  rb->ptr = nullptr;
  rb->end = nullptr;
  rb->data = nullptr;
  rb->size = size;
  rb->fd = fd;
  rb->eof = false;
  rb->error = false;
}

void read_buffer_free(read_buffer *rb) {
  free(rb->data);
  rb->data = nullptr;
  rb->ptr = nullptr;
  rb->end = nullptr;
}

bool read_buffer_fill(read_buffer *rb) {
  if (rb->eof)
    return false;
  if (rb->data == nullptr)
    // Zeroed, so that block loads beyond the data never see undefined bytes.
    rb->data = static_cast<char *>(xcalloc(1, rb->size + 1 + read_buffer_pad));
  ssize_t n;
  do
    n = read(rb->fd, rb->data, rb->size);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    rb->ptr = rb->end = rb->data;
    *rb->end = '\0';
    if (n == 0)
      rb->eof = true;
    else
      rb->error = true;
    return false;
  }
  rb->ptr = rb->data;
  rb->end = rb->data + n;
  *rb->end = '\0';
  return true;
}

int read_buffer_resync(read_buffer *rb) {
  // A pipe fails this probe and keeps its unread bytes buffered, since they cannot be read twice.
  if (lseek(rb->fd, 0, SEEK_CUR) < 0)
    return 0;
  off_t unread = rb->end - rb->ptr;
  // With 100 bytes read and 30 consumed, the offset moves back by 70.
  if (unread > 0 && lseek(rb->fd, -unread, SEEK_CUR) < 0)
    return -1;
  rb->ptr = rb->end;
  rb->eof = false;
  return 0;
}
