/* Fault injection for qz's tests, loaded with LD_PRELOAD.

   QZ_FAULT="CALL@TARGET#N:ERRNO" makes the Nth call of CALL that concerns
   TARGET fail with ERRNO, and (for reads and writes) every later one on the
   same stream too, as a full disk or a failing device would.
     CALL    one of the functions below (write, fwrite, fwrite_unlocked,
             fputs, fputc, putc,
             putc_unlocked, fputc_unlocked, putchar, __overflow, fprintf,
             printf, vfprintf, fflush, fclose, __uflow, getc, getc_unlocked,
             fgetc, fread, read, open, fopen, mkdtemp, mkstemp, rename, unlink,
             posix_spawnp, pipe, pipe2, socketpair, fork, malloc), or
             "output" for any of the writing calls and "input" for any of
             the reading ones
     TARGET  "fd=K" for descriptor K, or text that the file's name contains
             (for streams: the name the descriptor refers to); empty or
             omitted: any
     N       the first call to fail, counting from 1 (default 1); "N!" fails
             only that one call
     ERRNO   a name such as ENOSPC, EIO, EACCES (default: EIO); or a
             signal, SIGTERM, SIGINT, SIGHUP, SIGQUIT or SIGXFSZ, which the
             call raises before it goes on as usual (if the process lives),
             as if the signal had arrived at that moment
   N = 0 injects nothing and only counts. QZ_FAULT_LOG names a file to which
   the shim appends "call CALL N" for each matching call, "fault CALL N" when
   it injects, and "total CALL N" at exit, so that tests can tell that the
   fault was really reached. Counting starts when main is entered.

   An injected write fault also points the stream's descriptor at /dev/full
   (a read fault: at a descriptor open for writing only), so that buffered
   data cannot reach the file later either. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static char fault_call[32];
static char fault_target[512];
static long fault_from = 1;
static bool fault_once = false;
static int fault_errno = EIO;
static int fault_signal = 0; /* raised instead of a failure */
static bool configured = false;
static bool active = false; /* main has been entered */
static long matches = 0;
static int log_fd = -1;
static FILE *faulted[64]; /* streams on which a sticky fault is in force */
static int nfaulted = 0;

static const struct {
  const char *name;
  int value;
} errnos[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
    {"ENOENT", ENOENT}, {"EMFILE", EMFILE}, {"ENOMEM", ENOMEM},
    {"EAGAIN", EAGAIN}, {"EPIPE", EPIPE},   {"EROFS", EROFS},
    {"EDQUOT", EDQUOT}, {"EBADF", EBADF},   {"EXDEV", EXDEV},
};

static const struct {
  const char *name;
  int value;
} signals[] = {
    {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},   {"SIGHUP", SIGHUP},
    {"SIGQUIT", SIGQUIT}, {"SIGXFSZ", SIGXFSZ},
};

static void log_line(const char *what, const char *call, long n) {
  if (log_fd < 0)
    return;
  char line[128];
  int len = snprintf(line, sizeof line, "%s %s %ld\n", what, call, n);
  if (len > 0)
    (void)syscall(SYS_write, log_fd, line, (size_t)len);
}

static void configure(void) {
  if (configured)
    return;
  configured = true;
  const char *spec = getenv("QZ_FAULT");
  const char *log = getenv("QZ_FAULT_LOG");
  if (log != NULL && *log != '\0')
    log_fd = (int)syscall(SYS_openat, AT_FDCWD, log,
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (spec == NULL || *spec == '\0')
    return;
  size_t n = strcspn(spec, "@#:");
  if (n >= sizeof fault_call)
    n = sizeof fault_call - 1;
  memcpy(fault_call, spec, n);
  fault_call[n] = '\0';
  spec += n;
  if (*spec == '@') {
    spec++;
    n = strcspn(spec, "#:");
    if (n >= sizeof fault_target)
      n = sizeof fault_target - 1;
    memcpy(fault_target, spec, n);
    fault_target[n] = '\0';
    spec += n;
  }
  if (*spec == '#') {
    char *end;
    fault_from = strtol(spec + 1, &end, 10);
    spec = end;
    if (*spec == '!') {
      fault_once = true;
      spec++;
    }
  }
  if (*spec == ':') {
    spec++;
    for (size_t i = 0; i < sizeof errnos / sizeof errnos[0]; i++)
      if (strcmp(spec, errnos[i].name) == 0)
        fault_errno = errnos[i].value;
    for (size_t i = 0; i < sizeof signals / sizeof signals[0]; i++)
      if (strcmp(spec, signals[i].name) == 0)
        fault_signal = signals[i].value;
  }
}

__attribute__((destructor)) static void report_total(void) {
  if (fault_call[0] != '\0')
    log_line("total", fault_call, matches);
}

/* The name a descriptor refers to, or "" */
static void fd_name(int fd, char *buf, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, buf, size - 1);
  buf[n > 0 ? n : 0] = '\0';
}

static bool target_matches_fd(int fd) {
  if (fault_target[0] == '\0')
    return true;
  if (strncmp(fault_target, "fd=", 3) == 0)
    return fd == atoi(fault_target + 3);
  if (fd < 0)
    return false;
  char name[4096];
  fd_name(fd, name, sizeof name);
  return strstr(name, fault_target) != NULL;
}

static bool target_matches_path(const char *path) {
  if (fault_target[0] == '\0')
    return true;
  if (strncmp(fault_target, "fd=", 3) == 0 || path == NULL)
    return false;
  return strstr(path, fault_target) != NULL;
}

/* Decides whether this call of CALL, which concerns a file for which
   MATCHES is true, fails. */
static bool in_set(const char *call, const char *const *set) {
  for (; *set != NULL; set++)
    if (strcmp(call, *set) == 0)
      return true;
  return false;
}

static const char *const output_calls[] = {
    "write",   "fwrite",        "fwrite_unlocked", "fputs",   "fputc",
    "putc",    "putc_unlocked", "fputc_unlocked",  "putchar", "__overflow",
    "fprintf", "printf",        "vfprintf",        NULL};
static const char *const input_calls[] = {
    "read", "__uflow", "getc", "getc_unlocked", "fgetc", "fread", NULL};

/* CALL is fault_call, or belongs to the group that fault_call names:
   "output" (any call that writes), "input" (any call that reads). Which
   call a build makes for one character depends on its optimisation. */
static bool call_matches(const char *call) {
  if (strcmp(call, fault_call) == 0)
    return true;
  if (strcmp(fault_call, "output") == 0)
    return in_set(call, output_calls);
  if (strcmp(fault_call, "input") == 0)
    return in_set(call, input_calls);
  return false;
}

static bool inject(const char *call, bool target_ok) {
  configure();
  if (!active || fault_call[0] == '\0' || !call_matches(call) || !target_ok)
    return false;
  ++matches;
  log_line("call", call, matches);
  if (fault_from <= 0 || matches < fault_from ||
      (fault_once && matches != fault_from))
    return false;
  log_line("fault", call, matches);
  if (fault_signal != 0) {
    raise(fault_signal);
    return false;
  }
  return true;
}

static bool is_faulted(FILE *fp) {
  for (int i = 0; i < nfaulted; i++)
    if (faulted[i] == fp)
      return true;
  return false;
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

/* Makes FP fail from now on: its error flag is set, its descriptor leads
   nowhere useful, and later calls on it fail too. */
static void break_stream(FILE *fp, bool writing) {
  if (fp == NULL)
    return;
  int fd = fileno(fp);
  if (fd >= 0) {
    int bad = writing ? (int)syscall(SYS_openat, AT_FDCWD, "/dev/full",
                                     O_WRONLY | O_CLOEXEC)
                      : (int)syscall(SYS_openat, AT_FDCWD, "/dev/null",
                                     O_WRONLY | O_CLOEXEC);
    if (bad >= 0) {
      (void)syscall(SYS_dup3, bad, fd, 0);
      (void)syscall(SYS_close, bad);
    }
  }
  fp->_flags |= _IO_ERR_SEEN;
  if (!fault_once && nfaulted < 64 && !is_faulted(fp))
    faulted[nfaulted++] = fp;
  errno = fault_errno;
}

static bool stream_fails(const char *call, FILE *fp, bool writing) {
  if (fp != NULL && is_faulted(fp)) {
    errno = fault_errno;
    return true;
  }
  if (fp == NULL || !inject(call, target_matches_fd(fileno(fp))))
    return false;
  break_stream(fp, writing);
  return true;
}

/* ------------------------------------------------------------------------
   Writing. */

ssize_t write(int fd, const void *buf, size_t n) {
  if (inject("write", target_matches_fd(fd))) {
    errno = fault_errno;
    return -1;
  }
  return syscall(SYS_write, fd, buf, n);
}

size_t fwrite(const void *p, size_t size, size_t n, FILE *fp) {
  if (stream_fails("fwrite", fp, true))
    return 0;
  return REAL("fwrite",
              size_t(*)(const void *, size_t, size_t, FILE *))(p, size, n, fp);
}

/* The parentheses keep an optimising build's macro of that name away. */
size_t(fwrite_unlocked)(const void *p, size_t size, size_t n, FILE *fp) {
  if (stream_fails("fwrite_unlocked", fp, true))
    return 0;
  return REAL("fwrite_unlocked",
              size_t(*)(const void *, size_t, size_t, FILE *))(p, size, n, fp);
}

int fputs(const char *s, FILE *fp) {
  if (stream_fails("fputs", fp, true))
    return EOF;
  return REAL("fputs", int (*)(const char *, FILE *))(s, fp);
}

int fputc(int c, FILE *fp) {
  if (stream_fails("fputc", fp, true))
    return EOF;
  return REAL("fputc", int (*)(int, FILE *))(c, fp);
}

int putc(int c, FILE *fp) {
  if (stream_fails("putc", fp, true))
    return EOF;
  return REAL("putc", int (*)(int, FILE *))(c, fp);
}

int putc_unlocked(int c, FILE *fp) {
  if (stream_fails("putc_unlocked", fp, true))
    return EOF;
  return REAL("putc_unlocked", int (*)(int, FILE *))(c, fp);
}

int fputc_unlocked(int c, FILE *fp) {
  if (stream_fails("fputc_unlocked", fp, true))
    return EOF;
  return REAL("fputc_unlocked", int (*)(int, FILE *))(c, fp);
}

int putchar(int c) {
  if (stream_fails("putchar", stdout, true))
    return EOF;
  return REAL("putchar", int (*)(int))(c);
}

/* Where the inline character output of a full buffer goes. */
int __overflow(FILE *fp, int c) {
  if (stream_fails("__overflow", fp, true))
    return EOF;
  return REAL("__overflow", int (*)(FILE *, int))(fp, c);
}

int vfprintf(FILE *fp, const char *fmt, va_list ap) {
  if (stream_fails("vfprintf", fp, true))
    return -1;
  return REAL("vfprintf", int (*)(FILE *, const char *, va_list))(fp, fmt, ap);
}

int fprintf(FILE *fp, const char *fmt, ...) {
  if (stream_fails("fprintf", fp, true))
    return -1;
  va_list ap;
  va_start(ap, fmt);
  int r = REAL("vfprintf", int (*)(FILE *, const char *, va_list))(fp, fmt, ap);
  va_end(ap);
  return r;
}

int printf(const char *fmt, ...) {
  if (stream_fails("printf", stdout, true))
    return -1;
  va_list ap;
  va_start(ap, fmt);
  int r =
      REAL("vfprintf", int (*)(FILE *, const char *, va_list))(stdout, fmt, ap);
  va_end(ap);
  return r;
}

int fflush(FILE *fp) {
  if (fp != NULL && stream_fails("fflush", fp, true))
    return EOF;
  return REAL("fflush", int (*)(FILE *))(fp);
}

/* The stream is closed for real (its descriptor is released); only the
   result says that closing failed. */
int fclose(FILE *fp) {
  bool was_faulted = fp != NULL && is_faulted(fp);
  bool fails = fp != NULL && !was_faulted &&
               inject("fclose", target_matches_fd(fileno(fp)));
  if (was_faulted) {
    for (int i = 0; i < nfaulted; i++)
      if (faulted[i] == fp)
        faulted[i] = faulted[--nfaulted];
  }
  int r = REAL("fclose", int (*)(FILE *))(fp);
  if (fails) {
    errno = fault_errno;
    return EOF;
  }
  return r;
}

/* ------------------------------------------------------------------------
   Reading. */

ssize_t read(int fd, void *buf, size_t n) {
  if (inject("read", target_matches_fd(fd))) {
    errno = fault_errno;
    return -1;
  }
  return syscall(SYS_read, fd, buf, n);
}

/* Where the inline character input of an empty buffer goes. */
int __uflow(FILE *fp) {
  if (stream_fails("__uflow", fp, false))
    return EOF;
  return REAL("__uflow", int (*)(FILE *))(fp);
}

int getc(FILE *fp) {
  if (stream_fails("getc", fp, false))
    return EOF;
  return REAL("getc", int (*)(FILE *))(fp);
}

int getc_unlocked(FILE *fp) {
  if (stream_fails("getc_unlocked", fp, false))
    return EOF;
  return REAL("getc_unlocked", int (*)(FILE *))(fp);
}

int fgetc(FILE *fp) {
  if (stream_fails("fgetc", fp, false))
    return EOF;
  return REAL("fgetc", int (*)(FILE *))(fp);
}

size_t fread(void *p, size_t size, size_t n, FILE *fp) {
  if (stream_fails("fread", fp, false))
    return 0;
  return REAL("fread", size_t(*)(void *, size_t, size_t, FILE *))(p, size, n,
                                                                  fp);
}

/* ------------------------------------------------------------------------
   Files, processes and memory. */

int open(const char *path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (inject("open", target_matches_path(path))) {
    errno = fault_errno;
    return -1;
  }
  return (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);
}

FILE *fopen(const char *path, const char *mode) {
  if (inject("fopen", target_matches_path(path))) {
    errno = fault_errno;
    return NULL;
  }
  return REAL("fopen", FILE * (*)(const char *, const char *))(path, mode);
}

char *mkdtemp(char *templ) {
  if (inject("mkdtemp", target_matches_path(templ))) {
    errno = fault_errno;
    return NULL;
  }
  return REAL("mkdtemp", char *(*)(char *))(templ);
}

int mkstemp(char *templ) {
  if (inject("mkstemp", target_matches_path(templ))) {
    errno = fault_errno;
    return -1;
  }
  return REAL("mkstemp", int (*)(char *))(templ);
}

int rename(const char *from, const char *to) {
  if (inject("rename", target_matches_path(from))) {
    errno = fault_errno;
    return -1;
  }
  return REAL("rename", int (*)(const char *, const char *))(from, to);
}

int unlink(const char *path) {
  if (inject("unlink", target_matches_path(path))) {
    errno = fault_errno;
    return -1;
  }
  return REAL("unlink", int (*)(const char *))(path);
}

int posix_spawnp(pid_t *pid, const char *file,
                 const posix_spawn_file_actions_t *actions,
                 const posix_spawnattr_t *attr, char *const argv[],
                 char *const envp[]) {
  if (inject("posix_spawnp", target_matches_path(file)))
    return fault_errno;
  return REAL("posix_spawnp",
              int (*)(pid_t *, const char *, const posix_spawn_file_actions_t *,
                      const posix_spawnattr_t *, char *const[],
                      char *const[]))(pid, file, actions, attr, argv, envp);
}

int pipe(int fd[2]) {
  if (inject("pipe", true)) {
    errno = fault_errno;
    return -1;
  }
  return REAL("pipe", int (*)(int[2]))(fd);
}

int pipe2(int fd[2], int flags) {
  if (inject("pipe2", true)) {
    errno = fault_errno;
    return -1;
  }
  return REAL("pipe2", int (*)(int[2], int))(fd, flags);
}

int socketpair(int domain, int type, int protocol, int fd[2]) {
  if (inject("socketpair", true)) {
    errno = fault_errno;
    return -1;
  }
  return REAL("socketpair", int (*)(int, int, int, int[2]))(domain, type,
                                                            protocol, fd);
}

pid_t fork(void) {
  if (inject("fork", true)) {
    errno = fault_errno;
    return -1;
  }
  return REAL("fork", pid_t(*)(void))();
}

/* malloc. The real one is looked up on first use; a call made by that very
   look-up (there is none in practice) gets no memory. free is left alone:
   looking it up from inside free would recurse through the dynamic
   linker's own error handling. */
static void *(*real_malloc)(size_t);

void *malloc(size_t n) {
  if (real_malloc == NULL) {
    static bool resolving = false;
    if (resolving)
      return NULL;
    resolving = true;
    real_malloc = REAL("malloc", void *(*)(size_t));
    resolving = false;
  }
  if (active && inject("malloc", true)) {
    errno = ENOMEM;
    return NULL;
  }
  return real_malloc(n);
}

/* ------------------------------------------------------------------------
   Counting starts with main, so that what the C library and the language
   runtime do before it never shifts the numbers. */

static int (*real_main)(int, char **, char **);

static int counting_main(int argc, char **argv, char **envp) {
  configure();
  /* Commands that qz runs get neither the shim nor the fault. */
  unsetenv("LD_PRELOAD");
  unsetenv("QZ_FAULT");
  unsetenv("QZ_FAULT_LOG");
  active = true;
  return real_main(argc, argv, envp);
}

int __libc_start_main(int (*main)(int, char **, char **), int argc, char **argv,
                      void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void *stack_end) {
  real_main = main;
  return REAL("__libc_start_main",
              int (*)(int (*)(int, char **, char **), int, char **,
                      void (*)(void), void (*)(void), void (*)(void), void *))(
      counting_main, argc, argv, init, fini, rtld_fini, stack_end);
}
