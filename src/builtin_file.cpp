// File and system builtins: include, sinclude, syscmd, esyscmd, sysval,
// maketemp and mkstemp.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "builtin.h"
#include "debug.h"
#include "diag.h"
#include "execute.h"
#include "input.h"
#include "output.h"
#include "path.h"
#include "qz.h"
#include "scanner.h"
#include "spawn-pipe.h"
#include "wait-process.h"

int sysval = 0;

const char *qz_shell_path = QZ_SHELL;

namespace {

void include(int argc, token_data **argv, bool silent) {
  if (bad_argc(argv[0], argc, 2, 2))
    return;

  char *name = nullptr;
  FILE *fp = qz_path_search(arg_text(argc, argv, 1), &name);
  if (fp == nullptr) {
    if (!silent) {
      qz_error(warning_status, errno, "cannot open `%s'",
               arg_text(argc, argv, 1));
      retcode = EXIT_FAILURE;
    }
    return;
  }
  push_file(fp, name, true);
  free(name);
}

// Records how a shell run ended: the signal number times 256 when a signal
// killed it, its status otherwise. A 127 with errno set means the shell
// itself could not be run, which only the caller can tell from a command
// exiting with 127.
void set_sysval(const char *cmd, int status, int sig_status) {
  if (sig_status != 0) {
    sysval = sig_status << 8;
    return;
  }
  if (status == 127 && errno != 0)
    qz_error(warning_status, errno, "cannot run command `%s'", cmd);
  sysval = status;
}

// Appends the quoted name of a fresh empty file made from PATTERN, which is
// extended to end in six 'X'; on failure the expansion stays empty.
void mkstemp_helper(struct obstack *obs, const char *me, const char *pattern,
                    size_t len) {
  obstack_grow(obs, lquote.string, lquote.length);
  obstack_grow(obs, pattern, len);
  size_t xs = 0;
  while (xs < len && xs < 6 && pattern[len - xs - 1] == 'X')
    xs++;
  obstack_grow0(obs, "XXXXXX", 6 - xs);

  char *name = static_cast<char *>(obstack_base(obs)) + lquote.length;
  errno = 0;
  int fd = mkstemp(name);
  if (fd < 0) {
    qz_error(0, errno, "%s: cannot create tempfile `%s'", me, pattern);
    obstack_free(obs, obstack_finish(obs));
    return;
  }
  close(fd);
  obstack_blank_fast(obs, -1); // the NUL
  obstack_grow(obs, rquote.string, rquote.length);
}

// The command of a syscmd or esyscmd call, with the debug files flushed so
// that what the shell writes comes after them; null, with sysval 0, when
// there is nothing to run.
const char *shell_command(int argc, token_data **argv) {
  const char *cmd = arg_text(argc, argv, 1);
  if (bad_argc(argv[0], argc, 2, 2) || *cmd == '\0') {
    sysval = 0;
    return nullptr;
  }
  debug_flush_files();
  return cmd;
}

void cannot_run(const char *cmd) {
  qz_error(warning_status, errno, "cannot run command `%s'", cmd);
  sysval = 127;
}

} // namespace

void qz_include(struct obstack *, int argc, token_data **argv) {
  include(argc, argv, false);
}

void qz_sinclude(struct obstack *, int argc, token_data **argv) {
  include(argc, argv, true);
}

void qz_syscmd(struct obstack *, int argc, token_data **argv) {
  const char *cmd = shell_command(argc, argv);
  if (cmd == nullptr)
    return;
  const char *prog_args[] = {"sh", "-c", cmd, nullptr};
  int sig_status = 0;
  errno = 0;
  int status = execute(arg_text(argc, argv, 0), qz_shell_path, prog_args, false,
                       false, false, false, true, false, &sig_status);
  set_sysval(cmd, status, sig_status);
}

// An expansion ends at a NUL byte: the output after the first one, read in
// OBS's open object from START, is dropped, and so is the NUL unless it
// is all the object holds: output that begins with one is still an
// expansion, which reads as empty (a trace shows it so). True when there
// was a NUL.
static bool cut_at_nul(struct obstack *obs, size_t start) {
  size_t size = obstack_object_size(obs);
  const char *base = static_cast<const char *>(obstack_base(obs));
  const void *nul = memchr(base + start, '\0', size - start);
  if (nul == nullptr)
    return false;
  size_t kept = static_cast<size_t>(static_cast<const char *>(nul) - base);
  if (kept == 0)
    kept = 1;
  obstack_blank_fast(obs, -static_cast<ptrdiff_t>(size - kept));
  return true;
}

void qz_esyscmd(struct obstack *obs, int argc, token_data **argv) {
  const char *cmd = shell_command(argc, argv);
  if (cmd == nullptr)
    return;
  const char *prog_args[] = {"sh", "-c", cmd, nullptr};
  int fd = -1;
  errno = 0;
  pid_t child = create_pipe_in(arg_text(argc, argv, 0), qz_shell_path,
                               prog_args, nullptr, false, true, false, &fd);
  if (child == -1) {
    cannot_run(cmd);
    return;
  }
  FILE *pin = fdopen(fd, "r");
  if (pin == nullptr) {
    // The child stays registered and is hung up when we exit.
    cannot_run(cmd);
    close(fd);
    return;
  }

  // Read straight into the free room of the arena's current chunk; only
  // when it is full does a single getc make the arena grow a new chunk,
  // whose fresh room the next block read fills.
  size_t start = obstack_object_size(obs);
  for (;;) {
    size_t avail = obstack_room(obs);
    if (avail == 0) {
      int ch = getc(pin);
      if (ch == EOF)
        break;
      obstack_1grow(obs, ch);
    } else {
      size_t len = fread(obstack_next_free(obs), 1, avail, pin);
      if (len == 0)
        break;
      obstack_blank_fast(obs, len);
    }
  }
  if (ferror(pin) || fclose(pin) != 0)
    qz_error(EXIT_FAILURE, errno, "cannot read pipe");
  bool cut = cut_at_nul(obs, start);

  int sig_status = 0;
  errno = 0;
  int status = wait_subprocess(child, arg_text(argc, argv, 0), false, true,
                               true, false, &sig_status);
  set_sysval(cmd, status, sig_status);
  if (cut)
    qz_error(warning_status, 0, "Warning: esyscmd: output cut at a NUL byte");
}

void qz_sysval(struct obstack *obs, int, token_data **) {
  shipout_int(obs, sysval);
}

void qz_mkstemp(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, 2))
    return;
  mkstemp_helper(obs, arg_text(argc, argv, 0), arg_text(argc, argv, 1),
                 strlen(arg_text(argc, argv, 1)));
}

void qz_maketemp(struct obstack *obs, int argc, token_data **argv) {
  if (bad_argc(argv[0], argc, 2, 2))
    return;
  if (!no_zyx_extensions) {
    mkstemp_helper(obs, arg_text(argc, argv, 0), arg_text(argc, argv, 1),
                   strlen(arg_text(argc, argv, 1)));
    return;
  }

  // Traditional form: no file, the trailing 'X' become the process id,
  // padded with '0' or cut to its last digits; the first character stays.
  qz_error(warning_status, 0, "recommend using mkstemp instead");
  const char *str = arg_text(argc, argv, 1);
  size_t len = strlen(str);
  size_t i = len;
  while (i > 1 && str[i - 1] == 'X')
    i--;
  obstack_grow(obs, str, i);

  const char *pid = ntoa(static_cast<int32_t>(getpid()), 10);
  size_t n = strlen(pid);
  size_t k = len - i;
  if (n > k) {
    obstack_grow(obs, pid + n - k, k);
  } else {
    for (size_t zeros = k - n; zeros > 0; zeros--)
      obstack_1grow(obs, '0');
    obstack_grow(obs, pid, n);
  }
}
