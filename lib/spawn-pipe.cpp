// Starting a child process that writes into a pipe read by this program.
#include "spawn-pipe.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <error.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "execute.h"
#include "fatal-signal.h"
#include "fd-safer.h"
#include "wait-process.h"

namespace {

// pipe() whose two descriptors are neither 0, 1 nor 2 and are not
// inherited by children (the child gets its end through a file action).
int pipe_safer(int fd[2]) {
  if (pipe2(fd, O_CLOEXEC) != 0)
    return -1;
  for (int i = 0; i < 2; i++) {
    fd[i] = fd_safer(fd[i]);
    if (fd[i] < 0) {
      int saved_errno = errno;
      close(fd[1 - i]);
      errno = saved_errno;
      return -1;
    }
  }
  return 0;
}

} // namespace

pid_t create_pipe_in(const char *progname, const char *prog_path,
                     const char *const *prog_argv, const char *prog_stdin,
                     bool null_stderr, bool slave_process, bool exit_on_error,
                     int *fd) {
  int ofd[2]; // read end, write end
  if (pipe_safer(ofd) < 0)
    error(EXIT_FAILURE, errno, "cannot create pipe");

  // See execute(): no fatal signal between spawning and registering.
  sigset_t saved_mask;
  if (slave_process) {
    sigprocmask(SIG_SETMASK, nullptr, &saved_mask);
    block_fatal_signals();
  }

  posix_spawn_file_actions_t actions;
  bool actions_allocated = false;
  pid_t child = -1;

  int err = posix_spawn_file_actions_init(&actions);
  if (err == 0) {
    actions_allocated = true;
    err = posix_spawn_file_actions_adddup2(&actions, ofd[1], STDOUT_FILENO);
  }
  if (err == 0)
    err = posix_spawn_file_actions_addclose(&actions, ofd[1]);
  if (err == 0)
    err = posix_spawn_file_actions_addclose(&actions, ofd[0]);
  if (err == 0 && null_stderr)
    err = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                           O_RDWR, 0);
  if (err == 0 && prog_stdin != nullptr)
    err = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, prog_stdin,
                                           O_RDONLY, 0);
  if (actions_allocated)
    err = spawn_child(&child, prog_path, prog_argv, &actions, err,
                      slave_process ? &saved_mask : nullptr);

  if (err != 0) {
    if (slave_process)
      unblock_fatal_signals();
    if (exit_on_error || !null_stderr)
      error(exit_on_error ? EXIT_FAILURE : 0, err, "%s subprocess failed",
            progname);
    close(ofd[0]);
    close(ofd[1]);
    errno = err;
    return -1;
  }

  if (slave_process) {
    register_slave_subprocess(child);
    unblock_fatal_signals();
  }
  close(ofd[1]);
  *fd = ofd[0];
  return child;
}
