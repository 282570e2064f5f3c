// Files written whole or not at all: the new contents go to a temporary
// file beside the old one, which is renamed over it only once they are
// complete, so that a failure or a fatal signal leaves the old file as it
// was and no temporary file behind.
#pragma once

#include <string>

struct file_replacement {
  std::string target; // what is replaced, at the end of the symbolic links
  std::string temp;   // the temporary file; empty when written in place
  int fd = -1;        // where the new contents go; the caller closes it
};

// Opens where the new contents of NAME go: a temporary file beside what NAME
// leads to, with the permissions of a new file, or with KEEP_MODE those of
// the file it replaces when there is one. What cannot be replaced is written in
// place: a device, a FIFO, and one of the process's own descriptors, named as
// /dev/stdout, /dev/fd/N or /proc/self/fd/N are, or reached under any other
// name (the same file as standard input, output or error); standard output and
// error are flushed first, so that the new text follows what they hold. Returns
// 0 or the error code of the step that failed, with nothing left behind.
int replace_file_open(const char *name, bool keep_mode, file_replacement *r);

// After the caller closed R's descriptor: when OK, puts the temporary file in
// place of the target; otherwise, or when that fails, removes it. Returns 0
// or the error code of the rename.
int replace_file_finish(file_replacement *r, bool ok);
