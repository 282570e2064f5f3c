// Dependency files: remembers the name of every file the run opens for
// reading, in the order first opened, and writes them at the end as
// "TARGET: DEP ..." in the syntax make and ninja read, so that a build
// re-runs qz when one of them changes.

#include "depfile.h"

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <unordered_set>
#include <vector>

#include "diag.h"
#include "raw-write.h"
#include "replace-file.h"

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

// Replaces FILE by a file holding TEXT, so that a reader sees either the
// old file or the whole new one (see replace-file.h). Returns 0, or the
// error code of the step that failed.
int replace_file(const char *name, std::string_view text) {
  file_replacement r;
  if (int error = replace_file_open(name, false, &r))
    return error;
  int error = write_all(r.fd, text.data(), text.size());
  if (close(r.fd) != 0 && error == 0)
    error = errno;
  int renamed = replace_file_finish(&r, error == 0);
  return error != 0 ? error : renamed;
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
