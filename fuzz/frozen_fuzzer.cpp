// The frozen-state reader on arbitrary files, followed by a short probe of
// the state it built and a new freeze of it.
#include "harness.h"

namespace {

constexpr const char probe[] = "dumpdef\n"
                               "divnum `quoted' # comment\n"
                               "undivert\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::start_fork_server();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string state(reinterpret_cast<const char *>(data), size);
  fuzz::run_program({"-R", "in.frz", "-F", "out.frz", "probe.qz"},
                    {{"in.frz", state}, {"probe.qz", probe}}, state);
  return 0;
}
