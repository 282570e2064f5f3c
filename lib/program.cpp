// Program name and failure status for the support modules.
#include "program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *program_name = nullptr;
int exit_failure = EXIT_FAILURE;
void (*report_addendum)() = nullptr;
void (*last_words)() = nullptr;

void set_program_name(const char *argv0) {
  if (argv0 == nullptr) {
    fputs("A NULL argv[0] was passed through an exec system call.\n", stderr);
    abort();
  }
  // A libtool wrapper runs the real binary as .libs/lt-NAME; report NAME.
  const char *slash = strrchr(argv0, '/');
  const char *base = slash != nullptr ? slash + 1 : argv0;
  size_t dirlen = static_cast<size_t>(base - argv0);
  if (dirlen >= 6 && strncmp(base - 6, ".libs/", 6) == 0 &&
      (dirlen == 6 || base[-7] == '/')) {
    argv0 = base;
    if (strncmp(base, "lt-", 3) == 0)
      argv0 = base + 3;
  }
  program_name = argv0;
  // glibc's error() and error_at_line() start their lines with this.
  program_invocation_name = const_cast<char *>(argv0);
}
