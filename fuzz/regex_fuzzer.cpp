// Regular expressions through regexp and patsubst: the input is the string,
// the pattern and an optional replacement, separated by NUL bytes.
#include "harness.h"

#include <obstack.h>

#include "builtin.h"
#include "xalloc.h"

#include <algorithm>

namespace {

void call(builtin_func *func, const char *name,
          const std::vector<std::string> &parts, size_t count) {
  fuzz::arguments args(name);
  for (size_t i = 0; i < count && i < parts.size(); i++)
    args.add(parts[i].c_str(), strlen(parts[i].c_str()));
  struct obstack obs;
  obstack_init(&obs);
  func(&obs, args.argc(), args.argv());
  obstack_free(&obs, nullptr);
}

// Adjacent repetition operators, or more than a few "+" in all.
bool too_costly(const std::string &pattern) {
  if (std::count(pattern.begin(), pattern.end(), '+') > 6)
    return true;
  auto repeats = [](char c) { return c == '*' || c == '+' || c == '?'; };
  for (size_t i = 1; i < pattern.size(); i++)
    if (repeats(pattern[i]) && repeats(pattern[i - 1]))
      return true;
  return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init_in_process();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> parts = fuzz::split(data, size, 3);
  // The platform's regular-expression engine takes time and memory
  // exponential in stacked or nested repetitions: it copies the operand of
  // every "+", and backtracks through repeated back-references (a pattern
  // of 20 bytes can take gigabytes). That is the library's limit, not qz's,
  // which passes patterns on unchanged: keep such patterns out.
  if (parts.size() > 1 && too_costly(parts[1]))
    return 0;
  call(qz_regexp, "regexp", parts, 2);
  call(qz_patsubst, "patsubst", parts, 2);
  if (parts.size() > 2) {
    call(qz_regexp, "regexp", parts, 3);
    call(qz_patsubst, "patsubst", parts, 3);
  }
  return 0;
}
