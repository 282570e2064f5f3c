# Checks a profile in folded stacks: every line is frames joined by ';', a
# space and a count. Given the debug stream's table too, the counts must add
# up to the samples its first line gives.
prof=$1
if grep -Ev '^[^ ;]+(;[^ ;]+)* [1-9][0-9]*$' "$prof" >&2; then
  echo "$prof: lines above are not folded stacks" >&2
  exit 1
fi
if [ -n "$2" ]; then
  want=$(sed -n 's/^qz: profile of \([0-9]*\) samples* .*/\1/p' "$2")
  got=$(awk '{ n += $NF } END { print n + 0 }' "$prof")
  if [ "$want" != "$got" ]; then
    echo "$prof: $got samples, the table says $want" >&2
    exit 1
  fi
fi
