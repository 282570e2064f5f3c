// Running a child process to completion.
#include "execute.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <error.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "fatal-signal.h"
#include "wait-process.h"

// Starts a program through posix_spawnp and leaves the waiting to wait_subprocess. execute
// prepares the /dev/null redirections; spawn_child adds the signal mask, spawns, and releases the
// file actions whether or not the spawn happened. The error code is carried from step to step, so
// the first failure skips the remaining set-up and is the one returned or reported.
int spawn_child(pid_t *child, const char *prog_path,
                const char *const *prog_argv,
                posix_spawn_file_actions_t *actions, int prepared,
                const sigset_t *child_mask) {
  int err = prepared;
  posix_spawnattr_t attrs;
  bool attrs_allocated = false;
  // Without a mask, no attributes are passed and the child inherits the caller's current signal
  // mask.
  if (err == 0 && child_mask != nullptr) {
    err = posix_spawnattr_init(&attrs);
    if (err == 0) {
      attrs_allocated = true;
      err = posix_spawnattr_setsigmask(&attrs, child_mask);
      if (err == 0)
        err = posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGMASK);
    }
  }
  if (err == 0)
    err = posix_spawnp(child, prog_path, actions,
                       attrs_allocated ? &attrs : nullptr,
                       const_cast<char *const *>(prog_argv), environ);
  posix_spawn_file_actions_destroy(actions);
  // Tracks the init alone: attributes whose later set-up failed still need destroying,
  // uninitialised ones must not be.
  if (attrs_allocated)
    posix_spawnattr_destroy(&attrs);
  return err;
}

int execute(const char *progname, const char *prog_path,
            const char *const *prog_argv, bool ignore_sigpipe, bool null_stdin,
            bool null_stdout, bool null_stderr, bool slave_process,
            bool exit_on_error, int *termsigp) {
  // The fatal signals stay blocked until the child is registered, so a
  // signal cannot kill us between the spawn and the registration and leave
  // the child running. The child itself starts with the mask we had.
  sigset_t saved_mask;
  if (slave_process) {
    // A null new set only reads the mask. Reading it after the block would start the child with
    // the fatal signals blocked.
    sigprocmask(SIG_SETMASK, nullptr, &saved_mask);
    block_fatal_signals();
  }

  posix_spawn_file_actions_t actions;
  bool actions_allocated = false;
  pid_t child = -1;

  int err = posix_spawn_file_actions_init(&actions);
  if (err == 0) {
    actions_allocated = true;
    if (null_stdin)
      err = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                             "/dev/null", O_RDONLY, 0);
  }
  if (err == 0 && null_stdout)
    err = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                           O_RDWR, 0);
  if (err == 0 && null_stderr)
    err = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                           O_RDWR, 0);
  // Called even when a redirection failed, because spawn_child releases the actions: an addopen
  // returning ENOMEM goes in as prepared, skips the spawn and comes back as err.
  if (actions_allocated)
    err = spawn_child(&child, prog_path, prog_argv, &actions, err,
                      slave_process ? &saved_mask : nullptr);

  if (err != 0) {
    if (slave_process)
      unblock_fatal_signals();
    if (termsigp != nullptr)
      *termsigp = 0;
    // With exit_on_error the message appears even under null_stderr, and error() then ends the
    // process, so 127 is returned only without it.
    if (exit_on_error || !null_stderr)
      error(exit_on_error ? EXIT_FAILURE : 0, err, "%s subprocess failed",
            progname);
    return 127;
  }

  if (slave_process) {
    register_slave_subprocess(child);
    unblock_fatal_signals();
  }
  return wait_subprocess(child, progname, ignore_sigpipe, null_stderr,
                         slave_process, exit_on_error, termsigp);
}
