// Exit-time closing of standard input.
#include "closein.h"

#include <cerrno>
#include <cstdio>
#include <error.h>
#include <unistd.h>

#include "closeout.h"
#include "program.h"
#include "read-buffer.h"

void close_stdin() {
  bool fail = false;

  // Give the unread rest of a seekable input back to whoever reads the
  // descriptor after us; the bytes read ahead from a pipe are lost anyway.
  if (stdin_buffer.ptr < stdin_buffer.end &&
      read_buffer_resync(&stdin_buffer) != 0)
    fail = true;
  // Standard input is read through stdin_buffer, so a read error there is
  // the stream's error.
  if (close_stream(stdin, stdin_buffer.error) != 0)
    fail = true;
  if (fail) {
    // Report now but exit only after standard output is closed, so that
    // this report is not the last thing lost.
    error(0, errno, "%s", "error closing file");
  }

  close_stdout();

  if (fail)
    _exit(exit_failure);
}
