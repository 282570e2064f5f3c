#!/usr/bin/env python3
"""Compiles every header of src/ and lib/ on its own, so that each one
includes what it uses.

Usage: check_headers.py COMPILER ROOT   Prints the compiler's complaint for
each header that does not compile alone; exits 1 when there is any.
"""
import glob
import os
import subprocess
import sys


def main():
    compiler, root = sys.argv[1], sys.argv[2]
    headers = sorted(glob.glob(os.path.join(root, "src", "*.h")) +
                     glob.glob(os.path.join(root, "lib", "*.h")))
    failed = 0
    for header in headers:
        name = os.path.relpath(header, root)
        proc = subprocess.run(
            [compiler, "-std=gnu++20", "-fsyntax-only", "-Wall", "-Wextra",
             "-Werror", "-I", os.path.join(root, "src"), "-I",
             os.path.join(root, "lib"), "-x", "c++", "-"],
            input=f'#include "{os.path.basename(header)}"\n'.encode(),
            capture_output=True)
        if proc.returncode != 0:
            failed += 1
            print(f"{name} does not compile alone:")
            sys.stdout.write(proc.stderr.decode(errors="replace"))
    print(f"headers: {len(headers) - failed} of {len(headers)} compile alone")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
