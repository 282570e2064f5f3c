#!/bin/sh
# Calls nested in arguments deepen the C stack by one engine frame each:
# in a release build, 40,000 of them must fit in a stack of 8 MiB.
# Usage: nesting_depth.sh QZ
qz=$1
depth=40000
ulimit -s 8192 || exit 77
out=$(printf 'define(`r'\'',`ifelse($1,0,0,`incr(r(decr($1)))'\'')'\'')r(%d)\n' "$depth" | "$qz")
status=$?
if [ "$status" -ne 0 ] || [ "$out" != "$depth" ]; then
  echo "recursion through arguments $depth deep: status $status, output '$out'" >&2
  exit 1
fi
