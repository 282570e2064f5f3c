// The file-system policy of a qz run under test: once started, the C
// library's file functions (open, fopen, mkstemp, mkdtemp, rename, unlink,
// rmdir, remove) refuse names outside one directory. Linked into the fuzz
// targets, and built as a preload library (sandbox.so) that puts plain
// builds under the same policy (fuzz/differential).
#pragma once

// Starts the policy for DIR (an absolute name), or ends it when DIR is
// null. Allowed: names relative to the working directory, absolute names
// inside DIR, /dev/null, and /proc for reading; ".." is refused anywhere.
// Meanwhile mkstemp and mkdtemp make their names from a counter, which
// this starts again.
void file_policy_start(const char *dir);

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

// The C library's function NAME behind an interposed one. Look them up at
// start-up: looking one up at the time of the call would put the dynamic
// linker's deep frames on a stack that may be about to overflow (qz tells a
// stack overflow from a crash by how far below the stack the fault lands).
template <typename F> F *real_function(const char *name) {
  void *f = dlsym(RTLD_NEXT, name);
  if (f == nullptr) {
    static const char msg[] = "qz-fuzz: cannot find a libc function\n";
    if (write(STDERR_FILENO, msg, sizeof msg - 1) < 0) {
    }
    syscall(SYS_exit_group, 99);
  }
  return reinterpret_cast<F *>(f);
}

// Called with every stream that fopen opens, when set.
extern void (*file_policy_opened)(FILE *);

// What a run does that costs far more than a macro call: creating a file
// or directory (or opening one for writing), and starting a command.
enum class costly_action { file_created, command_started };

// Called, when set, for each such action while the policy applies.
extern void (*file_policy_costly)(costly_action);
