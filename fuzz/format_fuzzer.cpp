// format directives: the input is the format text and its values,
// separated by NUL bytes.
#include "harness.h"

#include "builtin.h"
#include "obstack.h"
#include "xalloc.h"

namespace {

// Widths and precisions in the millions make correct outputs of that many
// bytes, not faults: keep runs small.
bool too_wide(const std::vector<std::string> &parts) {
  bool star = parts[0].find('*') != std::string::npos;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i > 0 && !star)
      break;
    size_t run = 0;
    for (char c : parts[i]) {
      run = (c >= '0' && c <= '9') ? run + 1 : 0;
      if (run > 5)
        return true;
    }
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init_in_process();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> parts = fuzz::split(data, size, 16);
  if (too_wide(parts))
    return 0;
  fuzz::arguments args("format");
  for (const std::string &p : parts)
    args.add(p.c_str(), strlen(p.c_str()));
  struct obstack obs;
  obstack_init(&obs);
  qz_format(&obs, args.argc(), args.argv());
  obstack_free(&obs, nullptr);
  return 0;
}
