// Include path and file search: finds input files by name, first as written,
// then in each directory given with -I or QZPATH, in that order.

#include "path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "debug.h"
#include "depfile.h"
#include "diag.h"
#include "fd-safer.h"
#include "xalloc.h"

namespace {

struct includes {
  includes *next;
  char *dir; // owned copy
};

includes *dir_list;     // first entry of the include path
includes *dir_list_end; // last entry, for appending

// Opens FILE for reading on a descriptor above 2, refusing directories and
// keeping the descriptor from child processes.
FILE *qz_fopen(const char *file) {
  FILE *fp = fopen_safer(file, O_RDONLY, "r");
  if (fp == nullptr)
    return nullptr;
  struct stat st;
  if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(fp);
    errno = EISDIR;
    return nullptr;
  }
  if (!set_cloexec(fileno(fp)))
    qz_error(warning_status, errno,
             "Warning: cannot protect input file across forks");
  return fp;
}

// DIR and FILE joined by exactly one slash; the caller frees the result.
char *join_path(const char *dir, const char *file) {
  size_t dlen = strlen(dir);
  while (dlen > 0 && dir[dlen - 1] == '/')
    dlen--;
  size_t flen = strlen(file);
  char *name = static_cast<char *>(xmalloc(dlen + 1 + flen + 1));
  memcpy(name, dir, dlen);
  name[dlen] = '/';
  memcpy(name + dlen + 1, file, flen + 1);
  return name;
}

} // namespace

void include_init() {
  while (dir_list != nullptr) {
    includes *next = dir_list->next;
    free(dir_list->dir);
    free(dir_list);
    dir_list = next;
  }
  dir_list_end = nullptr;
}

void add_include_directory(const char *dir) {
  if (no_zyx_extensions)
    return;
  if (*dir == '\0')
    dir = ".";
  includes *incl = static_cast<includes *>(xmalloc(sizeof(includes)));
  incl->next = nullptr;
  incl->dir = xstrdup(dir);
  if (dir_list_end == nullptr)
    dir_list = incl;
  else
    dir_list_end->next = incl;
  dir_list_end = incl;
}

void include_env_init() {
  if (no_zyx_extensions)
    return;
  const char *env = getenv("QZPATH");
  if (env == nullptr)
    return;
  // Every element counts, empty ones too: they stand for ".".
  char *copy = xstrdup(env);
  char *element = copy;
  for (;;) {
    char *colon = strchr(element, ':');
    if (colon != nullptr)
      *colon = '\0';
    add_include_directory(element);
    if (colon == nullptr)
      break;
    element = colon + 1;
  }
  free(copy);
}

FILE *qz_path_search(const char *file, char **result) {
  if (result != nullptr)
    *result = nullptr;
  if (*file == '\0') {
    errno = ENOENT;
    return nullptr;
  }

  FILE *fp = qz_fopen(file);
  if (fp != nullptr) {
    depfile_note(file);
    if (result != nullptr)
      *result = xstrdup(file);
    return fp;
  }
  if (*file == '/' || no_zyx_extensions)
    return nullptr;

  // Callers report why the name as written failed, not the last directory.
  int first_error = errno;
  for (includes *incl = dir_list; incl != nullptr; incl = incl->next) {
    char *name = join_path(incl->dir, file);
    fp = qz_fopen(name);
    if (fp != nullptr) {
      if ((debug_level & DEBUG_TRACE_PATH) && debug != nullptr) {
        debug_message_prefix();
        fprintf(debug, "path search for `%s' found `%s'\n", file, name);
      }
      depfile_note(name);
      if (result != nullptr)
        *result = name;
      else
        free(name);
      return fp;
    }
    free(name);
  }
  errno = first_error;
  return nullptr;
}
