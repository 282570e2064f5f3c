// Waiting for child processes and hanging up registered children when this
// program ends.
#include "wait-process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <cstdint>
#include <error.h>
#include <sys/wait.h>

#include "fatal-signal.h"
#include "xalloc.h"

namespace {

// One registered child. The hang-up routine may read these from a signal
// handler at any moment, so every field is written with plain stores in an
// order that leaves each intermediate state meaningful.
struct slaves_entry {
  volatile sig_atomic_t used;
  volatile pid_t child;
};

constexpr size_t initial_slaves = 32;

slaves_entry static_slaves[initial_slaves];

// The table, its number of entries (used or freed) and its capacity. The
// pointer and the count are read by the signal handler; the capacity is not.
slaves_entry *volatile slaves = static_slaves;
volatile sig_atomic_t slaves_count = 0;
size_t slaves_allocated = initial_slaves;

// Sends SIGHUP to every child still registered, newest entry first. The
// count shrinks as it goes, so a handler interrupting this walk (or running
// it a second time at exit) never signals a child twice. Signal-safe.
void cleanup_slaves() {
  for (;;) {
    sig_atomic_t n = slaves_count;
    if (n == 0)
      break;
    n--;
    slaves_count = n;
    slaves_entry *entry = &slaves[n];
    if (entry->used)
      kill(entry->child, SIGHUP);
  }
}

void unregister_slave_subprocess(pid_t child) {
  slaves_entry *table = slaves;
  sig_atomic_t count = slaves_count;
  for (sig_atomic_t i = 0; i < count; i++)
    if (table[i].used && table[i].child == child)
      table[i].used = 0;
}

} // namespace

void register_slave_subprocess(pid_t child) {
  static bool cleanup_slaves_registered = false;
  if (!cleanup_slaves_registered) {
    atexit(cleanup_slaves);
    at_fatal_signal(cleanup_slaves);
    cleanup_slaves_registered = true;
  }

  // Reuse an entry freed by an earlier wait. The process id goes in before
  // the entry is marked as used.
  slaves_entry *table = slaves;
  size_t count = static_cast<size_t>(slaves_count);
  for (size_t i = 0; i < count; i++)
    if (!table[i].used) {
      table[i].child = child;
      table[i].used = 1;
      return;
    }

  if (count == slaves_allocated) {
    // Fill a larger table completely before publishing it; the old one
    // stays intact until the handler can no longer reach it.
    size_t new_allocated = 2 * slaves_allocated;
    slaves_entry *new_table = nullptr;
    if (new_allocated <= SIZE_MAX / sizeof(slaves_entry))
      new_table = static_cast<slaves_entry *>(
          malloc(new_allocated * sizeof(slaves_entry)));
    if (new_table == nullptr) {
      // The child can no longer be tracked; do not leave it behind.
      kill(child, SIGHUP);
      xalloc_die();
    }
    for (size_t i = 0; i < count; i++) {
      new_table[i].child = table[i].child;
      new_table[i].used = table[i].used;
    }
    slaves = new_table;
    if (table != static_slaves)
      free(table);
    table = new_table;
    slaves_allocated = new_allocated;
  }

  // The entry is complete before the count exposes it.
  table[count].child = child;
  table[count].used = 1;
  slaves_count = static_cast<sig_atomic_t>(count + 1);
}

int wait_subprocess(pid_t child, const char *progname, bool ignore_sigpipe,
                    bool null_stderr, bool slave_process, bool exit_on_error,
                    int *termsigp) {
  if (termsigp != nullptr)
    *termsigp = 0;

  int status = 0;
  for (;;) {
    pid_t result = waitpid(child, &status, 0);
    if (result != child) {
      if (result == -1 && errno == EINTR)
        continue;
      if (exit_on_error || !null_stderr)
        error(exit_on_error ? EXIT_FAILURE : 0, errno, "%s subprocess",
              progname);
      return 127;
    }
    // A stopped child is still running; keep waiting for its end.
    if (!WIFSTOPPED(status))
      break;
  }

  if (slave_process)
    unregister_slave_subprocess(child);

  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    if (termsigp != nullptr)
      *termsigp = sig;
    if (sig == SIGPIPE && ignore_sigpipe)
      return 0;
    if (exit_on_error || (!null_stderr && termsigp == nullptr))
      error(exit_on_error ? EXIT_FAILURE : 0, 0,
            "%s subprocess got fatal signal %d", progname, sig);
    return 127;
  }
  int code = WEXITSTATUS(status);
  if (code == 127) {
    if (exit_on_error || !null_stderr)
      error(exit_on_error ? EXIT_FAILURE : 0, 0, "%s subprocess failed",
            progname);
    return 127;
  }
  return code;
}
