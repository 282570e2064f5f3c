// Dependency files: remembers the name of every file the run opens for
// reading, in the order first opened, and writes them at the end as
// "TARGET: DEP ..." in the syntax make and ninja read, so that a build
// re-runs qz when one of them changes.

#include "depfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <unordered_set>
#include <vector>

#include "diag.h"
#include "fatal-signal.h"
#include "fd-safer.h"
#include "raw-write.h"

namespace {

// Lines are broken before a name that would take them, with the trailing
// " \", past this width; a single longer name still goes on one line.
constexpr size_t max_columns = 79;

const char *depfile_name;   // null: no dependency file was asked for
const char *depfile_target; // null or empty: derived from depfile_name
bool depfile_phony;

// A deque never moves its strings, so the views in `seen` stay valid.
std::deque<std::string> deps;
std::unordered_set<std::string_view> seen;

// Permissions a newly created file would get; mkstemp gives 0600.
mode_t creation_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Follows the chain of symbolic links that starts at PATH, leaving in PATH
// the name of what is at its end and in *ST what lstat says of it; *EXISTS
// is false when nothing is there yet. Returns 0 or an error code.
int resolve_links(std::string &path, struct stat *st, bool *exists) {
  // As many links as the system itself follows in one lookup.
  constexpr int max_links = 40;
  std::string link;
  for (int links = 0;; links++) {
    if (lstat(path.c_str(), st) != 0) {
      *exists = false;
      return errno == ENOENT ? 0 : errno;
    }
    *exists = true;
    if (!S_ISLNK(st->st_mode))
      return 0;
    if (links == max_links)
      return ELOOP;
    link.resize(st->st_size > 0 ? static_cast<size_t>(st->st_size) + 1 : 256);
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

// Writes TEXT over FILE where it is, for what is not a regular file and so
// cannot be replaced (a device, a pipe).
int write_in_place(const char *file, std::string_view text) {
  int fd = open(file, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  fd = fd_safer(fd);
  if (fd < 0)
    return errno;
  int error = write_all(fd, text.data(), text.size());
  if (close(fd) != 0 && error == 0)
    error = errno;
  return error;
}

// Replaces FILE by a file holding TEXT, through a temporary file in the same
// directory, so that a reader sees either the old file or the whole new one.
// A symbolic link stays: what it leads to is replaced. What is not a regular
// file is written in place. Returns 0, or the error code of the step that
// failed; the temporary file is gone either way.
int replace_file(const char *name, std::string_view text) {
  std::string file = name;
  struct stat st;
  bool exists;
  if (int error = resolve_links(file, &st, &exists))
    return error;
  if (exists && !S_ISREG(st.st_mode))
    return write_in_place(file.c_str(), text);
  std::string temp = file;
  temp += ".tmpXXXXXX";
  // A fatal signal arriving meanwhile would leave the temporary file behind.
  block_fatal_signals();
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    int error = errno;
    unblock_fatal_signals();
    return error;
  }
  fd = fd_safer(fd);
  int error = fd < 0 ? errno : 0;
  if (error == 0 && fchmod(fd, creation_mode()) != 0)
    error = errno;
  if (error == 0)
    error = write_all(fd, text.data(), text.size());
  if (fd >= 0 && close(fd) != 0 && error == 0)
    error = errno;
  if (error == 0 && rename(temp.c_str(), file.c_str()) != 0)
    error = errno;
  if (error != 0)
    unlink(temp.c_str());
  unblock_fatal_signals();
  return error;
}

} // namespace

void depfile_start(const char *file, const char *target, bool phony) {
  depfile_name = file;
  depfile_target = target;
  depfile_phony = phony;
}

void depfile_note(const char *name) {
  if (depfile_name == nullptr || seen.contains(name))
    return;
  seen.insert(deps.emplace_back(name));
}

void depfile_finish() {
  if (depfile_name == nullptr)
    return;
  const char *file = depfile_name;
  depfile_name = nullptr;
  std::string_view target = depfile_target != nullptr && *depfile_target
                                ? depfile_target
                                : depfile_default_target(file);
  // No tool reads a name with a newline: the rule would end there.
  if (target.find('\n') != std::string_view::npos) {
    qz_error_at_line(0, 0, nullptr, 0,
                     "cannot write dependency file `%s': its target `%.*s' "
                     "holds a newline",
                     file, static_cast<int>(target.size()), target.data());
    retcode = EXIT_FAILURE;
    return;
  }
  std::vector<std::string_view> names;
  for (std::string_view dep : deps) {
    if (dep.find('\n') == std::string_view::npos)
      names.push_back(dep);
    else
      qz_error_at_line(warning_status, 0, nullptr, 0,
                       "Warning: `%.*s' left out of dependency file `%s': its "
                       "name holds a newline",
                       static_cast<int>(dep.size()), dep.data(), file);
  }
  int error = replace_file(file, depfile_rule(target, names, depfile_phony));
  if (error != 0) {
    qz_error_at_line(0, error, nullptr, 0, "cannot write dependency file `%s'",
                     file);
    retcode = EXIT_FAILURE;
  }
}

std::string_view depfile_default_target(std::string_view file) {
  size_t slash = file.rfind('/');
  size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot <= base)
    return file;
  return file.substr(0, dot);
}

std::string depfile_quote(std::string_view name, bool target) {
  std::string out;
  // make reads 2N backslashes before a character it treats specially as N
  // literal ones, and leaves a backslash before anything else alone.
  size_t backslashes = 0;
  for (char c : name) {
    switch (c) {
    case '%':
      // A "%" makes a target a pattern; elsewhere it is an ordinary
      // character, and a backslash before it would stay.
      if (!target)
        break;
      [[fallthrough]];
    case ' ':
    case '\t':
    case '#':
    case ':':
      out.append(backslashes, '\\');
      out += '\\';
      break;
    case '$':
      out += '$';
      break;
    default:
      break;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
    out += c;
  }
  // Before the blank or newline that follows the name.
  out.append(backslashes, '\\');
  return out;
}

std::string depfile_rule(std::string_view target,
                         std::span<const std::string_view> deps, bool phony) {
  std::string text = depfile_quote(target, true);
  text += ':';
  size_t column = text.size();
  for (std::string_view dep : deps) {
    std::string name = depfile_quote(dep);
    // Every line already holds the target or a name here.
    if (column + 1 + name.size() + 2 > max_columns) {
      text += " \\\n";
      column = 0;
    }
    text += ' ';
    text += name;
    column += 1 + name.size();
  }
  text += '\n';
  if (phony)
    for (std::string_view dep : deps) {
      text += '\n';
      text += depfile_quote(dep, true);
      text += ":\n";
    }
  return text;
}
