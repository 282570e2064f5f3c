// Regular expressions through regexp and patsubst: the input is the string,
// the pattern and an optional replacement, separated by NUL bytes.
#include "harness.h"

#include "builtin.h"
#include "obstack.h"
#include "xalloc.h"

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
  call(qz_regexp, "regexp", parts, 2);
  call(qz_patsubst, "patsubst", parts, 2);
  if (parts.size() > 2) {
    call(qz_regexp, "regexp", parts, 3);
    call(qz_patsubst, "patsubst", parts, 3);
  }
  return 0;
}
