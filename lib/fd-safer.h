// Descriptors kept off the standard numbers 0, 1 and 2 and out of the
// reach of child processes.
#pragma once

#include <cstdio>

// FD itself when it is above 2; otherwise a duplicate numbered 3 or more
// with the same close-on-exec flag, and FD is closed. -1 with errno set
// (and FD closed) on failure.
int fd_safer(int fd);

// Opens NAME with the open(2) FLAGS (mode 0666 when creating) on a
// descriptor above 2 and returns it as a stream with the stdio MODE; null
// with errno set on failure.
FILE *fopen_safer(const char *name, int flags, const char *mode);

// Marks FD close-on-exec; false with errno set on failure.
bool set_cloexec(int fd);
