// A private temporary directory whose registered files are removed on
// request and when a fatal signal arrives.
//
// The signal-time cleanup may interrupt the main flow anywhere, so every
// structure it reads is changed with single stores, each new element being
// complete before the store that makes it reachable, and nothing being
// freed while it is still reachable.

#include "clean-temp.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <error.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fatal-signal.h"
#include "tmpdir.h"
#include "xalloc.h"

namespace {

// A set of names, newest first.
struct name_node {
  name_node *volatile next;
  char *name;
};

struct name_list {
  name_node *volatile head;
};

struct tempdir {
  temp_dir pub; // dir_name, cleanup_verbose
  name_list subdirs;
  name_list files;
};

// The directories the signal-time cleanup removes. A null slot is free.
tempdir *volatile *volatile tempdir_list;
volatile size_t tempdir_count;
size_t tempdir_allocated;

// Descriptors of the open temporary files.
struct fd_node {
  fd_node *volatile next;
  int fd;
};
fd_node *volatile descriptors;

inline void publish() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool list_contains(const name_list &list, const char *name) {
  for (name_node *n = list.head; n != nullptr; n = n->next)
    if (strcmp(n->name, name) == 0)
      return true;
  return false;
}

void list_add(name_list &list, const char *name) {
  if (list_contains(list, name))
    return;
  auto *node = static_cast<name_node *>(xmalloc(sizeof(name_node)));
  node->name = xstrdup(name);
  node->next = list.head;
  publish();
  list.head = node;
}

void list_remove(name_list &list, const char *name) {
  name_node *volatile *link = &list.head;
  for (name_node *n = *link; n != nullptr; link = &n->next, n = *link)
    if (strcmp(n->name, name) == 0) {
      *link = n->next;
      publish();
      free(n->name);
      free(n);
      return;
    }
}

void register_fd(int fd) {
  auto *node = static_cast<fd_node *>(xmalloc(sizeof(fd_node)));
  node->fd = fd;
  node->next = descriptors;
  publish();
  descriptors = node;
}

void unregister_fd(int fd) {
  fd_node *volatile *link = &descriptors;
  for (fd_node *n = *link; n != nullptr; link = &n->next, n = *link)
    if (n->fd == fd) {
      *link = n->next;
      publish();
      free(n);
      return;
    }
  abort(); // never registered: a fault in the caller
}

// Runs in a signal handler: only async-signal-safe calls, no reports, no
// allocation.
void cleanup_action() {
  for (fd_node *n = descriptors; n != nullptr; n = n->next)
    close(n->fd);
  size_t count = tempdir_count;
  tempdir *volatile *list = tempdir_list;
  for (size_t i = 0; i < count; i++) {
    tempdir *dir = list[i];
    if (dir == nullptr)
      continue;
    for (name_node *n = dir->files.head; n != nullptr; n = n->next)
      unlink(n->name);
    for (name_node *n = dir->subdirs.head; n != nullptr; n = n->next)
      rmdir(n->name);
    rmdir(dir->pub.dir_name);
  }
}

int do_unlink(const tempdir *dir, const char *name) {
  if (unlink(name) < 0 && dir->pub.cleanup_verbose && errno != ENOENT) {
    error(0, errno, "cannot remove temporary file %s", name);
    return -1;
  }
  return 0;
}

int do_rmdir(const tempdir *dir, const char *name) {
  if (rmdir(name) < 0 && dir->pub.cleanup_verbose && errno != ENOENT) {
    error(0, errno, "cannot remove temporary directory %s", name);
    return -1;
  }
  return 0;
}

// Removes the names one by one, each leaving the set right after its file.
int cleanup_list_contents(const tempdir *dir, name_list &list,
                          int (*remove)(const tempdir *, const char *)) {
  int err = 0;
  while (name_node *n = list.head) {
    if (remove(dir, n->name) != 0)
      err = -1;
    list.head = n->next;
    publish();
    free(n->name);
    free(n);
  }
  return err;
}

} // namespace

temp_dir *create_temp_dir(const char *prefix, const char *parentdir,
                          bool cleanup_verbose) {
  size_t slot = 0;
  while (slot < tempdir_count && tempdir_list[slot] != nullptr)
    slot++;
  if (slot == tempdir_count) {
    if (tempdir_count == tempdir_allocated) {
      tempdir *volatile *old_list = tempdir_list;
      size_t old_allocated = tempdir_allocated;
      size_t new_allocated = 2 * old_allocated + 1;
      auto **new_list =
          static_cast<tempdir **>(xnmalloc(new_allocated, sizeof(tempdir *)));
      if (old_allocated == 0)
        at_fatal_signal(cleanup_action);
      else
        for (size_t k = 0; k < old_allocated; k++)
          new_list[k] = old_list[k];
      publish();
      tempdir_list = new_list;
      tempdir_allocated = new_allocated;
      publish();
      free(const_cast<tempdir **>(old_list));
    }
    tempdir_list[tempdir_count] = nullptr;
    publish();
    tempdir_count = tempdir_count + 1;
  }

  auto *dir = static_cast<tempdir *>(xmalloc(sizeof(tempdir)));
  dir->pub.dir_name = nullptr;
  dir->pub.cleanup_verbose = cleanup_verbose;
  dir->subdirs.head = nullptr;
  dir->files.head = nullptr;

  char dirnamebuf[1024];
  if (path_search(dirnamebuf, sizeof dirnamebuf, parentdir, prefix,
                  parentdir == nullptr) != 0) {
    int saved_errno = errno;
    error(0, saved_errno,
          "cannot find a temporary directory, try setting $TMPDIR");
    free(dir);
    errno = saved_errno;
    return nullptr;
  }

  // mkdtemp fills in the name in place; work on the copy the record keeps,
  // so the template stays intact for a report.
  char *name = xstrdup(dirnamebuf);
  block_fatal_signals();
  bool created = mkdtemp(name) != nullptr;
  int saved_errno = errno;
  if (created) {
    dir->pub.dir_name = name;
    publish();
    tempdir_list[slot] = dir;
  }
  unblock_fatal_signals();
  if (!created) {
    error(0, saved_errno,
          "cannot create a temporary directory using template \"%s\"",
          dirnamebuf);
    free(name);
    free(dir);
    errno = saved_errno;
    return nullptr;
  }
  return &dir->pub;
}

void register_temp_file(temp_dir *dir, const char *absolute_file_name) {
  list_add(reinterpret_cast<tempdir *>(dir)->files, absolute_file_name);
}

void unregister_temp_file(temp_dir *dir, const char *absolute_file_name) {
  list_remove(reinterpret_cast<tempdir *>(dir)->files, absolute_file_name);
}

void register_temp_subdir(temp_dir *dir, const char *absolute_dir_name) {
  list_add(reinterpret_cast<tempdir *>(dir)->subdirs, absolute_dir_name);
}

void unregister_temp_subdir(temp_dir *dir, const char *absolute_dir_name) {
  list_remove(reinterpret_cast<tempdir *>(dir)->subdirs, absolute_dir_name);
}

int cleanup_temp_file(temp_dir *dir, const char *absolute_file_name) {
  int err = do_unlink(reinterpret_cast<tempdir *>(dir), absolute_file_name);
  unregister_temp_file(dir, absolute_file_name);
  return err;
}

int cleanup_temp_dir(temp_dir *dir) {
  auto *tmpdir = reinterpret_cast<tempdir *>(dir);
  int err = cleanup_list_contents(tmpdir, tmpdir->files, do_unlink);
  if (cleanup_list_contents(tmpdir, tmpdir->subdirs, do_rmdir) != 0)
    err = -1;
  if (do_rmdir(tmpdir, dir->dir_name) != 0)
    err = -1;

  size_t i = 0;
  while (i < tempdir_count && tempdir_list[i] != tmpdir)
    i++;
  if (i == tempdir_count)
    abort(); // not a directory of this facility
  if (i + 1 == tempdir_count) {
    while (i > 0 && tempdir_list[i - 1] == nullptr)
      i--;
    tempdir_count = i;
  } else
    tempdir_list[i] = nullptr;
  publish();

  free(const_cast<char *>(dir->dir_name));
  free(tmpdir);
  return err;
}

namespace {

// Temporary files hold whole diversions: a larger stdio buffer than the
// default means far fewer system calls. stdio only honours the size when it
// is given the buffer, which is then freed when the stream is closed. Not
// read by the signal-time cleanup.
constexpr size_t temp_buffer_size = 64 * 1024;
char **temp_buffers;   // by descriptor
size_t temp_buffers_n; // entries in temp_buffers

void give_buffer(FILE *fp) {
  size_t fd = static_cast<size_t>(fileno(fp));
  if (fd >= temp_buffers_n) {
    size_t n = fd + 16;
    temp_buffers =
        static_cast<char **>(xrealloc(temp_buffers, n * sizeof(char *)));
    for (size_t i = temp_buffers_n; i < n; i++)
      temp_buffers[i] = nullptr;
    temp_buffers_n = n;
  }
  char *buffer = static_cast<char *>(xmalloc(temp_buffer_size));
  if (setvbuf(fp, buffer, _IOFBF, temp_buffer_size) == 0)
    temp_buffers[fd] = buffer;
  else
    free(buffer);
}

void release_buffer(int fd) {
  if (fd >= 0 && static_cast<size_t>(fd) < temp_buffers_n) {
    free(temp_buffers[fd]);
    temp_buffers[fd] = nullptr;
  }
}

} // namespace

FILE *fopen_temp(const char *file_name, const char *mode) {
  block_fatal_signals();
  FILE *fp = fopen(file_name, mode);
  int saved_errno = errno;
  if (fp != nullptr) {
    int fd = fileno(fp);
    // Keep 0, 1 and 2 free for the standard streams of children.
    if (fd >= 0 && fd <= STDERR_FILENO) {
      int nfd = fcntl(fd, F_DUPFD, STDERR_FILENO + 1);
      FILE *nfp = nfd < 0 ? nullptr : fdopen(nfd, mode);
      if (nfp == nullptr) {
        saved_errno = errno;
        if (nfd >= 0)
          close(nfd);
      }
      fclose(fp);
      fp = nfp;
    }
    if (fp != nullptr)
      register_fd(fileno(fp));
  }
  unblock_fatal_signals();
  if (fp != nullptr)
    give_buffer(fp);
  errno = saved_errno;
  return fp;
}

int close_stream_temp(FILE *fp) {
  int fd = fileno(fp);
  bool some_pending = __fpending(fp) != 0;
  bool prev_fail = ferror(fp) != 0;
  bool fclose_fail = fclose(fp) != 0;
  int saved_errno = errno;
  int result = 0;
  if (prev_fail || (fclose_fail && (some_pending || saved_errno != EBADF))) {
    if (!fclose_fail)
      saved_errno = 0;
    result = EOF;
  }
  unregister_fd(fd);
  release_buffer(fd);
  errno = saved_errno;
  return result;
}
