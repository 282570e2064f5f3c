// Regular expressions through regexp and patsubst: the input is the string,
// the pattern and an optional replacement, separated by NUL bytes.
#include "harness.h"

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init_in_process();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> parts = fuzz::split(data, size, 3);
  // The platform's compiler copies the operand of every "+" once more, so
  // nested or stacked "+" cost memory exponentially (20 of them take
  // gigabytes); that is the library's limit, not qz's. Keep to fewer.
  if (parts.size() > 1 && std::count(parts[1].begin(), parts[1].end(), '+') > 10)
    return 0;
  call(qz_regexp, "regexp", parts, 2);
  call(qz_patsubst, "patsubst", parts, 2);
  if (parts.size() > 2) {
    call(qz_regexp, "regexp", parts, 3);
    call(qz_patsubst, "patsubst", parts, 3);
  }
  return 0;
}
