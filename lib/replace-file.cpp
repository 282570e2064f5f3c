// Files written whole or not at all, through a temporary file beside them.

#include "replace-file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fatal-signal.h"
#include "fd-safer.h"
#include "stdout-guard.h"
#include "xalloc.h"

namespace {

// The temporary file being written, removed if the run ends first: by a
// fatal signal (it is read from the handler, so it is published with the
// signals blocked) or through exit.
char *volatile pending_temp;

void remove_pending_temp() {
  char *name = pending_temp;
  if (name != nullptr)
    unlink(name);
}

void watch_pending_temp() {
  static bool registered;
  if (registered)
    return;
  registered = true;
  at_fatal_signal(remove_pending_temp);
  atexit(remove_pending_temp);
}

// Permissions a newly created file would get; mkstemp gives 0600.
mode_t creation_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The descriptor that NAME stands for when it is one of the names the system
// gives the process's own descriptors; -1 otherwise.
int descriptor_named(const std::string &name) {
  static const char *const standard[] = {"/dev/stdin", "/dev/stdout",
                                         "/dev/stderr"};
  for (int fd = 0; fd < 3; fd++)
    if (name == standard[fd])
      return fd;
  std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const std::string &dir :
       {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
        std::string("/proc/thread-self/fd/"), own}) {
    if (name.compare(0, dir.size(), dir) != 0 || name.size() == dir.size())
      continue;
    const char *digits = name.c_str() + dir.size();
    char *end;
    errno = 0;
    long fd = strtol(digits, &end, 10);
    if (*end == '\0' && errno == 0 && digits[0] >= '0' && digits[0] <= '9' &&
        fd <= 1 << 30)
      return static_cast<int>(fd);
  }
  return -1;
}

bool writable(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// The standard descriptor open for writing on the file that ST describes;
// -1 when none is.
int standard_descriptor_of(const struct stat &st) {
  for (int fd = 0; fd < 3; fd++) {
    struct stat fd_st;
    if (fstat(fd, &fd_st) == 0 && fd_st.st_dev == st.st_dev &&
        fd_st.st_ino == st.st_ino && writable(fd))
      return fd;
  }
  return -1;
}

struct resolved {
  int descriptor = -1; // the process's own descriptor the name leads to
  bool exists = false; // something is at the end of the links
  struct stat st;      // what lstat says of it
};

// Follows the chain of symbolic links that starts at PATH, leaving in PATH
// the name of what is at its end, unless a name on the way stands for a
// descriptor of the process that is open for writing. Returns 0 or an error
// code.
int resolve_links(std::string &path, resolved *r) {
  // As many links as the system itself follows in one lookup.
  constexpr int max_links = 40;
  std::string link;
  for (int links = 0;; links++) {
    int fd = descriptor_named(path);
    if (fd >= 0 && writable(fd)) {
      r->descriptor = fd;
      return 0;
    }
    if (lstat(path.c_str(), &r->st) != 0) {
      r->exists = false;
      return errno == ENOENT ? 0 : errno;
    }
    r->exists = true;
    if (!S_ISLNK(r->st.st_mode)) {
      r->descriptor = standard_descriptor_of(r->st);
      return 0;
    }
    if (links == max_links)
      return ELOOP;
    link.resize(r->st.st_size > 0 ? static_cast<size_t>(r->st.st_size) + 1
                                  : 256);
    for (;;) {
      ssize_t n = readlink(path.c_str(), link.data(), link.size());
      if (n < 0)
        return errno;
      if (static_cast<size_t>(n) < link.size()) {
        link.resize(static_cast<size_t>(n));
        break;
      }
      link.resize(link.size() * 2); // the link changed meanwhile
    }
    // A relative link is read from the directory that holds it.
    size_t slash = path.rfind('/');
    if (link.empty() || link[0] != '/')
      path.erase(slash == std::string::npos ? 0 : slash + 1);
    else
      path.clear();
    path += link;
  }
}

// The new text goes through descriptor FD, after what its stream holds.
int open_descriptor(int fd, file_replacement *r) {
  if (fd == STDOUT_FILENO)
    flush_stdout();
  else if (fd == STDERR_FILENO)
    fflush(stderr);
  r->fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return r->fd < 0 ? errno : 0;
}

int open_in_place(const std::string &file, file_replacement *r) {
  int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  r->fd = fd_safer(fd);
  return r->fd < 0 ? errno : 0;
}

int open_temp(const resolved &res, bool keep_mode, file_replacement *r) {
  watch_pending_temp();
  std::string name = r->target + ".tmpXXXXXX";
  char *temp = xstrdup(name.c_str());
  block_fatal_signals();
  int fd = mkstemp(temp);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0)
    pending_temp = temp;
  unblock_fatal_signals();
  if (fd < 0) {
    free(temp);
    return error;
  }
  r->temp = temp;
  fd = fd_safer(fd);
  mode_t mode =
      keep_mode && res.exists ? res.st.st_mode & 07777 : creation_mode();
  if (fd < 0 || fchmod(fd, mode) != 0) {
    error = errno;
    if (fd >= 0)
      close(fd);
    replace_file_finish(r, false);
    return error;
  }
  r->fd = fd;
  return 0;
}

} // namespace

int replace_file_open(const char *name, bool keep_mode, file_replacement *r) {
  r->target = name;
  r->temp.clear();
  r->fd = -1;
  resolved res;
  if (int error = resolve_links(r->target, &res))
    return error;
  if (res.descriptor >= 0)
    return open_descriptor(res.descriptor, r);
  if (res.exists && !S_ISREG(res.st.st_mode))
    return open_in_place(r->target, r);
  return open_temp(res, keep_mode, r);
}

int replace_file_finish(file_replacement *r, bool ok) {
  if (r->temp.empty())
    return 0;
  char *temp = pending_temp;
  block_fatal_signals();
  int error = 0;
  if (ok && rename(temp, r->target.c_str()) != 0)
    error = errno;
  if (!ok || error != 0)
    unlink(temp);
  pending_temp = nullptr;
  unblock_fatal_signals();
  free(temp);
  r->temp.clear();
  return error;
}
