// Descriptors kept off the standard numbers and out of children's reach.
// A standard descriptor that was closed when qz started would otherwise be
// reused by the next open, and writes meant for it would land in that file.

#include "fd-safer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int fd_safer(int fd) {
  if (fd < 0 || fd > STDERR_FILENO)
    return fd;
  int flags = fcntl(fd, F_GETFD);
  int cmd = flags >= 0 && (flags & FD_CLOEXEC) ? F_DUPFD_CLOEXEC : F_DUPFD;
  int moved = fcntl(fd, cmd, STDERR_FILENO + 1);
  int saved_errno = errno;
  close(fd);
  errno = saved_errno;
  return moved;
}

FILE *fopen_safer(const char *name, int flags, const char *mode) {
  int fd = fd_safer(open(name, flags, 0666));
  if (fd < 0)
    return nullptr;
  FILE *fp = fdopen(fd, mode);
  if (fp == nullptr) {
    int saved_errno = errno;
    close(fd);
    errno = saved_errno;
  }
  return fp;
}

bool set_cloexec(int fd) {
  int flags = fcntl(fd, F_GETFD);
  if (flags < 0)
    return false;
  return (flags & FD_CLOEXEC) != 0 ||
         fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}
