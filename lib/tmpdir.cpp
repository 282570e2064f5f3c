// Choosing the parent directory for temporary files.

#include "tmpdir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace {

// Builds a file name template from the first candidate directory that stat confirms and a
// shortened prefix, without creating anything.
bool direxists(const char *dir) {
  struct stat buf;
  return stat(dir, &buf) == 0 && S_ISDIR(buf.st_mode);
}

} // namespace

int path_search(char *tmpl, size_t tmpl_len, const char *dir, const char *pfx,
                bool try_tmpdir) {
  size_t plen;
  if (pfx == nullptr || pfx[0] == '\0') {
    pfx = "file";
    plen = 4;
  } else {
    plen = strlen(pfx);
    if (plen > 5)
      plen = 5;
  }

  const char *chosen = nullptr;
  if (try_tmpdir) {
    const char *d = getenv("TMPDIR");
    if (d != nullptr && direxists(d))
      chosen = d;
  }
  if (chosen == nullptr && dir != nullptr && direxists(dir))
    chosen = dir;
  if (chosen == nullptr) {
    if (direxists("/var/tmp/"))
      chosen = "/var/tmp/";
    else if (direxists("/tmp"))
      chosen = "/tmp";
    else {
      errno = ENOENT;
      return -1;
    }
  }

  size_t dlen = strlen(chosen);
  // The format supplies its own slash, so trailing ones are dropped; "/" shrinks to length 0 and
  // yields "/fileXXXXXX".
  while (dlen > 0 && chosen[dlen - 1] == '/')
    dlen--;

  // Slash, six X and the terminating NUL.
  if (tmpl_len < dlen + plen + 8) {
    errno = EINVAL;
    return -1;
  }
  // "/tmp" with "file" needs 4 + 4 + 8 = 16 bytes, the smallest tmpl_len accepted for them.
  snprintf(tmpl, tmpl_len, "%.*s/%.*sXXXXXX", static_cast<int>(dlen), chosen,
           static_cast<int>(plen), pfx);
  return 0;
}
