// Exit-time closing of standard input.
#include "closein.h"

#include <cerrno>
#include <cstdio>
#include <error.h>
#include <unistd.h>

#include "closeout.h"
#include "program.h"

namespace {

// Set in the stream's flags while it reads from its ungetc backup area.
constexpr int stream_in_backup = 0x100;

// Bytes buffered in FP that were read from the descriptor but not consumed.
size_t freadahead(FILE *fp) {
  if (fp->_IO_write_ptr > fp->_IO_write_base)
    return 0;
  size_t n = static_cast<size_t>(fp->_IO_read_end - fp->_IO_read_ptr);
  if (fp->_flags & stream_in_backup)
    n += static_cast<size_t>(fp->_IO_save_end - fp->_IO_save_base);
  return n;
}

} // namespace

void close_stdin() {
  bool fail = false;

  // Give the unread rest of a seekable input back to whoever reads the
  // descriptor after us. fflush on a pipe may discard data, hence the test.
  if (freadahead(stdin) > 0) {
    if (fseeko(stdin, 0, SEEK_CUR) == 0 && fflush(stdin) != 0)
      fail = true;
  }
  if (close_stream(stdin) != 0)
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
