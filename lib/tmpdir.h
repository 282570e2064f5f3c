// Choosing the parent directory for temporary files (tmpdir.cpp).
#pragma once

#include <cstddef>

// Writes into TMPL (of TMPL_LEN bytes) a template "DIR/PFXXXXXXX" for
// mkstemp or mkdtemp. The directory is $TMPDIR when TRY_TMPDIR and it is a
// directory, else DIR when it is one, else /var/tmp or /tmp; PFX is cut to
// 5 bytes ("file" when null or empty). Returns 0, or -1 with errno set
// (ENOENT: no directory found; EINVAL: TMPL too small).
int path_search(char *tmpl, size_t tmpl_len, const char *dir, const char *pfx,
                bool try_tmpdir);
