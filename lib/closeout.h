// Exit-time closing of standard output and standard error, and the stream
// close check shared with other modules.
#pragma once

#include <cstdio>

// Closes STREAM and reports whether anything written to it was lost: 0 on
// success, EOF on failure with errno set (0 when only the stream's error
// indicator was set). A close failing with EBADF on a stream that had
// nothing pending counts as success, so a closed descriptor that was never
// written to is not an error. FAILED_BEFORE adds an error that the stream's
// own indicator does not know of (one met reading its descriptor directly).
int close_stream(FILE *stream, bool failed_before = false);

// Closes standard output ("write error" and _exit(exit_failure) on failure),
// then standard error (silent _exit(exit_failure) on failure).
void close_stdout();
