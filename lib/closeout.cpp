// Exit-time closing of standard output and standard error.
#include "closeout.h"

#include <cerrno>
#include <error.h>
#include <stdio_ext.h>
#include <unistd.h>

#include "program.h"
#include "stdout-guard.h"

int close_stream(FILE *stream, bool failed_before) {
  const bool some_pending = __fpending(stream) != 0;
  const bool prev_fail = failed_before || ferror(stream) != 0;
  const bool fclose_fail = fclose(stream) != 0;

  if (prev_fail || (fclose_fail && (some_pending || errno != EBADF))) {
    if (!fclose_fail)
      errno = 0;
    return EOF;
  }
  return 0;
}

void close_stdout() {
  // For good: a signal handler must no longer hand the buffer over.
  stdout_busy = 1;
  if (close_stream(stdout) != 0) {
    error(0, errno, "%s", "write error");
    _exit(exit_failure);
  }

#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtime still reports on descriptor 2 after the exit
  // handlers; keep it open and only check that everything reached it.
  if (fflush(stderr) != 0 || ferror(stderr))
    _exit(exit_failure);
#else
  if (close_stream(stderr) != 0)
    _exit(exit_failure);
#endif
}
