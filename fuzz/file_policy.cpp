// The file-system policy; see file_policy.h.
#include "file_policy.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool active = false;
// A plain array, not a string: as a preload library, the policy starts in
// a constructor, which may run before this file's dynamic initialisation
// (which would empty a string again, letting every absolute name through),
// and is used in exit handlers, which may run after its destruction.
char dir[PATH_MAX];

// While the policy applies, temporary names are made from a counter that
// starts again with every run, so that two runs of the same input create
// the same names.
// As a preload library, the program started for a shell command: a
// stand-in shell, so that no input reaches a real one.
const char *shell = nullptr;
unsigned long names_made = 0;

// Fills the trailing XXXXXX of TEMPL from the counter; false when there are
// none.
bool count_name(char *templ) {
  size_t len = strlen(templ);
  if (len < 6 || strcmp(templ + len - 6, "XXXXXX") != 0)
    return false;
  snprintf(templ + len - 6, 7, "%06lu", names_made++ % 1000000);
  return true;
}

bool allowed(const char *path) {
  if (!active || path == nullptr)
    return true;
  std::string_view p(path);
  for (size_t pos = 0; (pos = p.find("..", pos)) != std::string_view::npos;
       pos += 2) {
    bool starts = pos == 0 || p[pos - 1] == '/';
    bool ends = pos + 2 == p.size() || p[pos + 2] == '/';
    if (starts && ends)
      return false;
  }
  if (p.empty() || p[0] != '/')
    return true;
  if (p == "/dev/null")
    return true;
  std::string_view d(dir);
  return !d.empty() && p.size() > d.size() && p.compare(0, d.size(), d) == 0 &&
         p[d.size()] == '/';
}

bool writes(const char *mode) {
  return strpbrk(mode, "wa+") != nullptr;
}

// qz reads its children's memory use from /proc.
bool read_only_proc(const char *path, const char *mode) {
  return path != nullptr && strncmp(path, "/proc/", 6) == 0 && !writes(mode);
}

// The C library's functions behind the interposed ones (real_function).
struct real_functions {
  decltype(posix_spawnp) *posix_spawnp_ =
      real_function<decltype(posix_spawnp)>("posix_spawnp");
  decltype(fopen) *fopen_ = real_function<decltype(fopen)>("fopen");
  decltype(fopen64) *fopen64_ = real_function<decltype(fopen64)>("fopen64");
  decltype(mkstemp) *mkstemp_ = real_function<decltype(mkstemp)>("mkstemp");
  decltype(mkdtemp) *mkdtemp_ = real_function<decltype(mkdtemp)>("mkdtemp");
  decltype(rename) *rename_ = real_function<decltype(rename)>("rename");
  decltype(unlink) *unlink_ = real_function<decltype(unlink)>("unlink");
  decltype(rmdir) *rmdir_ = real_function<decltype(rmdir)>("rmdir");
  decltype(remove) *remove_ = real_function<decltype(remove)>("remove");
};

real_functions &reals() {
  static real_functions r;
  return r;
}

// Resolved before main, when the stack is shallow. As a preload library,
// the policy starts here too, for the directory QZ_SANDBOX_DIR names.
[[gnu::constructor]] void start_up() {
  reals();
  if (const char *d = getenv("QZ_SANDBOX_DIR")) {
    file_policy_start(d);
    shell = getenv("QZ_SANDBOX_SHELL");
  }
}

int refuse() {
  errno = EACCES;
  return -1;
}

void costly(costly_action what) {
  if (active && file_policy_costly != nullptr)
    file_policy_costly(what);
}

int open_checked(const char *path, int flags, va_list ap) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE))
    mode = va_arg(ap, mode_t);
  if (!allowed(path))
    return refuse();
  if (flags & (O_CREAT | O_TMPFILE))
    costly(costly_action::file_created);
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

} // namespace

void (*file_policy_opened)(FILE *) = nullptr;
void (*file_policy_costly)(costly_action) = nullptr;

void file_policy_start(const char *d) {
  active = d != nullptr;
  // A name too long is no directory: absolute names are then all refused.
  bool fits = d != nullptr && strlen(d) < sizeof dir;
  snprintf(dir, sizeof dir, "%s", fits ? d : "");
  names_made = 0;
}

extern "C" {

int open(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  int fd = open_checked(path, flags, ap);
  va_end(ap);
  return fd;
}

int open64(const char *path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  int fd = open_checked(path, flags, ap);
  va_end(ap);
  return fd;
}

FILE *fopen(const char *path, const char *mode) {
  if (!allowed(path) && !read_only_proc(path, mode)) {
    refuse();
    return nullptr;
  }
  if (writes(mode))
    costly(costly_action::file_created);
  FILE *fp = reals().fopen_(path, mode);
  if (fp != nullptr && file_policy_opened != nullptr)
    file_policy_opened(fp);
  return fp;
}

FILE *fopen64(const char *path, const char *mode) {
  if (!allowed(path) && !read_only_proc(path, mode)) {
    refuse();
    return nullptr;
  }
  if (writes(mode))
    costly(costly_action::file_created);
  FILE *fp = reals().fopen64_(path, mode);
  if (fp != nullptr && file_policy_opened != nullptr)
    file_policy_opened(fp);
  return fp;
}

int mkstemp(char *templ) {
  if (!allowed(templ))
    return refuse();
  costly(costly_action::file_created);
  if (!active)
    return reals().mkstemp_(templ);
  std::string base(templ);
  for (int tries = 0; tries < 1000; tries++) {
    strcpy(templ, base.c_str());
    if (!count_name(templ)) {
      errno = EINVAL;
      return -1;
    }
    int fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, templ, O_RDWR | O_CREAT | O_EXCL, 0600));
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

int mkstemp64(char *templ) {
  return mkstemp(templ);
}

char *mkdtemp(char *templ) {
  if (!allowed(templ)) {
    refuse();
    return nullptr;
  }
  costly(costly_action::file_created);
  if (!active)
    return reals().mkdtemp_(templ);
  std::string base(templ);
  for (int tries = 0; tries < 1000; tries++) {
    strcpy(templ, base.c_str());
    if (!count_name(templ)) {
      errno = EINVAL;
      return nullptr;
    }
    if (mkdir(templ, 0700) == 0)
      return templ;
    if (errno != EEXIST)
      return nullptr;
  }
  return nullptr;
}

int rename(const char *from, const char *to) {
  return allowed(from) && allowed(to) ? reals().rename_(from, to) : refuse();
}

int unlink(const char *path) {
  return allowed(path) ? reals().unlink_(path) : refuse();
}

int rmdir(const char *path) {
  return allowed(path) ? reals().rmdir_(path) : refuse();
}

int remove(const char *path) {
  return allowed(path) ? reals().remove_(path) : refuse();
}

int posix_spawnp(pid_t *pid, const char *file,
                 const posix_spawn_file_actions_t *actions,
                 const posix_spawnattr_t *attrs, char *const argv[],
                 char *const envp[]) {
  costly(costly_action::command_started);
  return reals().posix_spawnp_(pid, shell != nullptr ? shell : file, actions,
                               attrs, argv, envp);
}

} // extern "C"
