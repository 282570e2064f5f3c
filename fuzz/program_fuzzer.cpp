// The whole program on arbitrary input text. The first byte of the input
// picks one of a few option sets; the rest is the text, read as a file.
#include "harness.h"

namespace {

const std::vector<std::vector<std::string>> option_sets = {
    {},
    {"-G"},
    {"-s", "-daeqtcxfli", "--debugfile=trace.log"},
    {"-P", "-Q", "-E"},
    {"-L", "40", "-l", "6", "-dV"},
    {"-F", "state.frz"},
    {"-i", "-H", "1", "-E", "-E"},
    {"--warn-macro-sequence", "-I", "inc", "-D", "x=1", "-t", "define"},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::start_fork_server();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  std::vector<std::string> args = option_sets[data[0] % option_sets.size()];
  args.push_back("in.qz");
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  fuzz::run_program(args,
                    {{"in.qz", text},
                     {"f.qz", "included $1`'\ndnl\n"},
                     {"data", "raw `text' # not expanded\n"}},
                    text);
  return 0;
}
